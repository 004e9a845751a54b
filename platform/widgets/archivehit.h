#pragma once

#include <QString>
#include <string>

// Where the text was found in an archive: the member that held it and an excerpt of its line, both as the bytes that
// were read. With an empty search text Member is the first member extracted and Line is empty.
struct TArchiveHit {
    std::string Member;     // stored name
    std::string Line;       // the matching line, or an excerpt of it
    bool CutBefore = false; // the excerpt starts after the line's start
    bool CutAfter = false;  // the excerpt ends before the line's end
};

// The longest line excerpt a tooltip shows, in characters.
inline constexpr int MaxToolTipLineLength = 200;

// Bytes shown readably: valid UTF-8 as its characters, every other byte as \xNN, control characters as their
// Unicode control pictures (tab as U+2409, NUL as U+2400, DEL as U+2421), so nothing in a file can hide or reshape
// the text around it.
QString VisibleText(const std::string& bytes);

// The tooltip of an archive row, plain text: the member on the first line, the line (at most MaxToolTipLineLength
// characters, with "…" where it was cut) on the second when there is one.
QString HitToolTipText(const TArchiveHit& hit);
