#include "textsieve.h"

#include "match.h"
#include "textdecoder.h"
#include "utf8scan.h"

#include <optional>

namespace {

constexpr std::string_view kLineBreaks = "\r\n";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

} // namespace

TTextSieve::TTextSieve(std::string_view text, bool caseSensitive)
    : FText(text), FPattern(TMatch::LinePattern(text)), FCaseSensitive(caseSensitive), FSifts(!text.empty()),
      FShared(FPattern, caseSensitive) {}

bool TTextSieve::IsFor(std::string_view text, bool caseSensitive) const {
    return text == FText && caseSensitive == FCaseSensitive;
}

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

// The lines that hold a fit of `needles` among `bytes`, decoded from `encoding` one by one: a line
// holds no line break in any encoding that these bytes are read in, so the bytes' lines are the
// text's.
bool TTextSieve::AnyLineHolding(const TNeedleSet& needles, TRawEncoding encoding, std::string_view bytes) const {
    const TWildPattern& pattern = ThreadsPattern();
    TNeedleSet::TScan scan(needles, bytes);
    std::string decoded;
    for (std::size_t from = 0;;) {
        const TNeedleSet::TFit fit = scan.Next(from);
        if (!fit.Found())
            return false;
        const std::size_t before = bytes.find_last_of(kLineBreaks, fit.At);
        const std::size_t lineStart = before == std::string_view::npos ? 0 : before + 1;
        const std::size_t lineEnd = std::min(bytes.find_first_of(kLineBreaks, fit.At), bytes.size());
        std::string_view line = bytes.substr(lineStart, lineEnd - lineStart);
        if (encoding == TRawEncoding::Windows1252) {
            decoded = DecodedWindows1252(line);
            line = decoded;
        }
        if (pattern.FirstMatchingLine(line, IsAscii(line)))
            return true;
        from = lineEnd + 1;
    }
}

// Every line of the whole text, decoded first.
bool TTextSieve::AnyLine(std::string_view fileBytes) const {
    std::string decoded;
    std::string_view text = fileBytes;
    if (!DecodedAsIs(fileBytes)) {
        decoded = DecodedText(fileBytes);
        text = decoded;
    }
    return ThreadsPattern().FirstMatchingLine(text, IsAscii(text)).has_value();
}

bool TTextSieve::MayMatch(std::string_view fileBytes) const noexcept {
    if (!FSifts)
        return true;
    try {
        const TRawLook* look = FShared.Look();
        // A text with a byte order mark is decoded whole: it is seldom met.
        if (!look || MarkedUtf16(fileBytes) || fileBytes.starts_with(kUtf8Mark))
            return AnyLine(fileBytes);
        const TRawEncoding encoding = IsUtf8(fileBytes) ? TRawEncoding::Utf8 : TRawEncoding::Windows1252;
        if (!look->CanMatch(encoding))
            return false;
        const TNeedleSet& needles = look->Needles(encoding);
        return needles.Empty() ? AnyLine(fileBytes) : AnyLineHolding(needles, encoding, fileBytes);
    } catch (...) {
        return true; // out of memory, say: the file is written and read as any other
    }
}
