#include "formstream.h"

#include "utf8scan.h"

#include <unicode/utf8.h>

#include <cstdint>

void TFormStream::Begin() {
    FHeld.clear();
    FHeldAscii = true;
}

// The offset of the last character that starts a segment; 0 when there is none.
std::size_t TFormStream::LastSegmentStart(std::string_view text) const {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto at = static_cast<std::int32_t>(text.size());
    while (at > 0) {
        UChar32 c;
        U8_PREV(bytes, 0, at, c);
        if (c >= 0 && FForm.StartsSegment(static_cast<char32_t>(c)))
            return static_cast<std::size_t>(at);
    }
    return 0;
}

void TFormStream::Feed(std::string_view part, bool ascii, bool ends, const TOut& out) {
    if (ascii && FHeldAscii) {
        // ASCII is its own form; only the last character may yet take a mark from the next part.
        if (part.empty() && !ends)
            return;
        if (!FHeld.empty())
            out(FHeld, true);
        const std::size_t handed = ends ? part.size() : part.size() - 1;
        if (handed != 0)
            out(part.substr(0, handed), true);
        FHeld.assign(part.substr(handed));
        return;
    }
    FJoined.assign(FHeld).append(part);
    std::size_t ready = ends ? FJoined.size() : LastSegmentStart(FJoined);
    if (FJoined.size() - ready > kMostHeld)
        ready = FJoined.size();
    const std::string_view form = FForm.Of(std::string_view(FJoined).substr(0, ready));
    if (!form.empty())
        out(form, IsAscii(form));
    FHeld.assign(FJoined, ready);
    FHeldAscii = IsAscii(FHeld);
}
