/*
 * Lists the matching lines of every member instead of ending at the first hit. Begin sets up the
 * matcher and sieve for one archive and clears the counts; Test then runs once per level, hands
 * each matching member to the callback and adds to the totals, which are read once the search is
 * over.
 */
#include "matchlisting.h"

#include "archivesearcher.h"
#include "memberpolicy.h"

#include "documentplaces.h"

#include <algorithm>
#include <utility>

TMatchListTest::TMatchListTest(std::function<bool()> stopAsked, TMemberEvent onMember)
    : FStopAsked(std::move(stopAsked)), FOnMember(std::move(onMember)) {
    FMatch.SetSourceIsFile(true);
    FMatch.OnProgress = FStopAsked;
}

void TMatchListTest::Begin(const TSearchSettings& settings) {
    // Test is not given the settings, so a copy is kept for it.
    FSettings = settings;
    FMatch.SetCaseSensitive(settings.CaseSensitive);
    FMatch.SetPattern(settings.Text);
    if (!FSieve || !FSieve->IsFor(settings.Text, settings.CaseSensitive))
        FSieve.emplace(settings.Text, settings.CaseSensitive);
    FMembers = FLinesListed = FLinesLeftOut = 0;
}

std::unique_ptr<TLevelConsumer> TMatchListTest::LevelConsumer(const TSearchSettings& settings, const std::string&,
                                                              bool opensInner, const std::string& base) const {
    return std::make_unique<TMemberPolicy>(settings,
                                           TMemberPolicy::TOptions{.OpensInner = opensInner,
                                                                   .Sieve = FSieve ? &*FSieve : nullptr,
                                                                   .ReadsDocuments = !settings.Text.empty()},
                                           base);
}

TLevelOutcome TMatchListTest::Test(const TLevelFiles& files, const std::string& base, const std::string& level) {
    for (const auto& [file, stored] : files.Text) {
        if (FStopAsked && FStopAsked())
            return TLevelOutcome::Dropped;
        TMemberMatches member{NestedName(level, stored), {}, {}, 0};
        if (!FSettings.Text.empty()) {
            // The archive's limit spans all its levels: with 5 lines left of it, a member gets at
            // most 5. With no room left the file is still read, so that its matches are counted.
            const std::size_t room = std::min(MaxListedLinesPerMember, MaxListedLines - FLinesListed);
            const std::uint64_t matched = FMatch.ListMatches(base + "/" + file, room, member.Lines);
            if (FMatch.Aborted())
                return TLevelOutcome::Dropped;
            if (matched == 0)
                continue;
            // With 50 matches and 20 lines listed, 30 are left out.
            member.LinesLeftOut = matched - member.Lines.size();
            if (const auto places = files.Places.find(file); places != files.Places.end()) {
                // Places are looked up for the listed lines only, in one call and in their order.
                std::vector<std::uint64_t> numbers;
                for (const TMatchingLine& line : member.Lines)
                    numbers.push_back(line.Number);
                member.Places = DocumentPlaces(base + "/" + places->second, numbers);
            }
            FLinesListed += member.Lines.size();
            FLinesLeftOut += member.LinesLeftOut;
        }
        // Without a search text, each file counts as a member and is reported with no lines.
        ++FMembers;
        FOnMember(std::move(member));
    }
    // Even after matches this is no hit, as a hit would end the search before the inner archives.
    return TLevelOutcome::NoHit;
}

TMatchListSummary ListArchiveMatches(const std::string& archive, const TSearchSettings& settings,
                                     const std::function<bool()>& stopAsked, TMatchListTest::TMemberEvent onMember,
                                     const TInnerArchiveSearch::TNoticeEvent& onNotice) {
    TMatchListTest test(stopAsked, std::move(onMember));
    // After a stop the counts still cover the members reported until then.
    const bool stopped = SearchOneArchive(archive, settings, test, stopAsked, onNotice) == TLevelOutcome::Dropped;
    return {stopped, test.Members(), test.LinesListed(), test.LinesLeftOut()};
}
