#pragma once

#include "match.h"

#include <cstdint>
#include <string>
#include <vector>

// The matching lines of one member.
struct TMemberMatches {
    std::string Member;               // its stored name, through the levels it lies in
    std::vector<TMatchingLine> Lines; // the first ones; none with an empty search text
    // In a document's text: where each of Lines stands in the document ("paragraph 12"), one for
    // each; empty for any other member.
    std::vector<std::string> Places;
    std::uint64_t LinesLeftOut = 0; // lines that matched beyond those
};
