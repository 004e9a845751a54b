/*
 * Turns a stored member name into a path below the extraction folder, in two steps.
 * MemberOutputPath refuses names that could lead outside that folder and splits the rest into
 * escaped pieces; CheckPathLimits then measures those pieces, so its lengths are the ones the file
 * system will see, with each escaped '%' counted as three bytes.
 */
#include "memberpath.h"

#include "membername.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

bool IsSeparator(char c) noexcept {
    return c == '/' || c == '\\';
}

bool IsAsciiLetter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Calls `visit` with each piece of a name split at both separators, empty and "." pieces dropped.
template <class Visit> void ForEachPiece(std::string_view name, Visit visit) {
    std::size_t start = 0;
    // A separator at the end leaves start equal to the size, where substr still gives an empty
    // piece; the step after that goes one past the size and ends the loop.
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        std::string_view piece = name.substr(start, end - start);
        if (!piece.empty() && piece != ".")
            visit(piece);
        start = end + 1;
    }
}

} // namespace

TArchiveResult<TMemberPath> MemberOutputPath(std::string_view storedName) {
    const TArchiveProblem unsafe{NcUnsafeName, {}};
    if (storedName.empty() || IsSeparator(storedName.front()))
        return unsafe;
    if (storedName.size() >= 2 && IsAsciiLetter(storedName[0]) && storedName[1] == ':')
        return unsafe;
    // Looked over once before anything is built, so that a member costs no more than its path.
    std::size_t pieces = 0;
    bool dotDot = false;
    std::string_view last;
    ForEachPiece(storedName, [&](std::string_view piece) {
        ++pieces;
        dotDot = dotDot || piece == "..";
        last = piece;
    });
    const bool folderEntry = IsFolderEntry(storedName);
    // A file name such as "." has no piece left and is refused here, which also keeps pieces - 1
    // below from wrapping around. A folder entry such as "./" may have none: it stands for the
    // extraction folder itself.
    if (dotDot || (!folderEntry && pieces == 0))
        return unsafe;

    TMemberPath path;
    // For a file the last piece is the leaf: "a/./b/c.txt" has 3 pieces, so 2 folders, "a" and
    // "b", and the leaf "c.txt".
    const std::size_t folders = folderEntry ? pieces : pieces - 1;
    path.Folders.reserve(folders);
    ForEachPiece(storedName, [&](std::string_view piece) {
        if (path.Folders.size() < folders)
            path.Folders.push_back(EscapeNamePiece(piece));
    });
    if (!folderEntry)
        path.Leaf = EscapeNamePiece(last);
    return path;
}

TArchiveStatus CheckPathLimits(const TMemberPath& path, std::size_t baseLength) {
    const std::size_t depth = path.Folders.size() + (path.Leaf.empty() ? 0 : 1);
    if (depth > MaxMemberDepth)
        return TArchiveProblem{NcTooDeep, std::to_string(depth) + " levels"};
    // One separator is counted for each piece: a base of 10 bytes with folders "ab" and "cd" and
    // leaf "x.txt" gives 10 + 6 + 3 + 3 = 22.
    std::size_t length = baseLength + path.Leaf.size() + 1;
    std::size_t longestPiece = path.Leaf.size();
    for (const std::string& folder : path.Folders) {
        longestPiece = std::max(longestPiece, folder.size());
        length += folder.size() + 1;
    }
    if (longestPiece > NAME_MAX)
        return TArchiveProblem{NcNameTooLong, "a piece of " + std::to_string(longestPiece) + " bytes, more than " +
                                                  std::to_string(NAME_MAX)};
    // PATH_MAX counts the ending NUL, so a path of exactly that length is already too long, while
    // a piece may be exactly NAME_MAX long.
    if (length >= PATH_MAX)
        return TArchiveProblem{NcNameTooLong, "a path of " + std::to_string(length) + " bytes, " +
                                                  std::to_string(PATH_MAX) + " or more"};
    return {};
}
