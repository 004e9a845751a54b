#include "textsieve.h"

#include "match.h"
#include "textdecoder.h"
#include "utf8scan.h"

#include <optional>

TTextSieve::TTextSieve(std::string_view text, bool caseSensitive)
    : FPattern(TMatch::LinePattern(text)), FCaseSensitive(caseSensitive), FSifts(!text.empty()),
      FShared(FPattern, caseSensitive) {}

// A pattern compares through a form that it keeps for itself: each thread has its own.
const TWildPattern& TTextSieve::ThreadsPattern() const {
    thread_local std::optional<TWildPattern> pattern;
    thread_local std::string text;
    thread_local bool caseSensitive = false;
    if (!pattern || text != FPattern || caseSensitive != FCaseSensitive) {
        pattern.emplace(FPattern, FCaseSensitive);
        text = FPattern;
        caseSensitive = FCaseSensitive;
    }
    return *pattern;
}

bool TTextSieve::MayMatch(std::string_view fileBytes) const noexcept {
    if (!FSifts)
        return true;
    const bool utf16 = MarkedUtf16(fileBytes);
    const TLiteralFinder* anchor = FShared.Anchor();
    if (!utf16 && anchor && anchor->Find(fileBytes, 0) == std::string_view::npos)
        return false;
    try {
        std::string decoded;
        std::string_view text = fileBytes;
        if (!DecodedAsIs(fileBytes)) {
            decoded = DecodedText(fileBytes);
            text = decoded;
        }
        return ThreadsPattern().FirstMatchingLine(text, IsAscii(text)).has_value();
    } catch (...) {
        return true; // out of memory, say: the file is written and read as any other
    }
}
