// Many archives searched at once on the lanes: whatever the lanes finish first, a run tells the
// same as one that takes the archives one after another in the walk's order.
#include "archivesearch.h"
#include "archivesearcher.h"
#include "eventlog.h"
#include "filebytes.h"
#include "innerarchives.h"
#include "manyarchives.h"
#include "tarbuilder.h"
#include "testtree.h"
#include "zipbuilder.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

namespace fs = std::filesystem;

using TLog = std::vector<std::string>;

namespace {

// The first line where two logs differ, or where the shorter one ends.
std::size_t PartingLine(const TLog& one, const TLog& other) {
    return static_cast<std::size_t>(std::mismatch(one.begin(), one.end(), other.begin(), other.end()).first -
                                    one.begin());
}

// Where two logs part, with a few lines of each around it: whole logs of a thousand lines say
// nothing.
std::string WhereTheyPart(const TLog& expected, const TLog& told) {
    const std::size_t at = PartingLine(expected, told);
    std::string text = "they part at line " + std::to_string(at) + "\n";
    for (const auto& [name, log] : {std::pair{"expected", &expected}, std::pair{"told", &told}}) {
        text += std::string(name) + ":\n";
        for (std::size_t i = at < 3 ? 0 : at - 3; i < std::min(log->size(), at + 4); ++i)
            text += (i == at ? " > " : "   ") + (*log)[i] + "\n";
    }
    return text;
}

::testing::AssertionResult SameLog(const TLog& expected, const TLog& told) {
    if (expected == told)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << WhereTheyPart(expected, told);
}

std::ptrdiff_t LinesStarting(const TLog& log, const std::string& start) {
    return std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.starts_with(start); });
}

// What a run stopped by a no tells: the full run's events up to the no, then the archive in hand
// finished as the full run tells it or done with as dropped, the open folder done, and nothing after.
::testing::AssertionResult StoppedRunOf(const TLog& full, TLog told) {
    // In a whole run an ask follows every folder's end: a folder done last closes the folder open
    // at the no.
    if (!told.empty() && told.back() == "folder done") {
        told.pop_back();
        if (LinesStarting(told, "entered ") != LinesStarting(told, "folder done") + 1)
            return ::testing::AssertionFailure() << "a folder done that closes no folder";
    }
    const bool dropped = !told.empty() && told.back() == "dropped";
    if (dropped)
        told.pop_back();
    if (LinesStarting(told, "begun ") != LinesStarting(told, "done") + (dropped ? 1 : 0))
        return ::testing::AssertionFailure()
               << (dropped ? "dropped, but no archive was in hand" : "stopped in an archive without dropping it");
    if (!dropped && (told.empty() || (told.back() != "asked" && told.back() != "done")))
        return ::testing::AssertionFailure() << "the run ended neither at an ask nor with the archive in hand";
    if (PartingLine(told, full) < told.size())
        return ::testing::AssertionFailure() << WhereTheyPart(full, told);
    return ::testing::AssertionSuccess();
}

// A ZIP of `members` behind `hole` bytes that take no room on disk: a file large enough for its
// directory to count against the memory the lanes share, and cheap to make.
void MakeSparseZip(const std::string& path, const TMembers& members, off_t hole) {
    const std::string bytes = ReadBytes(MakeZip(path, members));
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), hole), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

std::string ZipBytes(const std::string& scratchPath, const TMembers& members) {
    std::string bytes = ReadBytes(MakeZip(scratchPath, members));
    fs::remove(scratchPath);
    return bytes;
}

class SearchLanes : public ::testing::Test {
protected:
    void Use(const std::string& text, const TStringList& filters, const std::string& mask) {
        Search_.SetText(text);
        Search_.SetCaseSensitive(false);
        Search_.SetMemberFilters(filters);
        Search_.SetArchiveMask(mask);
        Search_.SetSubfolders(true);
    }
    void Run(const std::string& start) {
        Events.Clear();
        Search_.Run(start);
        EXPECT_FALSE(Search_.Running());
        EXPECT_TRUE(fs::is_empty(Tree.TempDir())) << "the scratch folder must be gone";
    }
    void RunsWithTheArchiveSearchedAgainWhileTheNextWaitsForMemory(std::uint64_t hole);

    TTestTree Tree;
    TEventLog Events;
    TArchiveSearch Search_{Events};
};

// While it lives, this thread, and the threads it starts, may use `count` processors only: a run
// then has that many lanes.
class TFewProcessors {
public:
    explicit TFewProcessors(int count) {
        sched_getaffinity(0, sizeof FOld, &FOld);
        cpu_set_t few;
        CPU_ZERO(&few);
        for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&few) < count; ++cpu)
            if (CPU_ISSET(cpu, &FOld))
                CPU_SET(cpu, &few);
        sched_setaffinity(0, sizeof few, &few);
    }
    ~TFewProcessors() { sched_setaffinity(0, sizeof FOld, &FOld); }
    TFewProcessors(const TFewProcessors&) = delete;
    TFewProcessors& operator=(const TFewProcessors&) = delete;

private:
    cpu_set_t FOld{};
};

} // namespace

TEST_F(SearchLanes, ManyArchivesInFlightAreToldInTheWalksOrderEveryTime) {
    const TManyArchives tree(Tree);
    Use(TManyArchives::Text, TManyArchives::Filters, TManyArchives::Mask);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Run(tree.Start());
        EXPECT_TRUE(SameLog(tree.ExpectedLog(), Events.Log));
        EXPECT_EQ(Events.Rows, tree.ExpectedRows());
        EXPECT_EQ(Search_.Notices().Count(), tree.Broken());
    }
}

TEST_F(SearchLanes, ARunThatListsMatchesTellsTheSameAndEachHitCarriesItsMatchingLines) {
    const TManyArchives tree(Tree);
    Use(TManyArchives::Text, TManyArchives::Filters, TManyArchives::Mask);
    Search_.SetListMatches(true);
    Run(tree.Start());
    EXPECT_TRUE(SameLog(tree.ExpectedLog(), Events.Log));
    ASSERT_EQ(Events.Rows, tree.ExpectedRows());
    for (const TSearchHit& hit : Events.Hits) {
        SCOPED_TRACE(hit.Archive);
        // Each archive with a hit holds one member with one matching line, its second.
        ASSERT_EQ(hit.Matches.size(), 1u);
        const TMemberMatches& member = hit.Matches[0];
        EXPECT_EQ(member.Member, hit.Member);
        ASSERT_EQ(member.Lines.size(), 1u);
        EXPECT_EQ(member.Lines[0].Number, 2u);
        EXPECT_TRUE(member.Lines[0].Excerpt.Line.starts_with("the needle of ")) << member.Lines[0].Excerpt.Line;
        EXPECT_EQ(hit.Line, member.Lines[0].Excerpt.Line);
    }

    // The next run, without the listing, carries no lines.
    Search_.SetListMatches(false);
    Run(tree.Start());
    ASSERT_EQ(Events.Rows, tree.ExpectedRows());
    for (const TSearchHit& hit : Events.Hits)
        EXPECT_TRUE(hit.Matches.empty()) << hit.Archive;
}

TEST_F(SearchLanes, AStopAtAnyAskTellsTheWholeRunsEventsUpToIt) {
    const TManyArchives tree(Tree);
    Use(TManyArchives::Text, TManyArchives::Filters, TManyArchives::Mask);
    const TLog full = tree.ExpectedLog();
    // From the first ask on, ever further apart: between archives and inside them, in the first
    // folder and in later ones.
    for (int stopAt : {1, 2, 3, 4, 5, 7, 10, 14, 20, 28, 40, 57, 80, 113, 160, 226, 320}) {
        SCOPED_TRACE("no from ask " + std::to_string(stopAt));
        Events.GoOn = [&] { return Events.Asked < stopAt; };
        Run(tree.Start());
        EXPECT_EQ(Events.Asked, stopAt) << "nothing is asked after a no";
        EXPECT_TRUE(StoppedRunOf(full, Events.Log));
        EXPECT_LE(Events.Dropped, 1);
    }
}

TEST_F(SearchLanes, SettingsChangedWhileManyArchivesAreInFlightApplyFromTheArchiveBegunNext) {
    constexpr int Count = 80;
    const auto name = [](int i) {
        char text[16];
        std::snprintf(text, sizeof text, "s%02d.zip", i);
        return std::string(text);
    };
    // Each setting finds another member of every archive.
    const TMembers members = {
        {"m.txt", "alpha in txt"}, {"m.doc", "beta in doc"},
        {"x.txt", "beta in txt"},  {"x.doc", "alpha in doc"},
        {"y.txt", "ALPHA upper"},  {"z.jar", ZipBytes(Tree.Path("inner.zip"), {{"in.txt", "gamma"}})}};
    for (int i = 0; i < Count; ++i)
        Tree.MakeZip("data/" + name(i), members);
    struct Case {
        const char* name;
        std::string text;
        std::function<void(TArchiveSearch&)> change;
        std::string before, after; // the member found, empty for none
    };
    const Case cases[] = {
        {"text", "alpha", [](TArchiveSearch& s) { s.SetText("beta"); }, "m.txt", "x.txt"},
        {"filters", "alpha", [](TArchiveSearch& s) { s.SetMemberFilters({"*.doc"}); }, "m.txt", "x.doc"},
        {"text and filters", "alpha",
         [](TArchiveSearch& s) {
             s.SetText("beta");
             s.SetMemberFilters({"*.doc"});
         },
         "m.txt", "m.doc"},
        {"case", "ALPHA", [](TArchiveSearch& s) { s.SetCaseSensitive(true); }, "m.txt", "y.txt"},
        {"archive mask", "gamma", [](TArchiveSearch& s) { s.SetArchiveMask("*.zip;*.jar"); }, "",
         std::string("z.jar") + NestingSeparator + "in.txt"},
    };
    for (const Case& c : cases) {
        // At the first archive, amid the run, and at the last; while an archive is begun, or once
        // it is in hand, when the change is first used for the archive after it.
        for (int at : {0, 31, Count - 1}) {
            for (bool inHand : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + " changed at " + name(at) + (inHand ? " in hand" : " begun"));
                Use(c.text, {"*.txt"}, "*.zip");
                bool changed = false;
                Events.OnBegun = [&](const std::string& archive) {
                    if (!inHand && archive == name(at))
                        c.change(Search_);
                };
                Events.GoOn = [&] {
                    if (inHand && !changed && Events.InArchive() &&
                        Events.Begun.back() == Tree.Path("data/" + name(at)))
                        changed = true, c.change(Search_);
                    return true;
                };
                Run(Tree.Path("data"));
                TLog expected, found;
                for (int i = 0; i < Count; ++i) {
                    const std::string& member = i < at + (inHand ? 1 : 0) ? c.before : c.after;
                    if (!member.empty())
                        expected.push_back(name(i) + " in " + member);
                }
                for (const TSearchHit& hit : Events.Hits)
                    found.push_back(hit.Archive + " in " + hit.Member);
                EXPECT_TRUE(SameLog(expected, found));
                EXPECT_EQ(Events.Begun.size(), static_cast<std::size_t>(Count));
            }
        }
    }
}

// Archives that libarchive reads alone beside ZIPs whose directories do not all fit in the memory
// the lanes share, some of each inside the other: every wait ends, and every hit is found.
TEST_F(SearchLanes, ArchivesReadAloneAndDirectoriesWaitingForMemoryAllFinish) {
    const std::string formats = std::string(GLIMBER_ZIP_FIXTURES) + "/formats/";
    const std::string hit = "invoice 42";
    // Two such directories pass what the lanes share; one of the larger passes it alone, and is read
    // only once it is the oldest archive not done.
    const off_t hole = 48 << 20, largerHole = 96 << 20;
    // Stored, so that its file is over 1 MiB once extracted, while the archives around it stay small.
    WriteWithLibzip(Tree.Path("big-inner.zip"),
                    {{"blob.bin", std::string(3 << 20, 'b'), ZIP_CM_STORE}, {"note.txt", hit, ZIP_CM_STORE}});
    const std::string bigInner = ReadBytes(Tree.Path("big-inner.zip"));
    fs::remove(Tree.Path("big-inner.zip"));
    Rows expected{"[" + Tree.Path("mix") + "/]"};
    const auto add = [&](const std::string& name, bool isHit) {
        if (isHit)
            expected.push_back(name);
        return Tree.Path("mix/" + name);
    };
    Tree.MakeFolder("mix");
    for (const std::string round : {"0", "1", "2"}) {
        fs::copy_file(formats + "tree-solid.7z", add(round + "a-solid.7z", true));
        MakeSparseZip(add(round + "b-big.zip", true), {{"note.txt", hit}}, hole);
        WriteTar(add(round + "c-plain.tar", true), {{"docs/note.txt", hit}});
        MakeSparseZip(add(round + "d-larger.zip", false), {{"note.txt", "hay"}}, largerHole);
        MakeZip(add(round + "e-small.zip", true), {{"note.txt", hit}});
        WriteTar(add(round + "f-zip-inside.tar.gz", true), {{"big.zip", bigInner}}, TTarFilter::Gzip);
        MakeSparseZip(add(round + "g-big-tar-inside.zip", true),
                      {{"inner.tar", ReadBytes(formats + "tree.tar")}, {"hay.txt", "hay"}}, hole);
        MakeSparseZip(add(round + "h-big-big-inside.zip", true), {{"big.zip", bigInner}}, hole);
        fs::copy_file(formats + "tree.tar.xz", add(round + "i-packed.tar.xz", true));
    }
    Use(hit, {"*.txt"}, "*.zip;*.tar*;*.7z");
    Run(Tree.Path("mix"));
    EXPECT_EQ(Events.Rows, expected);
    for (const TSearchNotice& notice : Events.Notices)
        ADD_FAILURE() << notice.Path << ": " << notice.Message;
    EXPECT_EQ(Events.Dropped, 0);
}

// The scratch folder moved away while the lanes are at work: the lanes that search after that
// fail, and the run ends at the first archive told that failed. The next run starts afresh.
TEST_F(SearchLanes, ALaneThatFailsEndsTheRunAfterTheArchivesBeforeItAndTheNextRunWorks) {
    const TManyArchives tree(Tree);
    Use(TManyArchives::Text, TManyArchives::Filters, TManyArchives::Mask);
    Tree.MakeFile("victim/secret.txt", "needle");
    // Far enough from the end that archives are still handed to the lanes after the move: two lanes
    // run at most 32 archives ahead of what is told, however fast they search.
    const TFewProcessors twoLanes(2);
    const std::string movedAt = Tree.Path("data/f01/a032.zip");
    std::string made;
    Events.OnBegun = [&](const std::string&) {
        if (Events.Begun.back() != movedAt)
            return;
        made = Search_.ScratchPath();
        fs::rename(made, Tree.Path("renamed"));
        fs::create_directory_symlink(Tree.Path("victim"), made);
    };
    Events.Clear();
    EXPECT_THROW(Search_.Run(tree.Start()), EScratchFolderMoved);
    EXPECT_FALSE(Search_.Running());
    const TLog full = tree.ExpectedLog();
    EXPECT_EQ(PartingLine(Events.Log, full), Events.Log.size()) << WhereTheyPart(full, Events.Log);
    EXPECT_LT(Events.Log.size(), full.size());
    EXPECT_EQ(Events.Done + 1, static_cast<int>(Events.Begun.size())) << "the run ends in the archive that failed";
    EXPECT_TRUE(fs::exists(Tree.Path("victim/secret.txt")));
    EXPECT_TRUE(fs::is_empty(Tree.Path("renamed"))) << "every lane's folder goes, wherever it went";
    ASSERT_TRUE(fs::is_symlink(made));
    fs::remove(made);

    Events.OnBegun = nullptr;
    Run(tree.Start());
    EXPECT_TRUE(SameLog(full, Events.Log));
}

namespace {

bool FileBelow(const std::string& folder, const std::string& name) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename() == name)
            return true;
    return false;
}

} // namespace

// With one lane, an archive begun with changed settings is searched again while the lane is
// already in the next archive. When that one then asks for directory memory that does not fit,
// only the oldest archive not done may take it: that is the one searched again, which needs the
// lane. Both must still end, whether the next one's own directory fits the allowance or is more
// than all of it.
TEST_F(SearchLanes, AnArchiveSearchedAgainIsNotLeftBehindTheNextOneWaitingForMemory) {
    struct TCase {
        const char* Name;
        std::uint64_t Hole; // makes the file as large as its directory is taken to be
    } cases[] = {
        {"its directory fits, the ZIP inside does not beside it", 84 << 20},
        {"its directory is more than the allowance", 90 << 20},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Tree.Path("one"));
        RunsWithTheArchiveSearchedAgainWhileTheNextWaitsForMemory(c.Hole);
    }
}

void SearchLanes::RunsWithTheArchiveSearchedAgainWhileTheNextWaitsForMemory(std::uint64_t hole) {
    const std::string slow(24 << 20, 'x'); // extracted and searched long enough for what follows
    Tree.MakeZip("one/a-slow.zip", {{"slow.txt", slow}});
    Tree.MakeZip("one/b-redone.zip", {{"m.txt", "alpha beta"}});
    WriteWithLibzip(Tree.Path("inner.zip"), {{"blob.bin", std::string(2 << 20, 'b'), ZIP_CM_STORE}});
    // Too large to be held whole, z.txt is written once it is seen to hold the text.
    const std::string streamed(40 << 20, 'x');
    MakeSparseZip(Tree.Path("one/c-waits.zip"),
                  {{"inner.zip", ReadBytes(Tree.Path("inner.zip"))}, {"z.txt", "alpha\n" + streamed}}, hole);
    fs::remove(Tree.Path("inner.zip"));
    for (const char* name : {"d.zip", "e.zip", "f.zip"})
        Tree.MakeZip(std::string("one/") + name, {{"m.txt", "beta"}});
    Use("alpha", {"*.txt"}, "*.zip");

    const TFewProcessors oneLane(1);
    // Before b-redone.zip is begun, the lane is let into c-waits.zip: its z.txt, which holds the
    // text searched for first, is written.
    const std::string redone = Tree.Path("one/b-redone.zip");
    int asksInRedone = 0;
    constexpr int GivingUp = 1500; // some 30 s of asks while b-redone.zip is waited for
    Events.GoOn = [&] {
        if (Events.Done == 1 && Events.Begun.size() == 1) {
            for (int poll = 0; poll < 30'000 && !FileBelow(Tree.TempDir(), "z.txt"); ++poll)
                usleep(1000);
        }
        if (Events.InArchive() && Events.Begun.back() == redone)
            return ++asksInRedone < GivingUp;
        return true;
    };
    Events.OnBegun = [&](const std::string& archive) {
        if (archive == "b-redone.zip")
            Search_.SetText("beta");
    };
    Run(Tree.Path("one"));
    EXPECT_LT(asksInRedone, GivingUp) << "b-redone.zip was never done: the run had to be stopped";
    EXPECT_EQ(Events.Rows, (Rows{"[" + Tree.Path("one") + "/]", "b-redone.zip", "d.zip", "e.zip", "f.zip"}));
}
