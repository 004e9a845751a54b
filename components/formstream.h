#pragma once

#include "comparableform.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Brings a line that arrives in parts to its comparable form part by part. Only the characters at
// the end of a part that the next part may still change (a base letter and its marks) are held
// back, so the forms handed out, joined, are the form of the whole line; and as no letter has more
// than a handful of marks in real text, a run of marks beyond kMostHeld bytes is let go unjoined to
// keep memory bounded.
class TFormStream {
public:
    static constexpr std::size_t kMostHeld = 4096;

    // Called with each piece of the form, and whether it is all ASCII; a piece is valid until the
    // next call of Feed.
    using TOut = std::function<void(std::string_view piece, bool ascii)>;

    explicit TFormStream(TComparableForm& form) : FForm(form) {}

    // Starts a new line.
    void Begin();
    // Takes the next part of the line, whole characters of UTF-8; `ascii` says it is all ASCII and
    // `ends` that the line ends with it.
    void Feed(std::string_view part, bool ascii, bool ends, const TOut& out);

private:
    std::size_t LastSegmentStart(std::string_view text) const;

    TComparableForm& FForm;
    std::string FHeld; // the end of the line so far, whose form may still change
    bool FHeldAscii = true;
    std::string FJoined; // scratch: what is held followed by a part
};
