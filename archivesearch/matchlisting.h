#pragma once

#include "extractiontest.h"
#include "innerarchives.h"
#include "match.h"
#include "textsieve.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// How many matching lines a list of one archive's matches shows, per member and in all; the rest
// are counted.
inline constexpr std::size_t MaxListedLinesPerMember = 1000;
inline constexpr std::size_t MaxListedLines = 10000;

// The matching lines of one member.
struct TMemberMatches {
    std::string Member;               // its stored name, through the levels it lies in
    std::vector<TMatchingLine> Lines; // the first ones; none with an empty search text
    // In a document's text: where each of Lines stands in the document ("paragraph 12"), one for
    // each; empty for any other member.
    std::vector<std::string> Places;
    std::uint64_t LinesLeftOut = 0; // lines that matched beyond those
};

// The test that lists every matching line of every member at every level, rather than stopping
// at the first: a member whose file holds a matching line (any member, with an empty search text)
// is handed on as soon as its file is read.
class TMatchListTest : public TExtractionTest {
public:
    using TMemberEvent = std::function<void(TMemberMatches&&)>;

    // `stopAsked` is asked often while files are read; true drops the archive.
    TMatchListTest(std::function<bool()> stopAsked, TMemberEvent onMember);

    void Begin(const TSearchSettings& settings) override;
    TLevelOutcome Test(const TLevelFiles& files, const std::string& base, const std::string& level) override;
    // A member whose bytes hold no matching line needs no file.
    std::unique_ptr<TLevelConsumer> LevelConsumer(const TSearchSettings& settings, const std::string& level,
                                                  bool opensInner, const std::string& base) const override;

    // Since Begin: the members handed on, and the matching lines listed and left out.
    std::uint64_t Members() const { return FMembers; }
    std::uint64_t LinesListed() const { return FLinesListed; }
    std::uint64_t LinesLeftOut() const { return FLinesLeftOut; }

private:
    std::function<bool()> FStopAsked;
    TMemberEvent FOnMember;
    TSearchSettings FSettings;
    TMatch FMatch;
    std::optional<TTextSieve> FSieve;
    std::uint64_t FMembers = 0, FLinesListed = 0, FLinesLeftOut = 0;
};

// What listing one archive's matches came to.
struct TMatchListSummary {
    bool Stopped = false;
    std::uint64_t Members = 0, LinesListed = 0, LinesLeftOut = 0;
};

// Lists the matches of the archive at `archive` with `settings`, in a scratch folder of its own in
// the system's temporary folder, which is gone when this returns: the same extraction, bounds and
// levels as a search run's. Members go to `onMember` as they are read, problems to `onNotice`.
// Throws EScratchFolder when no scratch folder can be made and EScratchFolderMoved when it is
// moved meanwhile; a file that cannot be read passes its EInOutError out.
TMatchListSummary ListArchiveMatches(const std::string& archive, const TSearchSettings& settings,
                                     const std::function<bool()>& stopAsked, TMatchListTest::TMemberEvent onMember,
                                     const TInnerArchiveSearch::TNoticeEvent& onNotice);
