#include "match.h"

#include "formstream.h"

#include <optional>
#include <utility>

TMatch::TMatch() {
    FSplitter.SetBreakString(";");
}

void TMatch::SetCaseSensitive(bool value) {
    FCaseSensitive = value;
    FCompiled.reset();
}

std::string TMatch::Pattern() const {
    return FPatternText.size() < 2 ? std::string() : FPatternText.substr(1, FPatternText.size() - 2);
}

void TMatch::SetPattern(std::string_view value) {
    FPatternText.assign(1, '*').append(value).push_back('*');
    FCompiled.reset();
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
class TProgressSink : public TLineBlockReader::TSink {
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

// Reads a file to its end without looking at it.
class TDrainSink final : public TProgressSink {
public:
    using TProgressSink::TProgressSink;
    bool Lines(std::string_view, bool) override { return false; }
    bool LinePart(std::string_view, bool, bool) override { return false; }
    void Restart() override {}
};

// Looks for the first matching line; after a match in a long line it reads on only as far as the
// excerpt needs. A long line is matched in its comparable form, brought to it part by part.
class TSearchSink final : public TProgressSink {
public:
    TSearchSink(const std::function<bool()>& onProgress, const TWildPattern& pattern, TLongLineMatch& longLine)
        : TProgressSink(onProgress), FPattern(pattern), FLongLine(longLine), FForm(pattern.Form()) {}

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

} // namespace

bool TMatch::SearchFile(const std::string& name, TLongLineMatch& longLine) {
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
