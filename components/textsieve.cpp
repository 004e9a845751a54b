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

// A matching line, as TMatch tells its hit.
TTextSieve::TFound TTextSieve::Found(std::string_view line) const {
    return {TFound::TKind::Match, ExcerptOf(line, 0, ThreadsPattern().MatchStart(line), true)};
}

// The lines that hold a fit of `needles` among `bytes`, decoded from `encoding` one by one: a line
// holds no line break in any encoding that these bytes are read in, so the bytes' lines are the
// text's.
TTextSieve::TFound TTextSieve::FirstLineHolding(const TNeedleSet& needles, TRawEncoding encoding,
                                                std::string_view bytes) const {
    const TWildPattern& pattern = ThreadsPattern();
    TNeedleSet::TScan scan(needles, bytes);
    std::string decoded;
    for (std::size_t from = 0;;) {
        const TNeedleSet::TFit fit = scan.Next(from);
        if (!fit.Found())
            return {TFound::TKind::Nothing, {}};
        const std::size_t before = bytes.find_last_of(kLineBreaks, fit.At);
        const std::size_t lineStart = before == std::string_view::npos ? 0 : before + 1;
        const std::size_t lineEnd = std::min(bytes.find_first_of(kLineBreaks, fit.At), bytes.size());
        std::string_view line = bytes.substr(lineStart, lineEnd - lineStart);
        if (encoding == TRawEncoding::Windows1252) {
            decoded = DecodedWindows1252(line);
            line = decoded;
        }
        if (pattern.FirstMatchingLine(line, IsAscii(line)))
            return Found(line);
        from = lineEnd + 1;
    }
}

// Every line of the whole text, decoded first.
TTextSieve::TFound TTextSieve::FirstLine(std::string_view fileBytes) const {
    std::string decoded;
    std::string_view text = fileBytes;
    if (!DecodedAsIs(fileBytes)) {
        decoded = DecodedText(fileBytes);
        text = decoded;
    }
    const std::optional<std::string_view> line = ThreadsPattern().FirstMatchingLine(text, IsAscii(text));
    return line ? Found(*line) : TFound{TFound::TKind::Nothing, {}};
}

TTextSieve::TFound TTextSieve::Look(std::string_view fileBytes) const noexcept {
    if (!FSifts)
        return {};
    try {
        const TRawLook* look = FShared.Look();
        // A text with a byte order mark is decoded whole: it is seldom met.
        if (!look || MarkedUtf16(fileBytes) || fileBytes.starts_with(kUtf8Mark))
            return FirstLine(fileBytes);
        // Most texts hold no spelling in either encoding, which tells without a check of the whole.
        TRawAlong along(*look);
        along.Piece(fileBytes);
        if (!along.MayMatch())
            return {TFound::TKind::Nothing, {}};
        const TRawEncoding encoding = IsUtf8(fileBytes) ? TRawEncoding::Utf8 : TRawEncoding::Windows1252;
        if (!look->CanMatch(encoding))
            return {TFound::TKind::Nothing, {}};
        const TNeedleSet& needles = look->Needles(encoding);
        return needles.Empty() ? FirstLine(fileBytes) : FirstLineHolding(needles, encoding, fileBytes);
    } catch (...) {
        return {}; // out of memory, say: the file is written and read as any other
    }
}

TTextSieve::TAlong::TAlong(const TTextSieve& sieve) {
    if (const TRawLook* look = sieve.FShared.Look(); sieve.FSifts && look)
        FRaw.emplace(*look);
}

void TTextSieve::TAlong::Piece(std::string_view bytes) {
    if (FRaw)
        FRaw->Piece(bytes);
}

bool TTextSieve::TAlong::MayMatch() const {
    return !FRaw || FRaw->MayMatch();
}
