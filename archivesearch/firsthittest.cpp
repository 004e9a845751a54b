#include "firsthittest.h"

#include "extractionfind.h"
#include "innerarchives.h"
#include "memberpolicy.h"

TFirstHitTest::TFirstHitTest(std::function<bool()> stopAsked) {
    FFileFind.OnProgress = std::move(stopAsked);
    FFileFind.SetFilePattern("*.*");
    FFileFind.SetMatchEnabled(true);
    // A hit needs only whether an archive holds the text, and where first.
    FFileFind.SetStopAtFirstHit(true);
}

void TFirstHitTest::Begin(const TSearchSettings& settings) {
    FLastHit = {};
    FFileFind.SetMatchString(settings.Text);
    FFileFind.SetMatchCaseSensitive(settings.CaseSensitive);
    if (!FSieve || !FSieve->IsFor(settings.Text, settings.CaseSensitive))
        FSieve.emplace(settings.Text, settings.CaseSensitive);
}

std::unique_ptr<TLevelConsumer> TFirstHitTest::LevelConsumer(const TSearchSettings& settings, const std::string&,
                                                             bool opensInner, const std::string& base) const {
    return std::make_unique<TMemberPolicy>(settings, opensInner, settings.Text.empty(), TMemberPolicy::SieveOf(FSieve),
                                           base);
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
    FLastHit.Member = level.empty() ? member : level + NestingSeparator + member;
    FLastHit.Line = first.Line;
    FLastHit.CutBefore = first.CutBefore;
    FLastHit.CutAfter = first.CutAfter;
    return TLevelOutcome::Hit;
}
