// The lanes' admission, one scenario a row: each a sequence of requests, as the run's thread and
// the lanes make them, and what the ledger answers, for the caller and for the others.
#include "admissionledger.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using TLedger = TAdmissionLedger;
using TAnswer = TLedger::TAnswer;

// One request and what it is answered, as one line each. A request names its job first ("a takes
// room 60"), or is the run's ("submit a", "redo a as a2", "stop") or a lane's ("take"), or a
// look ("room looked at 100", "spare", "a room alone"). The answer is the caller's ("granted",
// "waits", "put back", "dropped"; the job taken or "none"; "searched again" for a job put back
// that ends), then, each after "; ", the answers of asks that waited ("a: granted"), the jobs in
// hand whose work stops ("b stops") and the jobs done with ("b done").
struct TStep {
    // Direct splits this on spaces and reads words by position, so a number must be the fourth
    // word, as in "a takes room 60" or "room looked at 100".
    std::string Request;
    // Compared with Play's text as one string, so the order of the parts counts too. It is empty
    // when the step has nothing to tell, as for most submits.
    std::string Expected;
};

// The steps of a row run in order on one ledger, so each depends on what the earlier ones left
// behind. A step put in or taken out can change the answers of those after it.
struct TScenario {
    // Also the source of the test's name through TestName, so two rows must differ in more than
    // punctuation or the case of a word's first letter.
    const char* Name;
    std::vector<TStep> Steps;
    // The rows below give no limits, so their numbers are chosen against these: jobs side by side
    // get up to 100 of memory together, and an ask as small as 5 or 9 is not counted.
    TLedger::TLimits Limits{.MemoryTogether = 100, .SmallMemory = 10, .Processors = 4};
};

// The switch has no default, so a compiler can warn when an answer is added without its text here.
// The "?" after it matches no row's expectation.
std::string AnswerText(TAnswer answer) {
    switch (answer) {
    case TAnswer::Granted:
        return "granted";
    case TAnswer::Waits:
        return "waits";
    case TAnswer::PutBack:
        return "put back";
    case TAnswer::Dropped:
        return "dropped";
    }
    return "?";
}

// Empty news, which the lanes act on as nothing for them, must mean that what they would wake for
// is as it was when they were last told: the jobs that may be taken and the processors spare.
// `told` moves on to what they are now.
::testing::AssertionResult CountsAsTold(const TLedger& ledger, std::pair<std::size_t, unsigned>& told) {
    const std::pair now{ledger.JobsToTake(), ledger.SpareProcessors()};
    // Moves on even when the check is about to fail, so one change without news is reported at the
    // step that made it and not again at those after it.
    const std::pair before = std::exchange(told, now);
    // The check goes one way: with news of any kind the counts may change freely, and news without
    // a change is fine. It reads the ledger's current news, so callers must run it before
    // ForgetNews.
    if (!ledger.News().Empty() || now == before)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no news, but jobs to take " << before.first << " -> " << now.first
                                         << ", spare " << before.second << " -> " << now.second;
}

// Plays requests to a ledger, with jobs and their waiting asks known by name.
class TPlayer {
public:
    explicit TPlayer(TLedger::TLimits limits) : FLedger(limits) {}

    // Makes the request, then asks again for each answer still waited for, then reads the news,
    // and joins all three in that order. The ledger is asked rather than told, so a request of one
    // job can show up as another's answer: "b gives room 10" yields "a: granted".
    std::string Play(const std::string& request) {
        std::istringstream words(request);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        // Goes first whatever it says; an empty text stays in the list and is left out when the
        // parts are joined.
        std::vector<std::string> said{Direct(w)};
        bool answered = false;
        // The map is sorted by name, so answers come in that order and not in the order of the
        // asks. An ask that Direct has just made is among them: if it is told to wait, the ledger
        // must still say so here, or the step would read "waits; a: granted".
        for (auto waiting = FWaiting.begin(); waiting != FWaiting.end();) {
            const TAnswer answer = FLedger.Answer(waiting->second);
            if (answer == TAnswer::Waits) {
                ++waiting;
                continue;
            }
            answered = true;
            said.push_back(waiting->first + ": " + AnswerText(answer));
            // An answer ends the wait, so its ticket is not asked about a second time. The
            // iterator that erase returns carries the loop on past the removed entry.
            waiting = FWaiting.erase(waiting);
        }
        // A copy, because the ledger's own news is cleared below before the jobs in it are named.
        const TLedger::TNews news = FLedger.News();
        EXPECT_TRUE(CountsAsTold(FLedger, FCountsTold)) << "at \"" << request << "\"";
        // Cleared at each step, so that the next step's text and its check of the counts see only
        // what that step brought about.
        FLedger.ForgetNews();
        // Without the news, a thread that waits for the answer would never look.
        EXPECT_EQ(news.Answered, answered) << "at \"" << request << "\"";
        // Jobs are listed as the ledger reports them, without sorting. The row with the stop
        // relies on this: d, still queued, is done before c, which was put back.
        for (const TLedger::TJobId job : news.Dropped)
            said.push_back(Name(job) + " stops");
        for (const TLedger::TJobId job : news.Done)
            said.push_back(Name(job) + " done");
        std::string text;
        // Only parts with text get a separator, so "a ends" with nothing of its own to say gives
        // "a done" and not "; a done".
        for (const std::string& part : said)
            if (!part.empty())
                text += (text.empty() ? "" : "; ") + part;
        return text;
    }

private:
    // Requests of the run and of idle lanes are told by their first word, and whatever is left is
    // taken to start with a job's name. A job can therefore not be called "submit", "redo",
    // "stop", "take" or "spare". A request needs at least one word.
    std::string Direct(const std::vector<std::string>& w) {
        // Both at and stoull throw on a missing or unreadable number, so a mistyped row fails
        // instead of playing with a made-up value.
        const auto number = [&](std::size_t at) { return static_cast<std::uint64_t>(std::stoull(w.at(at))); };
        if (w[0] == "submit")
            return Named(w.at(1), FLedger.Submit());
        // The earlier job keeps its name, so after "redo a as a2" a row can still let the lane
        // that holds a ask and end under that name.
        if (w[0] == "redo")
            return Named(w.at(3), FLedger.Redo(FJobs.at(w.at(1))));
        if (w[0] == "stop")
            return FLedger.Stop(), "";
        if (w[0] == "take") {
            // Idle lanes are woken by what JobsToTake says.
            const std::size_t toTake = FLedger.JobsToTake();
            const std::optional<TLedger::TJobId> taken = FLedger.TakeJob();
            EXPECT_EQ(toTake > 0, taken.has_value()) << "JobsToTake says " << toTake;
            return taken ? Name(*taken) : "none";
        }
        if (w[0] == "spare")
            return std::to_string(FLedger.SpareProcessors());
        if (w[0] == "room" && w.at(1) == "looked")
            return FLedger.RoomLookedAt({4096, number(3)}), "";
        const std::string& name = w[0];
        const TLedger::TJobId job = FJobs.at(name);
        if (w.at(1) == "ends") {
            // SearchedAgain is asked after End, when the job has left its lane. A job put back
            // gives "searched again" here and no "done" in the news, as its search is still to
            // come.
            FLedger.End(job);
            return FLedger.SearchedAgain(job) ? "searched again" : "";
        }
        // Joins two words to tell "takes memory" from "takes room". The length is checked because
        // "a outgrows" has no third word.
        const std::string verb = w.at(1) + (w.size() > 2 ? " " + w[2] : "");
        if (verb == "reads alone")
            return Decided(name, FLedger.ReadAlone(job));
        // What the jobs hold is added up against 100, but the oldest is let through: with b at 80,
        // a gets 50 twice, and b's next 20 puts b back.
        if (verb == "takes memory")
            return Decided(name, FLedger.TakeMemory(job, number(3)));
        // A small amount is not taken off, as it was not counted when taken. With a at 30 and b at
        // 50, a's 5 given back leaves 80, so b's 21 makes 101 and is put back; had the 5 counted,
        // 96 would have fitted.
        if (verb == "gives memory")
            return FLedger.GiveMemoryBack(job, number(3)), "";
        if (w.at(1) == "outgrows")
            return Decided(name, FLedger.Outgrew(job));
        // Room is counted against the last look at it. With 100 looked at and b holding 60, a's 60
        // waits; b gives back 10, making 110, and 10 more, making exactly 100, which is granted.
        if (verb == "takes room")
            return Decided(name, FLedger.TakeRoom(job, number(3)));
        if (verb == "gives room")
            return FLedger.GiveRoomBack(job, number(3)), "";
        // What the job could still take if the others held nothing. With 100 looked at and b
        // holding 30, it is 100 for a and 70 for b.
        if (verb == "room alone")
            return std::to_string(FLedger.RoomAlone(job).Room);
        // Reached only when the name is known but the verb is not, since an unknown name has
        // already thrown above. The failure is recorded and the row plays on.
        ADD_FAILURE() << "no such request: " << w[0] << " " << w[1];
        return {};
    }

    // Keeps the ticket of an ask that waits, so that Play can ask for its answer after this and
    // later steps. As emplace leaves an entry that is there, a second waiting ask of the same job
    // would be lost; rows must not make one.
    std::string Decided(const std::string& name, TLedger::TDecision decision) {
        if (decision.Answer == TAnswer::Waits)
            FWaiting.emplace(name, decision.Ticket);
        return AnswerText(decision.Answer);
    }
    // Returns an empty text, so submit and redo add nothing of their own and only the news they
    // cause is seen.
    std::string Named(const std::string& name, TLedger::TJobId job) {
        FJobs[name] = job;
        return {};
    }
    // Looks through all names for the job, which is cheap for the few jobs of a row. A "?" in the
    // text means that the ledger named a job it had not handed out to this player.
    std::string Name(TLedger::TJobId job) const {
        for (const auto& [name, known] : FJobs)
            if (known == job)
                return name;
        return "?";
    }

    TLedger FLedger;
    // Must stay declared after FLedger, as members are built in that order and this one asks the
    // ledger for its spare processors. A new ledger has no jobs to take, hence the 0.
    std::pair<std::size_t, unsigned> FCountsTold{0, FLedger.SpareProcessors()};
    std::map<std::string, TLedger::TJobId> FJobs;
    std::map<std::string, TLedger::TTicket> FWaiting; // one ask at most a job, by the job's name
};

// GoogleTest finds this by the argument's namespace and shows the row's name when it reports a
// parameter, where it would otherwise print the bytes of the struct.
void PrintTo(const TScenario& scenario, std::ostream* out) {
    *out << scenario.Name;
}

class AdmissionLedger : public ::testing::TestWithParam<TScenario> {};

TEST_P(AdmissionLedger, AnswersAsTheScenarioSays) {
    // A player for each row, and with it a new ledger, so rows do not affect one another and can
    // run in any order or alone.
    TPlayer player(GetParam().Limits);
    // A mismatch does not end the row. Read the first one reported, as those after it may only
    // follow from it.
    for (const TStep& step : GetParam().Steps)
        EXPECT_EQ(player.Play(step.Request), step.Expected) << "at \"" << step.Request << "\"";
}

// Being the oldest decides most rows: the order of submits sets age, and "a" is the first of them.
// The oldest is granted memory or waits for room, while a younger job that already holds something
// is put back, so that it cannot keep the older one from going on. A younger job that holds
// nothing may wait, unless it asks for more than 100, which could not be granted beside others.
// When adding a row, submit and take the jobs first, and look at the room before any job takes
// some.
const TScenario Scenarios[] = {
    {"the oldest takes memory whatever the others hold",
     {{"submit a", ""},
      {"submit b", ""},
      {"take", "a"},
      {"take", "b"},
      {"b takes memory 80", "granted"},
      {"a takes memory 50", "granted"},
      {"a takes memory 50", "granted"},
      {"b takes memory 20", "put back; b stops"},
      {"b ends", "searched again"},
      {"a ends", "a done"},
      {"take", "b"},
      {"b takes memory 100", "granted"},
      {"b ends", "b done"}}},
    {"an archive that outgrew what it may beside others is searched again alone once the others end",
     {{"submit a", ""},
      {"submit b", ""},
      {"submit c", ""},
      {"take", "a"},
      {"take", "b"},
      {"take", "c"},
      {"a takes memory 20", "granted"},
      {"b takes memory 20", "granted"},
      {"b outgrows", "put back; b stops"},
      {"a ends", "a done"},
      {"b ends", "searched again"},
      {"submit d", ""},
      {"take", "none"},
      {"c takes memory 20", "granted"},
      {"c ends", "c done"},
      {"take", "b"},
      {"take", "none"},
      {"b takes memory 90", "granted"},
      {"b outgrows", "granted"},
      {"b ends", "b done"},
      {"take", "d"}}},
    {"the oldest that outgrew what it may is searched again alone too",
     {{"submit a", ""},
      {"submit b", ""},
      {"take", "a"},
      {"take", "b"},
      {"a takes memory 20", "granted"},
      {"a outgrows", "put back; a stops"},
      {"a ends", "searched again"},
      {"take", "none"},
      {"b ends", "b done"},
      {"take", "a"},
      {"a outgrows", "granted"},
      {"a ends", "a done"}}},
    {"memory given back by an archive inside lets a younger archive's fit beside it",
     {{"submit a", ""},
      {"submit b", ""},
      {"take", "a"},
      {"take", "b"},
      {"a takes memory 60", "granted"},
      {"a takes memory 30", "granted"},
      {"a gives memory 60", ""},
      {"b takes memory 50", "granted"},
      // Too little to have been counted, so none is given back.
      {"a gives memory 5", ""},
      {"b takes memory 21", "put back; b stops"},
      {"b ends", "searched again"},
      {"a ends", "a done"}}},
    {"the oldest waits for room until the others give theirs back",
     {{"submit a", ""},
      {"submit b", ""},
      {"take", "a"},
      {"take", "b"},
      {"room looked at 100", ""},
      {"b takes room 60", "granted"},
      {"a takes room 60", "waits"},
      {"b gives room 10", ""},
      {"b gives room 10", "a: granted"},
      {"a ends", "a done"},
      {"b ends", "b done"}}},
    {"a younger archive that holds something is put back instead of waiting",
     {{"submit a", ""},
      {"submit b", ""},
      {"submit c", ""},
      {"take", "a"},
      {"take", "b"},
      {"take", "c"},
      {"room looked at 100", ""},
      {"a takes room 70", "granted"},
      {"b takes room 20", "granted"},
      {"b takes room 20", "put back; b stops"},
      {"b takes memory 5", "dropped"},
      {"c takes memory 40", "granted"},
      {"c takes memory 70", "put back; c stops"},
      {"a reads alone", "waits"},
      {"b ends", "searched again"},
      {"c ends", "searched again; a: granted"},
      {"take", "none"},
      {"a ends", "a done"},
      {"take", "b"},
      {"take", "none"},
      {"b ends", "b done"},
      {"take", "c"}}},
    {"a younger archive holding something that asks to read alone is put back",
     {{"submit a", ""},
      {"submit b", ""},
      {"take", "a"},
      {"take", "b"},
      {"b takes memory 20", "granted"},
      {"b reads alone", "put back; b stops"},
      {"b ends", "searched again"}}},
    {"a younger archive holding nothing waits for memory the others give back as they end, unless it "
     "asks for more than all may hold",
     {{"submit a", ""},
      {"submit b", ""},
      {"submit c", ""},
      {"take", "a"},
      {"take", "b"},
      {"take", "c"},
      {"a takes memory 90", "granted"},
      {"b takes memory 9", "granted"},
      {"b takes memory 20", "waits"},
      {"c takes memory 120", "put back; c stops"},
      {"a ends", "b: granted; a done"},
      {"c ends", "searched again"},
      {"b ends", "b done"},
      {"take", "c"},
      {"c takes memory 120", "granted"}}},
    {"room that does not fit is waited for by the oldest until the file system has more",
     {{"submit a", ""},
      {"submit b", ""},
      {"take", "a"},
      {"take", "b"},
      {"room looked at 100", ""},
      {"b takes room 30", "granted"},
      {"a room alone", "100"},
      {"b room alone", "70"},
      {"a takes room 80", "waits"},
      {"room looked at 200", "a: granted"},
      {"b takes room 130", "put back; b stops"},
      {"b takes room 1", "dropped"}}},
    {"an archive that waits to read alone lets its neighbours end, then reads while no other begins",
     {{"submit a", ""},
      {"submit b", ""},
      {"submit c", ""},
      {"take", "a"},
      {"take", "b"},
      {"room looked at 100", ""},
      {"b takes room 10", "granted"},
      {"a reads alone", "waits"},
      {"take", "none"},
      {"b takes memory 20", "put back; b stops"},
      {"b ends", "searched again; a: granted"},
      {"take", "none"},
      {"a reads alone", "granted"},
      {"a takes memory 500", "granted"},
      {"a takes room 500", "granted"},
      {"a ends", "a done"},
      {"take", "b"},
      {"take", "c"},
      {"c takes memory 20", "granted"}}},
    {"a younger archive reads alone when nobody holds anything and its neighbours wait for it",
     {{"submit a", ""},
      {"submit b", ""},
      {"take", "a"},
      {"take", "b"},
      {"b reads alone", "granted"},
      {"a takes memory 20", "waits"},
      {"b ends", "a: granted; b done"},
      {"a ends", "a done"}}},
    {"of the archives waiting to read alone the oldest goes first",
     {{"submit a", ""},
      {"submit b", ""},
      {"submit c", ""},
      {"take", "a"},
      {"take", "b"},
      {"take", "c"},
      {"room looked at 100", ""},
      {"c takes room 10", "granted"},
      {"b reads alone", "waits"},
      {"a reads alone", "waits"},
      {"c ends", "a: granted; c done"},
      {"a ends", "b: granted; a done"},
      {"b ends", "b done"}}},
    {"archives that waited for one read alone take memory oldest first and one that does not fit waits on",
     {{"submit a", ""},
      {"submit b", ""},
      {"submit c", ""},
      {"take", "a"},
      {"take", "b"},
      {"take", "c"},
      {"c reads alone", "granted"},
      {"b takes memory 20", "waits"},
      {"a takes memory 90", "waits"},
      {"c ends", "a: granted; c done"},
      {"a ends", "b: granted; a done"},
      {"b ends", "b done"}}},
    {"an archive that waits for another to read alone goes on once that one is put back while it waits",
     {{"submit a", ""},
      {"submit b", ""},
      {"submit c", ""},
      {"take", "a"},
      {"take", "b"},
      {"take", "c"},
      {"room looked at 100", ""},
      {"b takes room 90", "granted"},
      {"c reads alone", "waits"},
      {"a takes memory 20", "waits"},
      // From another of c's threads: c is put back, and its read alone is not wanted any more.
      {"c takes room 20", "put back; a: granted; c: dropped; c stops"}}},
    {"an archive put back is searched again once it is the oldest before those never begun",
     {{"submit a", ""},
      {"submit b", ""},
      {"submit c", ""},
      {"submit d", ""},
      {"take", "a"},
      {"take", "b"},
      {"room looked at 100", ""},
      {"b takes room 10", "granted"},
      {"a takes memory 90", "granted"},
      {"b takes memory 20", "put back; b stops"},
      {"b ends", "searched again"},
      {"take", "c"},
      {"a ends", "a done"},
      {"take", "b"},
      {"take", "d"}}},
    {"a redo keeps its place and is searched before any other",
     {{"submit a", ""},
      {"submit b", ""},
      {"submit c", ""},
      {"take", "a"},
      {"take", "b"},
      {"room looked at 100", ""},
      {"b takes room 50", "granted"},
      {"a takes room 20", "granted"},
      {"redo a as a2", "a stops"},
      {"a takes room 10", "dropped"},
      {"a ends", "a done"},
      {"take", "a2"},
      {"a2 takes room 80", "waits"},
      {"b ends", "a2: granted; b done"},
      {"take", "c"}}},
    {"a redo of an archive not begun, put back or done leaves no lane to drop it",
     {{"submit a", ""},
      {"submit b", ""},
      {"submit c", ""},
      {"take", "a"},
      {"take", "b"},
      {"room looked at 100", ""},
      {"b takes room 10", "granted"},
      {"a takes memory 90", "granted"},
      {"b takes memory 20", "put back; b stops"},
      {"b ends", "searched again"},
      {"a ends", "a done"},
      {"redo a as a2", ""},
      {"take", "a2"},
      {"a2 ends", "a2 done"},
      {"redo b as b2", "b done"},
      {"redo c as c2", "c done"},
      {"take", "c2"},
      {"take", "b2"}}},
    {"a stop releases everything: what waits, what is in hand, put back or queued",
     {{"submit a", ""},
      {"submit b", ""},
      {"submit c", ""},
      {"submit d", ""},
      {"take", "a"},
      {"take", "b"},
      {"take", "c"},
      {"room looked at 100", ""},
      {"a takes room 60", "granted"},
      {"c takes room 30", "granted"},
      {"b reads alone", "waits"},
      {"a takes room 60", "waits"},
      {"c takes memory 200", "put back; c stops"},
      {"c ends", "searched again"},
      {"stop", "a: dropped; b: dropped; a stops; b stops; d done; c done"},
      {"take", "none"},
      {"a takes memory 20", "dropped"},
      {"a ends", "a done"},
      {"b ends", "b done"},
      {"submit e", "e done"},
      {"redo e as e2", "e2 done"},
      {"take", "none"}}},
    {"the processors that the lanes leave free are spare while no archive waits for a lane",
     {{"spare", "4"},
      {"submit a", ""},
      {"submit b", ""},
      {"spare", "0"},
      {"take", "a"},
      {"spare", "0"},
      {"take", "b"},
      {"spare", "2"},
      {"room looked at 100", ""},
      {"b takes room 10", "granted"},
      {"a reads alone", "waits"},
      {"spare", "3"},
      {"b ends", "a: granted; b done"},
      {"spare", "3"}}},
};

// GoogleTest takes only letters, digits and underscores in these names and wants each to be
// unique. Other characters are dropped and the next letter is raised, so "the oldest takes memory"
// becomes "TheOldestTakesMemory" and "archive's" becomes "ArchiveS".
std::string TestName(const ::testing::TestParamInfo<TScenario>& info) {
    std::string name;
    bool upper = true;
    for (const char c : std::string(info.param.Name)) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // may hold.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

// With TestName a row is found by what it says. By default rows are numbered, and one put in the
// middle would rename all after it.
INSTANTIATE_TEST_SUITE_P(Scenarios, AdmissionLedger, ::testing::ValuesIn(Scenarios), TestName);

} // namespace

namespace {

// A lane as the random runs below play it: the job in hand, what its extractor may still ask, and
// the ask it waits on.
struct TRandomLane {
    // Empty while the lane is idle; its next move is then to try to take a job.
    std::optional<TLedger::TJobId> Job;
    // At 0 with a job in hand, the next move ends that job. A refusal sets it to 0 as well.
    int AsksLeft = 0;
    std::uint64_t BudgetLeft = 0; // of room, as the extractor's write budget has it
    // Counts room from the moment it is asked for, so it includes that of an ask still waiting.
    std::uint64_t RoomHeld = 0;
    // While set, the lane makes no other ask and its moves only look for the answer.
    std::optional<TLedger::TTicket> Waiting;
};

// One lane's next move in a random run; false when it can make none now.
bool Move(TLedger& ledger, TRandomLane& lane, std::mt19937& random) {
    const auto chance = [&](int in) { return std::uniform_int_distribution<int>(0, in - 1)(random) == 0; };
    if (!lane.Job) {
        // The same agreement that TPlayer checks, here in states that no written row reaches.
        const bool toTake = ledger.JobsToTake() > 0;
        lane.Job = ledger.TakeJob();
        EXPECT_EQ(toTake, lane.Job.has_value());
        if (!lane.Job)
            return false;
        // With 0 the job ends without asking for anything, which the ledger must cope with too.
        lane.AsksLeft = std::uniform_int_distribution<int>(0, 5)(random);
        // Read once, when the job is taken. Asks lower it and giving room back does not raise it,
        // so all the room a job asks for stays within what it could have had alone.
        lane.BudgetLeft = ledger.RoomAlone(*lane.Job).Room;
        lane.RoomHeld = 0;
        return true;
    }
    std::optional<TAnswer> answer;
    if (lane.Waiting) {
        // An answer of "waits" counts as no move. If every lane gets that far or finds no job, the
        // run has come to a halt.
        answer = ledger.Answer(*lane.Waiting);
        if (answer == TAnswer::Waits)
            return false;
        lane.Waiting.reset();
    } else if (lane.AsksLeft == 0) {
        // Jobs granted everything, put back and dropped all end the same way. Which of them are
        // done is learnt from the news, not here.
        ledger.End(*lane.Job);
        lane.Job.reset();
        return true;
    } else {
        // Spent even when the draw below asks the ledger for nothing, so each job in hand comes to
        // its end.
        --lane.AsksLeft;
        // Draws that make no ask keep this answer, and the lane goes on as if granted.
        TLedger::TDecision decision{TAnswer::Granted};
        switch (std::uniform_int_distribution<int>(0, 3)(random)) {
        case 0:
            decision = ledger.ReadAlone(*lane.Job);
            break;
        case 1:
            // The range reaches past both limits: 0 to just around 10 for small asks, and above
            // 100 for those that cannot fit beside others.
            decision = ledger.TakeMemory(*lane.Job, std::uniform_int_distribution<std::uint64_t>(0, 120)(random));
            break;
        case 2:
            // An ask over the budget is skipped and not cut down: after 40 and 40 out of 100, a
            // draw of 30 is passed over, as 20 are left.
            if (const std::uint64_t bytes = std::uniform_int_distribution<std::uint64_t>(0, 40)(random);
                bytes <= lane.BudgetLeft) {
                decision = ledger.TakeRoom(*lane.Job, bytes);
                lane.BudgetLeft -= bytes;
                // Room that waits is counted already, as nothing adds it later. If the answer then
                // turns out to be a refusal, the lane ends the job next and does not give this
                // room back.
                lane.RoomHeld += decision.Answer == TAnswer::Dropped || decision.Answer == TAnswer::PutBack ? 0 : bytes;
            }
            break;
        default:
            if (lane.RoomHeld > 0 && chance(2)) {
                ledger.GiveRoomBack(*lane.Job, lane.RoomHeld);
                lane.RoomHeld = 0;
            }
            break;
        }
        // Making the ask is a move even though it waits, since it may have changed what others can
        // do. The lane looks for its answer at a later move.
        if (decision.Answer == TAnswer::Waits) {
            lane.Waiting = decision.Ticket;
            return true;
        }
        answer = decision.Answer;
    }
    // An extractor told no stops: the lane ends the job at its next move.
    if (answer != TAnswer::Granted)
        lane.AsksLeft = 0;
    return true;
}

} // namespace

// Lanes that ask for whatever an extractor may ask, in any order and interleaved at random, with
// redos and a stop now and then: the lanes never all come to a halt while a job is not done, and
// every job is done with once.
TEST(AdmissionLedgerRuns, EveryJobIsDoneWhateverTheLanesAskAndInWhateverOrder) {
    for (unsigned seed = 0; seed < 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Seeded from the loop, so a failure can be played again from the seed that the trace
        // shows.
        std::mt19937 random(seed);
        TLedger ledger({.MemoryTogether = 100, .SmallMemory = 10, .Processors = 3});
        ledger.RoomLookedAt({1, 100});
        // One to four lanes, so with three processors there are runs with fewer lanes than
        // processors, as many, and more.
        std::vector<TRandomLane> lanes(1 + seed % 4);
        // Holds submitted jobs and redone ones alike, as each of them has to be reported done,
        // also a job that a redo has replaced.
        std::vector<TLedger::TJobId> handedOver;
        for (int i = 0; i < 12; ++i)
            handedOver.push_back(ledger.Submit());
        const bool stops = seed % 5 == 0;
        // How often each job was reported done. A second report shows as 2 instead of passing
        // unseen, as it would in a set.
        std::map<TLedger::TJobId, int> done;
        std::pair<std::size_t, unsigned> countsTold{ledger.JobsToTake(), ledger.SpareProcessors()};
        // The bound ends a run that goes round without finishing; the checks after the loop then
        // fail for the jobs left over.
        for (int moves = 0; moves < 100'000; ++moves) {
            for (const TLedger::TJobId job : ledger.News().Done)
                ++done[job];
            // Stands between reading the news and forgetting it, as it needs the news of the last
            // round to tell whether the counts were free to change.
            ASSERT_TRUE(CountsAsTold(ledger, countsTold)) << "at move " << moves;
            ledger.ForgetNews();
            // About one round in 200 redoes a job, and in every fifth seed about as many stop the
            // ledger, possibly more than once.
            const auto d = std::uniform_int_distribution<int>(0, 199)(random);
            if (d == 0 && done.size() < handedOver.size()) {
                // The run redoes the job it handed over last for a place, as it keeps no other.
                const auto latest = [&](TLedger::TJobId job) {
                    // A redo shares its job's place and has a higher serial, so a job is the
                    // latest when no other at its place has a higher one.
                    return std::none_of(handedOver.begin(), handedOver.end(), [&](TLedger::TJobId other) {
                        return other.Place == job.Place && other.Serial > job.Serial;
                    });
                };
                const auto oldest = std::find_if(handedOver.begin(), handedOver.end(), [&](TLedger::TJobId job) {
                    return !done.contains(job) && latest(job);
                });
                // There may be none: a job not yet done can have been replaced already, while its
                // lane has still to end it.
                if (oldest != handedOver.end())
                    handedOver.push_back(ledger.Redo(*oldest));
            } else if (d == 1 && stops) {
                ledger.Stop();
            }
            std::vector<std::size_t> order(lanes.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::shuffle(order.begin(), order.end(), random);
            // any_of stops at the first lane that moves, so a round makes at most one move and the
            // shuffle decides whose. A false result means that each lane was tried and none could
            // go on.
            const bool moved =
                std::any_of(order.begin(), order.end(), [&](std::size_t i) { return Move(ledger, lanes[i], random); });
            if (!moved)
                break;
        }
        // The round that ends the loop may have redone a job or stopped the ledger, and its news
        // has not been read at the top of the loop.
        for (const TLedger::TJobId job : ledger.News().Done)
            ++done[job];
        // Tells a finished run from a stuck one, as the loop ends in the same way for both.
        EXPECT_EQ(done.size(), handedOver.size()) << "the lanes came to a halt with jobs not done";
        for (const auto& [job, times] : done)
            EXPECT_EQ(times, 1) << "job " << job.Serial;
        // A job reported done could still sit in a lane that waits, which the counts above would
        // not show.
        for (const TRandomLane& lane : lanes)
            EXPECT_FALSE(lane.Job) << "a lane still holds job " << lane.Job->Serial;
    }
}
