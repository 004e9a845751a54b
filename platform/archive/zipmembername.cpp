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

// The pieces of a name split at both separators, with empty and "." pieces dropped.
std::vector<std::string_view> NamePieces(std::string_view name) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        std::string_view piece = name.substr(start, end - start);
        if (!piece.empty() && piece != ".")
            pieces.push_back(piece);
        start = end + 1;
    }
    return pieces;
}

} // namespace

bool IsFolderEntry(std::string_view storedName) noexcept {
    return !storedName.empty() && IsSeparator(storedName.back());
}

std::string_view LastNamePiece(std::string_view storedName) noexcept {
    auto it = std::find_if(storedName.rbegin(), storedName.rend(), IsSeparator);
    return storedName.substr(static_cast<std::size_t>(storedName.rend() - it));
}

std::optional<TMemberPath> MemberOutputPath(std::string_view storedName) {
    if (storedName.empty() || IsSeparator(storedName.front()))
        return std::nullopt;
    if (storedName.size() >= 2 && IsAsciiLetter(storedName[0]) && storedName[1] == ':')
        return std::nullopt;
    std::vector<std::string_view> pieces = NamePieces(storedName);
    if (std::find(pieces.begin(), pieces.end(), "..") != pieces.end())
        return std::nullopt;

    TMemberPath path;
    if (!IsFolderEntry(storedName)) {
        if (pieces.empty())
            return std::nullopt;
        path.Leaf = EscapeNamePiece(pieces.back());
        pieces.pop_back();
    }
    for (std::string_view piece : pieces)
        path.Folders.push_back(EscapeNamePiece(piece));
    return path;
}

bool FitsPathLimits(const TMemberPath& path, std::size_t baseLength) noexcept {
    std::size_t depth = path.Folders.size() + (path.Leaf.empty() ? 0 : 1);
    if (depth > MaxMemberDepth)
        return false;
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
        if (piece[i] == '%')
            escaped += "%25";
        else if (i == 0 && piece[i] == '.')
            escaped += "%2E";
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
        if (filter.find('/') == std::string::npos && NameFitsMask(LastNamePiece(storedName), filter))
            return true;
    }
    return !anyFilter;
}
