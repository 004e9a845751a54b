#pragma once

#include "stringlist.h"
#include "zipresult.h"

#include <string>
#include <string_view>
#include <vector>

// Where a stored member name goes below the extraction folder. Pieces are already escaped, so
// none of them is hidden and two different stored names never give the same path.
struct TMemberPath {
    std::vector<std::string> Folders; // the folders to make, outermost first
    std::string Leaf;                 // the file's own name; empty for a folder entry
};

// True for a folder entry: a stored name ending with '/' (or '\' from Windows tools).
bool IsFolderEntry(std::string_view storedName) noexcept;

// The last piece of a stored name, split at '/' and '\' the way MemberOutputPath splits it.
std::string_view LastNamePiece(std::string_view storedName) noexcept;

// The path a member is written to, or a ZnUnsafeName problem when its name must not be written:
// an absolute name ('/' or '\' first), a drive prefix ("C:"), a ".." piece, or a file entry left
// without a name once empty and "." pieces are dropped.
TZipResult<TMemberPath> MemberOutputPath(std::string_view storedName);

// Members deeper than this are refused: no real archive needs it, and deep trees are slow and
// fragile to clean up.
inline constexpr std::size_t MaxMemberDepth = 64;

// True when the path can be written below a folder whose own path is `baseLength` bytes long:
// no piece longer than NAME_MAX, the whole path shorter than PATH_MAX, at most MaxMemberDepth
// pieces. Writing through folder handles would manage longer paths, but nothing else could then
// open the files by name.
bool FitsPathLimits(const TMemberPath& path, std::size_t baseLength) noexcept;

// A piece as written on disk: every '%' becomes "%25" and a leading '.' becomes "%2E", so the
// finder and the clean-up, which pass hidden names by, see every extracted file.
std::string EscapeNamePiece(std::string_view piece);

// True when the stored name fits one of the filters: a filter fits the whole stored name, or,
// when it holds no '/', the last name alone. Blank filters are ignored; none left fits all.
bool MemberFitsFilters(std::string_view storedName, const TStringList& filters);
