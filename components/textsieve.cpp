#include "textsieve.h"

#include "match.h"
#include "textdecoder.h"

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
        const TRawEncoding encoding = IsUtf8(fileBytes) ? TRawEncoding::Utf8 : TRawEncoding::Windows1252;
        if (!look->CanMatch(encoding))
            return {TFound::TKind::Nothing, {}};
        const TNeedleSet& needles = look->Needles(encoding);
        return needles.Empty() ? FirstLine(fileBytes) : FirstLineHolding(needles, encoding, fileBytes);
    } catch (...) {
        return {}; // out of memory, say: the file is written and read as any other
    }
}

namespace {

bool AnyFit(const TNeedleSet& needles, std::string_view text) {
    TNeedleSet::TScan scan(needles, text);
    return scan.Next(0).Found();
}

} // namespace

void TTextSieve::TAlong::Piece(std::string_view bytes) {
    if (!FSieve.FSifts || FMarked)
        return;
    // A mark has at most three bytes, which may come in more than one piece.
    if (FHead.size() < kUtf8Mark.size()) {
        const std::size_t taken = std::min(kUtf8Mark.size() - FHead.size(), bytes.size());
        FHead.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (FHead.size() < kUtf8Mark.size() || TellMark())
            return;
        Scan(FHead);
    }
    Scan(bytes);
}

bool TTextSieve::TAlong::TellMark() {
    FMarked = MarkedUtf16(FHead) || FHead.starts_with(kUtf8Mark);
    return FMarked;
}

// Looks for the spellings in each encoding the bytes may yet be read in, and keeps the bytes at
// the end where one may begin that the next piece ends.
void TTextSieve::TAlong::Scan(std::string_view bytes) {
    const TRawLook* look = FSieve.FShared.Look();
    if (!look || bytes.empty())
        return;
    FUtf8 = FUtf8 && FUtf8Check.Feed(bytes);
    std::size_t kept = 0;
    for (const TRawEncoding encoding : {TRawEncoding::Utf8, TRawEncoding::Windows1252}) {
        const TNeedleSet& needles = look->Needles(encoding);
        if (needles.Empty())
            continue;
        const std::size_t overlap = needles.MostSize() - 1;
        kept = std::max(kept, overlap);
        bool& fit = encoding == TRawEncoding::Utf8 ? FFitUtf8 : FFitWindows1252;
        if (fit || !look->CanMatch(encoding) || (encoding == TRawEncoding::Utf8 && !FUtf8))
            continue;
        std::string joint = FTail;
        joint.append(bytes.substr(0, std::min(overlap, bytes.size())));
        fit = AnyFit(needles, joint) || AnyFit(needles, bytes);
    }
    if (bytes.size() >= kept) {
        FTail.assign(bytes.substr(bytes.size() - kept));
    } else {
        FTail.append(bytes);
        FTail.erase(0, FTail.size() - std::min(FTail.size(), kept));
    }
}

bool TTextSieve::TAlong::MayMatch() {
    if (!FSieve.FSifts)
        return true;
    // A file shorter than a mark.
    if (!FMarked && FHead.size() < kUtf8Mark.size() && !TellMark())
        Scan(FHead);
    const TRawLook* look = FSieve.FShared.Look();
    if (FMarked || !look)
        return true;
    const bool utf8 = FUtf8 && !FUtf8Check.InsideCharacter();
    const TRawEncoding encoding = utf8 ? TRawEncoding::Utf8 : TRawEncoding::Windows1252;
    if (!look->CanMatch(encoding))
        return false;
    if (look->Needles(encoding).Empty())
        return true;
    return utf8 ? FFitUtf8 : FFitWindows1252;
}
