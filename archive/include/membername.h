#pragma once

#include "stringlist.h"

#include <string>
#include <string_view>

// What callers need to know of member names as the archive library reads and writes them.

// True for a folder entry: a stored name ending with '/' (or '\' from Windows tools).
bool IsFolderEntry(std::string_view storedName) noexcept;

// The last piece of a stored name, split at '/' and '\' the way the names of written files are.
std::string_view LastNamePiece(std::string_view storedName) noexcept;

// A piece as written on disk: every '%' becomes "%25", a leading '.' becomes "%2E" and a NUL
// "%00", so the finder and the clean-up, which pass hidden names by, see every extracted file.
std::string EscapeNamePiece(std::string_view piece);

// True when the stored name fits one of the filters: a filter fits the whole stored name, or,
// when it holds no '/', the last name alone, each as NameFitsMask fits a file name (composed and
// case-folded when UTF-8, as bytes otherwise). Blank filters are ignored; none left fits all.
bool MemberFitsFilters(std::string_view storedName, const TStringList& filters);
