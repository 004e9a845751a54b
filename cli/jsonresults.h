#pragma once

#include "resultform.h"

#include <cstdint>
#include <string>

// --json: JSON Lines, as ripgrep's --json writes them. Each archive begun gives
//   {"type":"begin","data":{"path":P}}
// each matching line
//   {"type":"match","data":{"path":P,"members":[M,...],"line_number":N,"lines":T,
//    "cut_before":B,"cut_after":B,"submatches":[{"match":T,"start":S,"end":E}]}}
// (with an empty search text, one per member, with null line_number and lines and no submatches)
// and each archive done with
//   {"type":"end","data":{"path":P,"matched_members":N,"matched_lines":N,"lines_left_out":N,
//    "problems":N,"stopped":B}}
// P, M and T are {"text":...} when their bytes are UTF-8 and {"bytes":BASE64} when they are not;
// "members" names the member through the levels of the inner archives it lies in, and start and end
// are byte offsets into the line's bytes. On a terminal every character beyond ASCII is written
// \uXXXX, so that no name reaches the terminal as a control.
class TJsonResults : public TResultForm {
public:
    explicit TJsonResults(const TOutputStyle& style) : FTerminal(style.Terminal) {}

    std::string Begun(const std::string& archive) override;
    std::string Hit(const std::string& archive, const TSearchHit& hit) override;
    std::string Done(const std::string& archive, const TArchiveEnd& end) override;

private:
    bool FTerminal;
    std::uint64_t FMembers = 0, FLines = 0, FLinesLeftOut = 0; // of the archive in hand
};
