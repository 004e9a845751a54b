/*
 * Handles member names as the archive stores them, with both slashes taken as separators. Names
 * are matched against filters as stored, and a single piece is escaped before it can become a name
 * on disk.
 */
#include "membername.h"

#include "namemask.h"

#include <algorithm>

namespace {

bool IsSeparator(char c) noexcept {
    return c == '/' || c == '\\';
}

bool IsBlank(std::string_view line) noexcept {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

} // namespace

bool IsFolderEntry(std::string_view storedName) noexcept {
    return !storedName.empty() && IsSeparator(storedName.back());
}

// The distance from the separator found to the front counts it too: 2 for "a/b.txt", which leaves
// "b.txt". Without a separator it is 0 and the whole name comes back; a folder entry gives an
// empty piece.
std::string_view LastNamePiece(std::string_view storedName) noexcept {
    auto it = std::find_if(storedName.rbegin(), storedName.rend(), IsSeparator);
    return storedName.substr(static_cast<std::size_t>(storedName.rend() - it));
}

std::string EscapeNamePiece(std::string_view piece) {
    std::string escaped;
    escaped.reserve(piece.size() + 2);
    for (std::size_t i = 0; i < piece.size(); ++i) {
        // Escaping '%' itself keeps results distinct: ".a" becomes "%2Ea", a stored "%2Ea" becomes
        // "%252Ea".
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
        if (filter.find('/') == std::string::npos && NameFitsMask(LastNamePiece(storedName), filter))
            return true;
    }
    // Blank filters do not count, so an empty or all-blank list lets every member through.
    return !anyFilter;
}
