/*
 * Splits and joins text through one string and one list, each method rebuilding one from the
 * other.
 */
#include "brkapart.h"

#include <string_view>

void TBrkApart::BreakApart() {
    FStringList.clear();
    std::string_view rest(FBaseString);
    for (;;) {
        // Searching for an empty separator would match at 0 forever, so it counts as not found.
        const std::size_t at = FBreakString.empty() ? std::string_view::npos : rest.find(FBreakString);
        const std::string_view piece = rest.substr(0, at);
        if (!piece.empty() || FAllowEmptyString)
            FStringList.emplace_back(piece);
        if (at == std::string_view::npos)
            return;
        // A separator at the very end leaves an empty rest, which still makes one last, empty
        // piece.
        rest.remove_prefix(at + FBreakString.size());
    }
}

void TBrkApart::Rejoin() {
    FBaseString.clear();
    if (FStringList.empty())
        return;
    FBaseString = FStringList.front();
    for (std::size_t i = 1; i < FStringList.size(); ++i) {
        if (FStringList[i].empty() && !FAllowEmptyString)
            continue;
        FBaseString += FBreakString;
        FBaseString += FStringList[i];
    }
}
