#include "firsthittest.h"

#include "extractionfind.h"
#include "innerarchives.h"
#include "memberpolicy.h"

#include "documentplaces.h"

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
    return std::make_unique<TMemberPolicy>(settings, opensInner, settings.Text.empty(), TMemberPolicy::SieveOf(FSieve),
                                           base, !settings.Text.empty());
}

TLevelOutcome TFirstHitTest::Test(const TLevelFiles& files, const std::string& base, const std::string& level) {
    FindInExtraction(FFileFind, files, base);
    if (FFileFind.Aborted())
        return TLevelOutcome::Dropped;
    if (FFileFind.FoundFiles().empty())
        return TLevelOutcome::NoHit;
    const TFileFind::TFirstHit& first = FFileFind.FirstHit();
    const std::string member = HitMember(FFileFind, files, base);
    FLastHit = {};
    FLastHit.Member = NestedName(level, member);
    FLastHit.Place = PlaceOfHit(files, base, first.File);
    FLastHit.Line = first.Line;
    FLastHit.CutBefore = first.CutBefore;
    FLastHit.CutAfter = first.CutAfter;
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
