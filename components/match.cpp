#include "match.h"

#include "formstream.h"
#include "rawalong.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

TMatch::TMatch() {
    FSplitter.SetBreakString(";");
}

void TMatch::SetCaseSensitive(bool value) {
    if (value != FCaseSensitive)
        FCompiled.reset();
    FCaseSensitive = value;
}

std::string TMatch::Pattern() const {
    return FPatternText.size() < 2 ? std::string() : FPatternText.substr(1, FPatternText.size() - 2);
}

std::string TMatch::LinePattern(std::string_view text) {
    return std::string(1, '*').append(text).append(1, '*');
}

void TMatch::SetPattern(std::string_view value) {
    std::string pattern = LinePattern(value);
    if (pattern != FPatternText)
        FCompiled.reset();
    FPatternText = std::move(pattern);
}

std::string TMatch::Source() const {
    if (!FSourceIsFile)
        return FSourceText;
    FSplitter.SetStringList(FSourceFiles);
    FSplitter.Rejoin();
    return FSplitter.BaseString();
}

void TMatch::SetSource(const std::string& value) {
    if (!FSourceIsFile) {
        FSourceText = value;
        return;
    }
    FSplitter.SetBaseString(value);
    FSplitter.BreakApart();
    FSourceFiles = FSplitter.StringList();
}

void TMatch::SetLiteralSearch(bool value) {
    FLiteralSearch = value;
    FCompiled.reset();
}

const TWildPattern& TMatch::CompiledPattern() {
    if (!FCompiled)
        FCompiled = std::make_unique<TWildPattern>(FPatternText, FCaseSensitive,
                                                   FLiteralSearch ? TWildPattern::TStrategy::LiteralFirst
                                                                  : TWildPattern::TStrategy::EveryLine);
    return *FCompiled;
}

namespace {

// Hands the reader's calls on to a matcher's progress hook and remembers whether it said stop.
template <class TReaderSink> class TProgressSink : public TReaderSink {
public:
    explicit TProgressSink(const std::function<bool()>& onProgress) : FOnProgress(onProgress) {}
    bool Interrupted() override {
        FStopped = FOnProgress && FOnProgress();
        return FStopped;
    }
    bool Stopped() const noexcept { return FStopped; }

private:
    const std::function<bool()>& FOnProgress;
    bool FStopped = false;
};

using TTextProgressSink = TProgressSink<TLineBlockReader::TSink>;

// Looks at a file's bytes as they are for the spellings of the pattern's run (TRawAlong), and stops
// at the first fit.
class TRawLookSink final : public TProgressSink<TLineBlockReader::TRawSink> {
public:
    TRawLookSink(const std::function<bool()>& onProgress, const TRawLook& look)
        : TProgressSink(onProgress), FAlong(look) {}
    bool Bytes(std::string_view bytes) override {
        FAlong.Piece(bytes);
        return FAlong.MayMatch();
    }
    const TRawAlong& Along() const noexcept { return FAlong; }

private:
    TRawAlong FAlong;
};

// Reads a file to its end without looking at it.
class TDrainSink final : public TTextProgressSink {
public:
    using TTextProgressSink::TTextProgressSink;
    bool Lines(std::string_view, bool) override { return false; }
    bool LinePart(std::string_view, bool, bool) override { return false; }
    void Restart() override {}
};

// Looks for the first matching line; after a match in a long line it reads on only as far as the
// excerpt needs. A long line is matched in its comparable form, brought to it part by part.
class TSearchSink final : public TTextProgressSink {
public:
    TSearchSink(const std::function<bool()>& onProgress, const TWildPattern& pattern, TLongLineMatch& longLine)
        : TTextProgressSink(onProgress), FPattern(pattern), FLongLine(longLine), FForm(pattern.Form()) {}

    bool Lines(std::string_view lines, bool ascii) override {
        const std::optional<std::string_view> line = FPattern.FirstMatchingLine(lines, ascii);
        if (line)
            Found(ExcerptOf(*line, 0, FPattern.MatchStart(*line), true));
        return line.has_value();
    }

    bool LinePart(std::string_view part, bool ends, bool ascii) override {
        if (!FInLongLine) {
            FLongLine.Begin();
            FForm.Begin();
        }
        FInLongLine = !ends;
        FForm.Feed(part, ascii, ends,
                   [&](std::string_view piece, bool pieceAscii) { FLongLine.Feed(piece, pieceAscii); });
        if (!FLongLine.Matched() || !(ends || FLongLine.ExcerptComplete()))
            return false;
        Found(FLongLine.Excerpt(ends));
        return true;
    }

    void Restart() override {
        FInLongLine = false;
        FHit.reset();
    }

    const std::optional<TLineExcerpt>& Hit() const noexcept { return FHit; }

private:
    void Found(TLineExcerpt excerpt) { FHit = std::move(excerpt); }

    const TWildPattern& FPattern;
    TLongLineMatch& FLongLine;
    TFormStream FForm;
    bool FInLongLine = false;
    std::optional<TLineExcerpt> FHit;
};

// The line breaks in `text`, which ends at a line's start or where the reader's block ends: LF, and
// CR but for the CR of a CRLF.
std::uint64_t BreaksIn(std::string_view text) {
    std::uint64_t breaks = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    for (const char* cr = text.data(); (cr = static_cast<const char*>(std::memchr(
                                            cr, '\r', static_cast<std::size_t>(text.data() + text.size() - cr))));
         ++cr)
        if (cr + 1 == text.data() + text.size() || cr[1] != '\n')
            ++breaks;
    return breaks;
}

// Numbers the lines as they come, counts the matching ones and keeps the first few of them with
// their excerpts and marks.
class TListSink final : public TTextProgressSink {
public:
    TListSink(const std::function<bool()>& onProgress, const TWildPattern& pattern, TLongLineMatch& longLine,
              std::size_t keep, std::vector<TMatchingLine>& kept)
        : TTextProgressSink(onProgress), FPattern(pattern), FLongLine(longLine), FForm(pattern.Form()), FKeep(keep),
          FKept(kept) {}

    bool Lines(std::string_view lines, bool ascii) override {
        std::size_t from = 0;
        while (from < lines.size()) {
            const std::optional<std::string_view> line = FPattern.FirstMatchingLine(lines.substr(from), ascii);
            if (!line)
                break;
            const auto lineStart = static_cast<std::size_t>(line->data() - lines.data());
            FLinesBefore += BreaksIn(lines.substr(from, lineStart - from));
            if (Counted())
                Keep(ExcerptOf(*line, 0, FPattern.MatchStart(*line), true));
            from = lineStart + line->size();
            if (from < lines.size())
                from += lines[from] == '\r' && from + 1 < lines.size() && lines[from + 1] == '\n' ? 2 : 1;
            ++FLinesBefore;
        }
        FLinesBefore += BreaksIn(lines.substr(from));
        return false;
    }

    // A line longer than the window: matched in its comparable form as it comes, and left alone
    // once it is known to match and its excerpt, when kept, is complete.
    bool LinePart(std::string_view part, bool ends, bool ascii) override {
        if (!FInLongLine) {
            FLongLine.Begin();
            FForm.Begin();
            FInLongLine = true;
            FLineTaken = false;
        }
        if (!FLineTaken) {
            FForm.Feed(part, ascii, ends,
                       [&](std::string_view piece, bool pieceAscii) { FLongLine.Feed(piece, pieceAscii); });
            if (FLongLine.Matched() && (ends || FKept.size() >= FKeep || FLongLine.ExcerptComplete())) {
                FLineTaken = true;
                if (Counted())
                    Keep(FLongLine.Excerpt(ends));
            }
        }
        if (ends) {
            FInLongLine = false;
            ++FLinesBefore;
        }
        return false;
    }

    void Restart() override {
        FLinesBefore = 0;
        FCount = 0;
        FInLongLine = false;
        FKept.clear();
    }

    std::uint64_t Count() const noexcept { return FCount; }

private:
    // Counts a matching line; true when it is to be kept.
    bool Counted() {
        ++FCount;
        return FKept.size() < FKeep;
    }

    void Keep(TLineExcerpt excerpt) {
        const auto [begin, end] = FPattern.MatchSpan(excerpt.Line);
        FKept.push_back({FLinesBefore + 1, std::move(excerpt), begin, end});
    }

    const TWildPattern& FPattern;
    TLongLineMatch& FLongLine;
    TFormStream FForm;
    std::size_t FKeep;
    std::vector<TMatchingLine>& FKept;
    std::uint64_t FLinesBefore = 0; // lines of the file before the one at hand
    std::uint64_t FCount = 0;
    bool FInLongLine = false;
    bool FLineTaken = false; // the long line at hand is counted already
};

} // namespace

// A file whose bytes as they are hold no spelling of the pattern's run, in any encoding it may be
// read in, holds no matching line: it need not be decoded.
bool TMatch::MayHold(const std::string& name) {
    const TRawLook* look = CompiledPattern().Look();
    if (!look)
        return true;
    TRawLookSink sink(OnProgress, *look);
    if (!sink.Along().Tells())
        return true;
    const TLineBlockReader::TRawOutcome outcome = FReader.ReadRaw(name, sink);
    FAborted = sink.Stopped();
    return outcome == TLineBlockReader::TRawOutcome::Interrupted ? false
           : outcome == TLineBlockReader::TRawOutcome::End       ? sink.Along().MayMatch()
                                                                 : true;
}

std::uint64_t TMatch::ListMatches(const std::string& path, std::size_t keep, std::vector<TMatchingLine>& lines) {
    FAborted = false;
    lines.clear();
    if (!MayHold(path))
        return 0;
    const TWildPattern& pattern = CompiledPattern();
    TLongLineMatch longLine(pattern);
    TListSink sink(OnProgress, pattern, longLine, keep, lines);
    FReader.ReadUntil(path, sink);
    FAborted = sink.Stopped();
    return sink.Count();
}

bool TMatch::SearchFile(const std::string& name, TLongLineMatch& longLine) {
    if (!MayHold(name))
        return false;
    TSearchSink sink(OnProgress, CompiledPattern(), longLine);
    FReader.ReadUntil(name, sink);
    FAborted = sink.Stopped();
    if (!sink.Hit())
        return false;
    FHitLine = *sink.Hit();
    return true;
}

void TMatch::ReadThrough(const std::string& name) {
    TDrainSink sink(OnProgress);
    FReader.ReadUntil(name, sink);
    FAborted = sink.Stopped();
}

bool TMatch::Execute() {
    FAborted = false;
    const TWildPattern& pattern = CompiledPattern();
    if (!FSourceIsFile)
        return pattern.Matches(FSourceText);
    TLongLineMatch longLine(pattern);
    bool found = false;
    for (const std::string& name : FSourceFiles) {
        if (found)
            ReadThrough(name);
        else
            found = SearchFile(name, longLine);
        if (FAborted)
            return false;
    }
    return found;
}
