#pragma once

#include "archiveresult.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Where a stored member name goes below the extraction folder. Pieces are already escaped, so
// none of them is hidden and two different stored names never give the same path.
struct TMemberPath {
    std::vector<std::string> Folders; // the folders to make, outermost first
    std::string Leaf;                 // the file's own name; empty for a folder entry
};

// The path a member is written to, or a NcUnsafeName problem when its name must not be written:
// an absolute name ('/' or '\' first), a drive prefix ("C:"), a ".." piece, or a file entry left
// without a name once empty and "." pieces are dropped.
TArchiveResult<TMemberPath> MemberOutputPath(std::string_view storedName);

// Members deeper than this are refused: no real archive needs it, and deep trees are slow and
// fragile to clean up.
inline constexpr std::size_t MaxMemberDepth = 64;

// Nothing when the path can be written below a folder whose own path is `baseLength` bytes long,
// else the limit it passes: NcTooDeep for more than MaxMemberDepth pieces, NcNameTooLong for a
// piece longer than NAME_MAX or a whole path of PATH_MAX or more. Writing through folder handles
// would manage longer paths, but nothing else could then open the files by name.
TArchiveStatus CheckPathLimits(const TMemberPath& path, std::size_t baseLength);
