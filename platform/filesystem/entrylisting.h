#pragma once

#include "stringlist.h"

#include <string>
#include <string_view>

// What a listing collects: the plain files of a folder, or its subfolders.
enum class TEntryKind { Files, Folders };

// The names of the plain files, or of the subfolders (a link to a folder counts as a folder), of
// `dir` that fit `pattern`, sorted by name without regard to ASCII case. Hidden and system entries,
// "." and ".." are left out. Throws EInOutError (folder kind) when `dir` cannot be listed.
TStringList ListEntries(const std::string& dir, std::string_view pattern, TEntryKind kind);

// Order of names in the lists: ASCII case ignored, bytes decide between names that differ only in
// case so that the order never depends on the file system's.
bool NameLessIgnoringCase(const std::string& a, const std::string& b) noexcept;
