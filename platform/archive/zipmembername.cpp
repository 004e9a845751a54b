/*
 * Turns the name stored for a member into a path below the extraction folder and matches such
 * names against filters. MemberOutputPath refuses or splits a name and escapes its pieces;
 * FitsPathLimits then measures the escaped result, since escaping makes names longer. Filters are
 * matched against the stored name, before any escaping.
 */
#include "zipmembername.h"

#include "namemask.h"

#include <algorithm>
#include <climits>

namespace {

bool IsSeparator(char c) noexcept {
    return c == '/' || c == '\\';
}

bool IsAsciiLetter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsBlank(std::string_view line) noexcept {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Calls `visit` with each piece of a name split at both separators, empty and "." pieces dropped.
template <class Visit> void ForEachPiece(std::string_view name, Visit visit) {
    std::size_t start = 0;
    // A name ending in a separator gives one last empty piece, which is dropped: "a//b/" visits
    // "a" and "b". After the last piece `start` is size + 1, which ends the loop.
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

bool IsFolderEntry(std::string_view storedName) noexcept {
    return !storedName.empty() && IsSeparator(storedName.back());
}

std::string_view LastNamePiece(std::string_view storedName) noexcept {
    auto it = std::find_if(storedName.rbegin(), storedName.rend(), IsSeparator);
    // The distance from the match to rend() counts the bytes up to and including the last
    // separator: 4 for "dir/a.txt", leaving "a.txt". Without a separator it is 0 and the whole
    // name is returned; "dir/" gives an empty piece.
    return storedName.substr(static_cast<std::size_t>(storedName.rend() - it));
}

TZipResult<TMemberPath> MemberOutputPath(std::string_view storedName) {
    const TZipProblem unsafe{ZnUnsafeName, {}};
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
    // A folder entry may have no pieces: "./" stands for the extraction folder itself. A file
    // entry has at least one from here on, so `pieces - 1` below cannot wrap.
    if (dotDot || (!folderEntry && pieces == 0))
        return unsafe;

    TMemberPath path;
    // "a/./b.txt" has two pieces, so one folder "a" and the leaf "b.txt"; "a/b/" has two folders
    // and no leaf.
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

bool FitsPathLimits(const TMemberPath& path, std::size_t baseLength) noexcept {
    std::size_t depth = path.Folders.size() + (path.Leaf.empty() ? 0 : 1);
    if (depth > MaxMemberDepth)
        return false;
    // Each piece counts one more byte for the separator before it. PATH_MAX includes the closing
    // NUL, hence the strict comparison at the end.
    std::size_t length = baseLength + path.Leaf.size() + 1;
    for (const std::string& folder : path.Folders) {
        if (folder.size() > NAME_MAX)
            return false;
        length += folder.size() + 1;
    }
    return path.Leaf.size() <= NAME_MAX && length < PATH_MAX;
}

std::string EscapeNamePiece(std::string_view piece) {
    std::string escaped;
    escaped.reserve(piece.size() + 2);
    for (std::size_t i = 0; i < piece.size(); ++i) {
        // Escaping '%' itself keeps pieces apart: ".a" becomes "%2Ea", while a stored "%2Ea"
        // becomes "%252Ea".
        if (piece[i] == '%')
            escaped += "%25";
        else if (i == 0 && piece[i] == '.')
            escaped += "%2E";
        else if (piece[i] == '\0')
            escaped += "%00"; // a file name ends at NUL: two names that differ after one must not meet
        else
            escaped += piece[i];
    }
    return escaped;
}

bool MemberFitsFilters(std::string_view storedName, const TStringList& filters) {
    bool anyFilter = false;
    for (const std::string& filter : filters) {
        if (IsBlank(filter))
            continue;
        anyFilter = true;
        if (NameFitsMask(storedName, filter))
            return true;
        // This lets "*.txt" fit "docs/a.txt" whatever the mask makes of the folder part.
        if (filter.find('/') == std::string::npos && NameFitsMask(LastNamePiece(storedName), filter))
            return true;
    }
    return !anyFilter;
}
