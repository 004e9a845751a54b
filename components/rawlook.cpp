#include "rawlook.h"

#include "formspellings.h"
#include "utf8scan.h"

#include <string>
#include <vector>

namespace {

// More spellings than this are not worth looking for one by one: a shorter run is taken instead.
constexpr std::size_t MostNeedles = 4;
// The ways of spelling the characters that follow a run, compared wherever it fits, beyond which
// they are no longer worth comparing.
constexpr std::size_t MostFollowing = 64;
// The characters of a piece that a run is chosen among.
constexpr std::size_t MostCharacters = 256;

// Two runs that differ only where 0x20 does at some bytes are one run that folds those bytes.
bool Mergeable(const TByteRun& a, const TByteRun& b) {
    if (a.Values.size() != b.Values.size())
        return false;
    for (std::size_t i = 0; i < a.Values.size(); ++i) {
        const auto values = static_cast<unsigned char>(a.Values[i] ^ b.Values[i]);
        const auto folds = static_cast<unsigned char>(a.Folds[i] | b.Folds[i]);
        if ((values & ~0x20u) != 0 || (folds & ~0x20u) != 0)
            return false;
    }
    return true;
}

std::vector<TByteRun> Merged(std::vector<TByteRun> runs) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        for (std::size_t j = i + 1; j < runs.size();) {
            if (!Mergeable(runs[i], runs[j])) {
                ++j;
                continue;
            }
            for (std::size_t k = 0; k < runs[i].Values.size(); ++k) {
                runs[i].Folds[k] =
                    static_cast<char>(runs[i].Folds[k] | runs[j].Folds[k] | (runs[i].Values[k] ^ runs[j].Values[k]));
                runs[i].Values[k] = static_cast<char>(runs[i].Values[k] | runs[j].Values[k]);
            }
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(j));
            j = i + 1; // what merged may merge with one passed by before
        }
    }
    return runs;
}

TByteRun Exactly(std::string bytes) {
    TByteRun run;
    run.Folds.assign(bytes.size(), '\0');
    run.Values = std::move(bytes);
    return run;
}

// The spellings of the character at `at` of a piece in one encoding; none for a wildcard, a line
// break (no line holds one) or a character not spelt alone.
std::vector<TByteRun> SpellingsOf(const std::u32string& piece, std::size_t at, bool caseSensitive,
                                  TRawEncoding encoding) {
    std::vector<TByteRun> runs;
    const char32_t c = piece[at];
    if (c == U'*' || c == U'?' || c == U'\r' || c == U'\n')
        return runs;
    if (encoding == TRawEncoding::Utf8)
        for (std::string& spelling : TFormSpellings::InPiece(piece, at, caseSensitive))
            runs.push_back(Exactly(std::move(spelling)));
    else
        for (const unsigned char byte : TFormSpellings::InWindows1252(c, caseSensitive))
            runs.push_back(Exactly(std::string(1, static_cast<char>(byte))));
    return Merged(std::move(runs));
}

// Every run of bytes that spells the characters [begin, end) one after the other.
std::vector<TByteRun> Spelt(const std::vector<std::vector<TByteRun>>& spellings, std::size_t begin, std::size_t end) {
    std::vector<TByteRun> runs{TByteRun{}};
    for (std::size_t i = begin; i < end; ++i) {
        std::vector<TByteRun> longer;
        for (const TByteRun& run : runs)
            for (const TByteRun& next : spellings[i])
                longer.push_back({run.Values + next.Values, run.Folds + next.Folds});
        runs = std::move(longer);
    }
    return Merged(std::move(runs));
}

struct TChoice {
    std::size_t Piece = 0, Begin = 0, End = 0, Characters = 0;
    std::size_t LeastBytes = 0; // of its shortest spelling
    std::size_t Count = 0;
    std::vector<TByteRun> Runs;
    std::vector<std::vector<TByteRun>> Followers; // the spellings of the characters after the run
};

// The spellings of the characters from `begin` on that are spelt alone, as far as they are worth
// comparing.
std::vector<std::vector<TByteRun>> Following(const std::vector<std::vector<TByteRun>>& spellings, std::size_t begin) {
    std::vector<std::vector<TByteRun>> following;
    std::size_t count = 1;
    for (std::size_t i = begin; i < spellings.size() && !spellings[i].empty(); ++i) {
        count *= spellings[i].size();
        if (count > MostFollowing)
            break;
        following.push_back(spellings[i]);
    }
    return following;
}

// The run of one piece's characters whose shortest spelling is longest, with as few spellings as
// may be; `best` is kept when none is better.
void ChooseIn(const std::u32string& piece, std::size_t pieceNumber, bool caseSensitive, TRawEncoding encoding,
              TChoice& best) {
    const std::size_t size = std::min(piece.size(), MostCharacters);
    std::vector<std::vector<TByteRun>> spellings(size);
    for (std::size_t i = 0; i < size; ++i)
        spellings[i] = SpellingsOf(piece, i, caseSensitive, encoding);
    for (std::size_t begin = 0; begin < size; ++begin) {
        std::size_t count = 1, leastBytes = 0;
        for (std::size_t end = begin; end < size && !spellings[end].empty(); ++end) {
            count *= spellings[end].size();
            if (count > MostNeedles)
                break;
            std::size_t shortest = spellings[end].front().Values.size();
            for (const TByteRun& spelling : spellings[end])
                shortest = std::min(shortest, spelling.Values.size());
            leastBytes += shortest;
            if (leastBytes > best.LeastBytes || (leastBytes == best.LeastBytes && count < best.Count))
                best = {pieceNumber, begin, end + 1, piece.size(), leastBytes, count, {}, {}};
        }
    }
    if (best.Piece == pieceNumber && best.LeastBytes > 0 && best.Runs.empty()) {
        best.Runs = Spelt(spellings, best.Begin, best.End);
        best.Followers = Following(spellings, best.End);
    }
}

// The pieces between stars that are not empty.
std::vector<std::u32string> Pieces(const std::u32string& pattern) {
    std::vector<std::u32string> pieces;
    std::u32string piece;
    for (const char32_t c : pattern + U'*') {
        if (c != U'*') {
            piece += c;
        } else if (!piece.empty()) {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
    }
    return pieces;
}

} // namespace

TRawLook::TRawLook(std::string_view pattern, bool caseSensitive) {
    const std::vector<std::u32string> pieces = Pieces(CodePoints(pattern));
    for (const TRawEncoding encoding : {TRawEncoding::Utf8, TRawEncoding::Windows1252}) {
        TLook& look = encoding == TRawEncoding::Utf8 ? FUtf8 : FWindows1252;
        TChoice best;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            ChooseIn(pieces[i], i, caseSensitive, encoding, best);
            if (encoding == TRawEncoding::Windows1252)
                for (const char32_t c : pieces[i])
                    look.CanMatch = look.CanMatch && (c == U'?' || TFormSpellings::Windows1252Holds(c, caseSensitive));
        }
        if (best.Runs.empty())
            continue;
        look.Needles = TNeedleSet(best.Runs, std::move(best.Followers));
        if (encoding == TRawEncoding::Utf8)
            FUtf8Place = TPlace{best.Piece, best.Begin, best.Characters - best.End};
    }
}

bool TRawLook::CanMatch(TRawEncoding encoding) const noexcept {
    return (encoding == TRawEncoding::Utf8 ? FUtf8 : FWindows1252).CanMatch;
}

const TNeedleSet& TRawLook::Needles(TRawEncoding encoding) const noexcept {
    return (encoding == TRawEncoding::Utf8 ? FUtf8 : FWindows1252).Needles;
}
