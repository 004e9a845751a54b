#pragma once

#include "match.h"

#include <cstdint>
#include <string>
#include <vector>

// The matching lines of one member.
struct TMemberMatches {
    std::string Member;               // its stored name, through the levels it lies in
    std::vector<TMatchingLine> Lines; // the first ones; none with an empty search text
    std::uint64_t LinesLeftOut = 0;   // lines that matched beyond those
};
