#include "firsthittest.h"

#include "extractionfind.h"
#include "innerarchives.h"
#include "memberpolicy.h"

#include "documentplaces.h"

#include <algorithm>
#include <vector>

TFirstHitTest::TFirstHitTest(std::function<bool()> stopAsked) {
    FFileFind.OnProgress = std::move(stopAsked);
    FFileFind.SetFilePattern("*.*");
    FFileFind.SetMatchEnabled(true);
    // A hit needs only whether an archive holds the text, and where first.
    FFileFind.SetStopAtFirstHit(true);
    FPlaceMatch.SetSourceIsFile(true);
}

void TFirstHitTest::Begin(const TSearchSettings& settings) {
    FLastHit = {};
    FFileFind.SetMatchString(settings.Text);
    FFileFind.SetMatchCaseSensitive(settings.CaseSensitive);
    if (!FSieve || !FSieve->IsFor(settings.Text, settings.CaseSensitive))
        FSieve.emplace(settings.Text, settings.CaseSensitive);
    FPlaceMatch.SetCaseSensitive(settings.CaseSensitive);
    FPlaceMatch.SetPattern(settings.Text);
    FHasText = !settings.Text.empty();
}

std::unique_ptr<TLevelConsumer> TFirstHitTest::LevelConsumer(const TSearchSettings& settings, const std::string&,
                                                             bool opensInner, const std::string& base) const {
    // Without a text, a document is found as any file is, and needs no reading.
    const bool hasText = !settings.Text.empty();
    return std::make_unique<TMemberPolicy>(settings,
                                           TMemberPolicy::TOptions{.OpensInner = opensInner,
                                                                   .FirstFileOnly = !hasText,
                                                                   .Sieve = FSieve ? &*FSieve : nullptr,
                                                                   .ReadsDocuments = hasText,
                                                                   .HitsInMemory = true},
                                           base);
}

TLevelOutcome TFirstHitTest::Test(const TLevelFiles& files, const std::string& base, const std::string& level) {
    // A member found in memory is a hit unless a file that comes before it holds the text.
    const auto memory =
        std::min_element(files.MemoryHits.begin(), files.MemoryHits.end(),
                         [](const auto& a, const auto& b) { return ComesFirstInExtraction(a.first, b.first); });
    const bool inMemory = memory != files.MemoryHits.end();
    FindInExtraction(FFileFind, files, base, inMemory ? &memory->first : nullptr);
    if (FFileFind.Aborted())
        return TLevelOutcome::Dropped;
    FLastHit = {};
    if (!FFileFind.FoundFiles().empty()) {
        const TFileFind::TFirstHit& first = FFileFind.FirstHit();
        FLastHit.Member = NestedName(level, HitMember(FFileFind, files, base));
        FLastHit.Place = PlaceOfHit(files, base, first.File);
        FLastHit.Line = first.Line;
        FLastHit.CutBefore = first.CutBefore;
        FLastHit.CutAfter = first.CutAfter;
        return TLevelOutcome::Hit;
    }
    if (!inMemory)
        return TLevelOutcome::NoHit;
    const TMemoryHit& hit = memory->second;
    FLastHit.Member = NestedName(level, hit.Name);
    FLastHit.Line = hit.Line.Line;
    FLastHit.CutBefore = hit.Line.CutBefore;
    FLastHit.CutAfter = hit.Line.CutAfter;
    return TLevelOutcome::Hit;
}

// The place of the hit's line in a document's text: the finder does not number lines, so the
// first matching line of that one file is found again.
std::string TFirstHitTest::PlaceOfHit(const TLevelFiles& files, const std::string& base, const std::string& file) {
    const std::string prefix = base + "/";
    const auto places = files.Places.find(file.starts_with(prefix) ? file.substr(prefix.size()) : file);
    // Without a text, no line was matched: the document is the hit.
    if (places == files.Places.end() || !FHasText)
        return {};
    std::vector<TMatchingLine> lines;
    if (FPlaceMatch.ListMatches(file, 1, lines) == 0 || lines.empty())
        return {};
    return DocumentPlaces(prefix + places->second, {lines.front().Number}).front();
}
