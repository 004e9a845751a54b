// The search run with no window: a recorder stands where the window or the command line would.
#include "archivesearch.h"
#include "archivesearcher.h"
#include "firsthittest.h"
#include "handlelimit.h"
#include "inouterror.h"
#include "namecases.h"
#include "noticecodes.h"
#include "searchrecorder.h"
#include "testtree.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs real searches over zip files built in a test tree and compares the rows that reach the
// recorder. A test builds its archives, sets hooks on Events if it has to step in during a run,
// calls Search, then reads Events for what was told and Search_.Notices() for the kept report.
// Search_ is built from Events and goes on calling it, so Events has to stay declared first:
// members are made in this order and destroyed in reverse.
class ArchiveSearch : public ::testing::Test {
protected:
    // Searches `folder` for `text` in the members that fit `filters`; returns the rows.
    Rows Search(const std::string& folder, const std::string& text, bool subfolders = false,
                const TStringList& filters = {"*.txt"}) {
        // Only the rows are cleared here, and the archive mask is left as the test set it. A test
        // that searches several times and then reads hits, notices or counters has to clear those
        // itself.
        Events.Rows.clear();
        Search_.SetText(text);
        Search_.SetMemberFilters(filters);
        Search_.SetSubfolders(subfolders);
        Search_.Run(folder);
        EXPECT_FALSE(Search_.Running());
        // Checked while Search_ is still alive, so the clean-up must be the work of Run and not of
        // a destructor.
        EXPECT_TRUE(fs::is_empty(Tree.TempDir())) << "the scratch folder must be gone";
        return Events.Rows;
    }
    // The heading row that comes before the first hit of a folder. A folder with no hit gets none.
    std::string Row(const std::string& relative) const { return "[" + Tree.Path(relative) + "/]"; }

    TTestTree Tree;
    TRecorder Events;
    TArchiveSearch Search_{Events};
};

} // namespace

TEST_F(ArchiveSearch, ListsEachHitUnderItsFolder) {
    Tree.MakeZip("data/a.zip", {{"a.txt", "header\ninvoice 42\n"}, {"a.doc", "nothing"}});
    Tree.MakeZip("data/b.zip", {{"b.txt", "no match here\n"}, {"b.doc", "invoice in a member the filter skips"}});
    Tree.MakeFile("data/c.txt", "invoice, but not an archive");
    EXPECT_EQ(Search(Tree.Path("data"), "invoice"), (Rows{Row("data"), "a.zip"}));
    EXPECT_TRUE(Events.Notices.empty());
    EXPECT_TRUE(Search_.Notices().Empty());
}

TEST_F(ArchiveSearch, WalksSubfoldersInPreOrderIgnoringCaseAndOnlyWhenAsked) {
    Tree.MakeZip("data/top.zip", {{"t.txt", "needle"}});
    Tree.MakeZip("data/Beta/b.zip", {{"b.txt", "needle"}});
    Tree.MakeZip("data/alpha/a.zip", {{"a.txt", "needle"}});
    Tree.MakeZip("data/alpha/sub/c.zip", {{"c.txt", "needle"}});
    Tree.MakeZip("data/empty/n.zip", {{"n.txt", "hay"}});
    Tree.MakeZip("data/.hidden/h.zip", {{"h.txt", "needle"}});
    Tree.MakeFolder("data/gamma");
    // In byte order Beta would come first, since 'B' is 66 and 'a' is 97; case is ignored, so
    // alpha leads, and its own subfolder sub is finished before Beta starts. The folders empty and
    // gamma have no hit and so no heading, and .hidden is left out although its archive holds the
    // text.
    EXPECT_EQ(Search(Tree.Path("data"), "NEEDLE", true),
              (Rows{Row("data"), "top.zip", Row("data/alpha"), "a.zip", Row("data/alpha/sub"), "c.zip",
                    Row("data/Beta"), "b.zip"}));
    EXPECT_EQ(Search(Tree.Path("data"), "needle", false), (Rows{Row("data"), "top.zip"}));
}

TEST_F(ArchiveSearch, TheArchiveMasksPiecesFormOneSortedList) {
    struct Case {
        const char* name;
        std::string mask;
        Rows rows;
    };
    for (const char* name : {"b.zip", "A.ZIP", "c.jar", "d.zip.bak"})
        Tree.MakeZip(std::string("data/") + name, {{"m.txt", "needle"}});
    const Case cases[] = {
        {"default", "*.zip", {Row("data"), "A.ZIP", "b.zip"}},
        {"two pieces", "*.jar;*.zip", {Row("data"), "A.ZIP", "b.zip", "c.jar"}},
        {"a name that fits two pieces is searched once", "*.zip;b*", {Row("data"), "A.ZIP", "b.zip"}},
        {"once, at its place in the sorted list",
         "*.jar;*.zip;*",
         {Row("data"), "A.ZIP", "b.zip", "c.jar", "d.zip.bak"}},
        {"blanks are kept", " *.zip", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Search_.SetArchiveMask(c.mask);
        Events.Begun.clear();
        EXPECT_EQ(Search(Tree.Path("data"), "needle"), c.rows);
        // Every archive holds the text: each one searched is listed.
        EXPECT_EQ(Events.Begun.size(), c.rows.empty() ? 0 : c.rows.size() - 1);
    }
}

TEST_F(ArchiveSearch, AHitNamesTheStoredMemberAndItsLine) {
    struct Case {
        const char* name;
        std::string text;
        TMembers members;
        std::string member, line;
    };
    const Case cases[] = {
        {"last line of the second member",
         "needle",
         {{"a/first.txt", "nothing here\n"}, {"b/.second.txt", "one\r\ntwo\r\nthe needle is here"}},
         "b/.second.txt",
         "the needle is here"},
        // Folder by folder in the byte order of their paths, and by name within a folder.
        {"two hits: the top folder before a subfolder",
         "needle",
         {{"a/one.txt", "needle one"}, {"z.txt", "needle z"}},
         "z.txt",
         "needle z"},
        {"two hits in one folder: the first by name",
         "needle",
         {{"m/b.txt", "needle b"}, {"m/a.txt", "needle a"}},
         "m/a.txt",
         "needle a"},
        {"empty search text names the first extracted member", "", {{"only.txt", ""}}, "only.txt", ""},
        // The member is the one that a search of the extracted folders, in the byte order of their
        // paths, finds first, which is not the order of the names.
        {"empty search text: the top folder comes first",
         "",
         {{"z/one.txt", "one"}, {"a/two.txt", ""}, {"top.txt", ""}},
         "top.txt",
         ""},
        {"empty search text: a folder before those inside it",
         "",
         {{"a/c/one.txt", ""}, {"a/two.txt", ""}, {"z/three.txt", ""}},
         "a/two.txt",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Tree.Path("data"));
        Tree.MakeZip("data/a.zip", c.members);
        Events.Hits.clear();
        ASSERT_EQ(Search(Tree.Path("data"), c.text), (Rows{Row("data"), "a.zip"}));
        EXPECT_EQ(Events.Hits[0].Member, c.member);
        EXPECT_EQ(Events.Hits[0].Line, c.line);
        EXPECT_EQ(Events.Hits[0].Folder, Tree.Path("data") + "/");
    }
}

TEST_F(ArchiveSearch, EmptySearchTextFindsEveryArchiveWithAnExtractedMember) {
    Tree.MakeZip("data/a.zip", {{"a.txt", "anything"}});
    Tree.MakeZip("data/b.zip", {{"b.doc", "not extracted"}});
    Tree.MakeZip("data/c.zip", {{"empty.txt", ""}});
    EXPECT_EQ(Search(Tree.Path("data"), ""), (Rows{Row("data"), "a.zip", "c.zip"}));
}

TEST_F(ArchiveSearch, SettingsChangedDuringARunApplyFromTheNextArchive) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "alpha"}});
    Tree.MakeZip("data/b.zip", {{"m.txt", "beta"}, {"m.doc", "alpha"}});
    Tree.MakeZip("data/c.zip", {{"m.txt", "beta"}, {"m.doc", "alpha"}});
    Events.OnBegun = [this](const std::string& archive) {
        if (archive == "b.zip")
            Search_.SetMemberFilters({"*.doc"});
    };
    // The begun event comes before the settings for that archive are taken, so b.zip already runs
    // with *.doc and finds alpha in m.doc; c.zip does the same. a.zip was done with *.txt.
    EXPECT_EQ(Search(Tree.Path("data"), "alpha"), (Rows{Row("data"), "a.zip", "b.zip", "c.zip"}));
    Events.OnBegun = [this](const std::string& archive) {
        if (archive == "b.zip")
            Search_.SetText("BETA");
    };
    EXPECT_EQ(Search(Tree.Path("data"), "alpha"), (Rows{Row("data"), "a.zip", "b.zip", "c.zip"}));
    // A change while b.zip is extracted and searched is first used for c.zip.
    std::string inHand;
    Events.OnBegun = [&](const std::string& archive) { inHand = archive; };
    // GoOn is asked while b.zip is being worked on, after its settings were taken. b.zip therefore
    // still matches beta, and c.zip is searched for gamma and gives no row. The hook has to return
    // true, or the run would stop.
    Events.GoOn = [&] {
        if (inHand == "b.zip")
            Search_.SetText("gamma");
        return true;
    };
    EXPECT_EQ(Search(Tree.Path("data"), "beta"), (Rows{Row("data"), "b.zip"}));
}

// A stop takes no other archive. The archive in hand is finished when its outcome comes soon
// (b.zip, a small one), and dropped only when it is still being searched after that (the long one).
TEST_F(ArchiveSearch, AStopTakesNoOtherArchiveAndDropsOneInHandOnlyWhenItIsStillWorking) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    Tree.MakeZip("data/b.zip", {{"m.txt", std::string(1 << 20, 'x') + "\nneedle\n"}});
    Tree.MakeZip("data/c.zip", {{"m.txt", "needle"}});
    Tree.MakeZip("data/sub/d.zip", {{"m.txt", "needle"}});
    MakeLongZip(Tree.Path("data/sub/e-long.zip"), "m.txt", 2048, "needle\n");
    struct Case {
        const char* name;
        std::function<bool(const TRecorder&)> goOn;
        Rows rows;
        int dropped;
    };
    const Case cases[] = {
        {"after a", [](const TRecorder& r) { return r.Done < 1; }, {Row("data"), "a.zip"}, 0},
        {"inside b, which is done soon",
         [](const TRecorder& r) { return r.Begun.size() < 2; },
         {Row("data"), "a.zip", "b.zip"},
         0},
        {"before the subfolder",
         [](const TRecorder& r) { return r.FoldersDone < 1; },
         {Row("data"), "a.zip", "b.zip", "c.zip"},
         0},
        {"inside the long archive",
         [](const TRecorder& r) { return r.Begun.size() < 5; },
         {Row("data"), "a.zip", "b.zip", "c.zip", Row("data/sub"), "d.zip"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Events.Begun.clear();
        Events.Done = Events.Dropped = Events.FoldersDone = 0;
        Events.GoOn = [&] { return c.goOn(Events); };
        EXPECT_EQ(Search(Tree.Path("data"), "needle", true), c.rows);
        EXPECT_EQ(Events.Dropped, c.dropped);
    }
}

// Root can enter any folder, so the folder is made unusable between the listing and the entering.
TEST_F(ArchiveSearch, AFolderThatCannotBeEnteredIsANoticeAndTheWalkGoesOn) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> spoil;
    };
    const Case cases[] = {
        {"removed", [](const std::string& folder) { fs::remove_all(folder); }},
        {"replaced by a file",
         [](const std::string& folder) {
             fs::remove_all(folder);
             std::ofstream(folder) << "now a file";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("data-") + c.name;
        const std::string data = Tree.MakeFolder(name);
        Tree.MakeZip(name + "/a.zip", {{"m.txt", "needle"}});
        Tree.MakeZip(name + "/b_gone/b.zip", {{"m.txt", "needle"}});
        Tree.MakeZip(name + "/c_after/c.zip", {{"m.txt", "needle"}});
        // By the time a.zip is begun the folder data has been listed, so b_gone is known to the
        // walk but not yet entered. c_after sorts behind it and shows that the walk goes on.
        Events.OnBegun = [&](const std::string& archive) {
            if (archive == "a.zip")
                c.spoil(data + "/b_gone");
        };
        EXPECT_EQ(Search(data, "needle", true), (Rows{"[" + data + "/]", "a.zip", "[" + data + "/c_after/]", "c.zip"}));
        ASSERT_EQ(Search_.Notices().Count(), 1u);
        // Only the two ends are compared, because the error in between differs by case. rfind with
        // position 0 can only match at the start, so it is a starts-with test.
        EXPECT_EQ(Search_.Notices().Text().rfind("Error ", 0), 0u) << Search_.Notices().Text();
        EXPECT_TRUE(Search_.Notices().Text().ends_with(" in folder " + data + "/b_gone")) << Search_.Notices().Text();
    }
}

TEST_F(ArchiveSearch, AStartFolderThatCannotBeListedIsTold) {
    Tree.MakeFile("file.zip", "a file, not a folder");
    for (const std::string& start : {Tree.Path("missing"), Tree.Path("file.zip")}) {
        SCOPED_TRACE(start);
        Events.Notices.clear();
        // False means that the start folder itself could not be listed, not that nothing was
        // found: the empty folder below gives true.
        EXPECT_FALSE(Search_.Run(start));
        ASSERT_EQ(Events.Notices.size(), 1u);
        EXPECT_EQ(Events.Notices[0].Path, start);
    }
    Tree.MakeFolder("empty");
    EXPECT_TRUE(Search_.Run(Tree.Path("empty")));
}

TEST_F(ArchiveSearch, SubfoldersChangingDuringTheRunAreNeverSearchedTwice) {
    const std::string data = Tree.Path("data");
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    Tree.MakeZip("data/b_removed/b.zip", {{"m.txt", "needle"}});
    Tree.MakeZip("data/c_kept/c.zip", {{"m.txt", "needle"}});
    Events.OnBegun = [&](const std::string& archive) {
        if (archive != "a.zip")
            return;
        // The subfolders of data were noted before a.zip was begun. So b_removed is still tried
        // and gives the notice, b_added is not seen, and d_added is found because c_kept is read
        // later.
        fs::remove_all(data + "/b_removed");
        Tree.MakeZip("data/b_added/added.zip", {{"m.txt", "needle"}});
        Tree.MakeZip("data/c_kept/d_added/added.zip", {{"m.txt", "needle"}});
    };
    // A folder added after its parent was read is not taken; one added below a folder not yet
    // read is, once.
    EXPECT_EQ(Search(data, "needle", true),
              (Rows{Row("data"), "a.zip", Row("data/c_kept"), "c.zip", Row("data/c_kept/d_added"), "added.zip"}));
    ASSERT_EQ(Events.Notices.size(), 1u);
    EXPECT_EQ(Events.Notices[0].Path, data + "/b_removed");
}

TEST_F(ArchiveSearch, LinksToFoldersAreNotFollowed) {
    Tree.MakeZip("data/alpha/a.zip", {{"m.txt", "needle"}});
    // loop leads back to data, so following it would go round in circles; zeta would list the hit
    // of alpha a second time.
    fs::create_directory_symlink(Tree.Path("data"), Tree.Path("data/loop"));
    fs::create_directory_symlink(Tree.Path("data/alpha"), Tree.Path("data/zeta"));
    // Sorting before the folder it leads to, a followed link would list the hit under its own path.
    fs::create_directory_symlink(Tree.Path("data/alpha"), Tree.Path("data/aardvark"));
    EXPECT_EQ(Search(Tree.Path("data"), "needle", true), (Rows{Row("data/alpha"), "a.zip"}));
}

TEST_F(ArchiveSearch, ArchivesArePlainFilesOrLinksToThemAndNoOtherEntryThatFitsTheMask) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    fs::create_symlink(Tree.Path("data/a.zip"), Tree.Path("data/b_link.zip"));
    fs::create_symlink(Tree.Path("data/nowhere"), Tree.Path("data/c_dangling.zip"));
    // Opening a FIFO taken for an archive would wait for a writer for ever.
    ASSERT_EQ(mkfifo(Tree.Path("data/d_pipe.zip").c_str(), 0600), 0);
    // A folder whose name fits the mask is walked as a folder and not opened as an archive; the
    // link to it is neither walked nor opened. Such entries are passed over with no notice.
    Tree.MakeZip("data/e_folder.zip/f.zip", {{"m.txt", "needle"}});
    fs::create_directory_symlink(Tree.Path("data/e_folder.zip"), Tree.Path("data/g_folderlink.zip"));
    Tree.MakeZip("data/.h.zip", {{"m.txt", "needle"}});
    EXPECT_EQ(Search(Tree.Path("data"), "needle", true),
              (Rows{Row("data"), "a.zip", "b_link.zip", Row("data/e_folder.zip"), "f.zip"}));
    EXPECT_TRUE(Search_.Notices().Empty()) << Search_.Notices().Text();
}

// Deeper than the walk keeps folders open: on the way back up, the folders whose handles were given
// up open their other subfolders by path, and every one is still searched once, in pre-order.
TEST_F(ArchiveSearch, ADeepTreeIsWalkedInFullInPreOrder) {
    constexpr int depth = 80;
    std::vector<std::string> levels{"data"};
    for (int level = 1; level < depth; ++level)
        levels.push_back(levels.back() + "/l" + std::to_string(100 + level));
    for (const std::string& level : levels)
        Tree.MakeZip(level + "/z/a.zip", {{"m.txt", "needle"}});
    // At each level the l folder sorts before z, so the walk goes down to the bottom first and
    // takes each z on the way back up. The expected rows are therefore the levels in reverse,
    // deepest first.
    Rows expected;
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        expected.push_back(Row(*level + "/z"));
        expected.push_back("a.zip");
    }
    EXPECT_EQ(Search(Tree.Path("data"), "needle", true), expected);
    EXPECT_TRUE(Search_.Notices().Empty()) << Search_.Notices().Text();
}

TEST_F(ArchiveSearch, RunningOutOfFileHandlesEndsTheRunAndTheNextRunCleansUp) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    Tree.MakeZip("data/b.zip", {{"m.txt", "needle"}});
    Tree.MakeZip("data/sub/c.zip", {{"m.txt", "needle"}});
    std::optional<TNoFreeFileHandles> noneFree;
    Events.OnBegun = [&](const std::string& archive) {
        if (archive == "a.zip")
            noneFree.emplace();
    };
    Search_.SetText("needle");
    Search_.SetMemberFilters({"*.txt"});
    Search_.SetSubfolders(true);
    EXPECT_THROW(Search_.Run(Tree.Path("data")), std::exception);
    noneFree.reset();
    // a.zip may have been searched before the handles ran out; the subfolder cannot be entered.
    EXPECT_TRUE(Events.Rows.empty() || Events.Rows == (Rows{Row("data"), "a.zip"}));
    EXPECT_FALSE(Search_.Running());

    Events.OnBegun = nullptr;
    EXPECT_EQ(Search(Tree.Path("data"), "needle", true),
              (Rows{Row("data"), "a.zip", "b.zip", Row("data/sub"), "c.zip"}));
}

// A member that cannot be written for want of file handles is no notice among others: the run
// would report a list with a hit missing as complete, so it ends instead. Two handles free let the
// extraction open its folder and the member's subfolder, but not the member's file; the finder
// still lists the folders afterwards. Without a text the member's file is the hit, so it must be
// written (a member whose bytes hold a text is a hit in memory).
TEST_F(ArchiveSearch, AMemberNotWrittenForWantOfFileHandlesEndsTheRun) {
    const std::string archive = Tree.MakeZip("data/a.zip", {{"d/m.txt", "needle"}});
    const std::unique_ptr<TScratchFolder> scratch = MakeScratchFolder();
    TFirstHitTest test([] { return false; });
    std::vector<int> codes;
    TArchiveSearcher searcher(
        *scratch, test, [] { return false; },
        [&codes](int code, const std::string&, const std::string&) { codes.push_back(code); });
    TSearchSettings settings;
    settings.Text = "";
    settings.MemberFilters = {"*.txt"};
    ASSERT_EQ(searcher.Search(archive, settings), TLevelOutcome::Hit);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit twoFree = old;
    twoFree.rlim_cur = static_cast<rlim_t>(lowestFree + 2);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &twoFree), 0);
    try {
        searcher.Search(archive, settings);
        ADD_FAILURE() << "the search went on";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode(), EInOutError::CodeFromErrno(EMFILE, TPathKind::File));
        EXPECT_EQ(error.Path(), archive);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "ended by something else: " << error.what();
    }
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(codes.empty()) << "told as the end of the run, not as a notice";
}

// Each lane holds files open: a low limit on open files gives fewer lanes, never none.
TEST_F(ArchiveSearch, TheLanesAreAsManyAsTheOpenFilesAllow) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    const unsigned usual = SearchLaneCount();
    for (const rlim_t soft : {rlim_t{16}, rlim_t{64 + 2 * 64}, rlim_t{4096}}) {
        SCOPED_TRACE(soft);
        rlimit lowered = old;
        lowered.rlim_cur = std::min(soft, old.rlim_max);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        const unsigned lanes = SearchLaneCount();
        setrlimit(RLIMIT_NOFILE, &old);
        EXPECT_GE(lanes, 1u);
        EXPECT_LE(lanes, usual);
        if (lowered.rlim_cur <= 128) {
            EXPECT_EQ(lanes, 1u);
        } else if (lowered.rlim_cur == 64 + 2 * 64) {
            EXPECT_EQ(lanes, std::min(usual, 2u));
        }
    }
}

TEST_F(ArchiveSearch, UnreadableArchivesAreNoticesAndTheRunGoesOn) {
    for (int i = 0; i < 40; ++i)
        Tree.MakeFile("data/junk" + std::to_string(100 + i) + ".zip", "not an archive");
    Tree.MakeZip("data/zz_good.zip", {{"m.txt", "needle"}});
    EXPECT_EQ(Search(Tree.Path("data"), "needle"), (Rows{Row("data"), "zz_good.zip"}));
    ASSERT_EQ(Events.Notices.size(), 40u) << "each is told as it happens";
    EXPECT_EQ(Events.Notices[0].Path, Tree.Path("data/junk100.zip"));
    const std::string text = Search_.Notices().Text();
    EXPECT_EQ(text.rfind("Error ", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(" in file " + Tree.Path("data/junk139.zip"))) << "every line is kept";

    // A report with room for three lines: junk100 to junk102 are kept and the other 37 of the 40
    // only counted, while the search's own report above goes on to junk139.
    TRunReport shortReport(3);
    for (const TSearchNotice& notice : Events.Notices)
        shortReport.Add(notice);
    EXPECT_TRUE(shortReport.Text().ends_with("junk102.zip\n... and 37 more")) << shortReport.Text();
}

TEST_F(ArchiveSearch, NoArchiveSeesTheFilesOfTheOneBefore) {
    // Each archive writes, under other names, into the folders where the one before had its hit.
    Tree.MakeZip("data/a.zip", {{"top.txt", "needle"}, {"x/y/deep.txt", "hay"}});
    // If top.txt of a.zip were still there, its needle would make b.zip a hit.
    Tree.MakeZip("data/b.zip", {{"b-top.txt", "hay"}, {"x/y/deep.txt", "hay"}});
    // A refused member: what this extraction left is then cleared by walking the tree.
    Tree.MakeZip("data/c.zip", {{"x/y/z/hit.txt", "needle"}, {"../escape.txt", "hay"}, {"x/y/deep.txt", "hay"}});
    // Here a leftover x/y/z/hit.txt would count as a hit of d.zip. In the same way f.zip below
    // would take over deep.txt from e.zip.
    Tree.MakeZip("data/d.zip", {{"x/y/z/other.txt", "hay"}, {"top.txt", "hay"}});
    Tree.MakeZip("data/e.zip", {{"top.txt", "hay"}, {"x/y/z/deep.txt", "hay\nneedle"}});
    Tree.MakeZip("data/f.zip", {{"x/y/z/last.txt", "hay"}});
    // c.zip is listed although a member was refused: the hit in hit.txt stands, and the refusal is
    // a notice beside it.
    EXPECT_EQ(Search(Tree.Path("data"), "needle"), (Rows{Row("data"), "a.zip", "c.zip", "e.zip"}));
    ASSERT_EQ(Events.Notices.size(), 1u);
    EXPECT_EQ(Events.Notices[0].Path, Tree.Path("data/c.zip"));
}

TEST_F(ArchiveSearch, LeftoversOfACrashedRunNeverMakeAHitAndAreRemoved) {
    // The name has the form the search gives its own scratch folders, GLTemp and six more
    // characters, so the run takes it for a leftover. That it is removed is checked in Search.
    Tree.MakeFile("temp/GLTempCrash1/left-over.txt", "needle");
    Tree.MakeFile("temp/GLTempCrash1/old/deeper.txt", "needle");
    Tree.MakeZip("data/a.zip", {{"m.txt", "hay"}});
    EXPECT_TRUE(Search(Tree.Path("data"), "needle").empty());
}

TEST_F(ArchiveSearch, ATemporaryFolderWithASemicolonInItsPathWorks) {
    const std::string temp = Tree.MakeFolder("temp/a;b");
    setenv("TMPDIR", temp.c_str(), 1);
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    // Has no hit of its own: it would be listed only if the search read stray.txt in temp/a, the
    // part of the path before the semicolon.
    Tree.MakeZip("data/b.zip", {{"m.txt", "hay"}});
    Tree.MakeFile("temp/a/stray.txt", "needle"); // what a split path would reach
    EXPECT_EQ(Search(Tree.Path("data"), "needle"), (Rows{Row("data"), "a.zip"}));
    EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(ArchiveSearch, WithoutAScratchFolderNothingIsSearched) {
    struct Case {
        const char* name;
        std::string tmpdir, message;
    };
    const Case cases[] = {
        {"a temporary folder that does not exist", Tree.Path("no-such-folder"),
         "Cannot Create Directory {" + Tree.Path("no-such-folder") + "/GLTempXXXXXX}"},
        {"a temporary folder path too long to use", "/" + std::string(PATH_MAX, 'x'), "Cannot Get Temp Directory"},
        // Nobody, root included, can make a folder in /proc.
        {"cannot make one", "/proc", "Cannot Create Directory {/proc/GLTempXXXXXX}"},
    };
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("TMPDIR", c.tmpdir.c_str(), 1);
        try {
            Search_.Run(Tree.Path("data"));
            ADD_FAILURE() << "no error";
        } catch (const EScratchFolder& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        EXPECT_TRUE(Events.Begun.empty());
    }
}

TEST_F(ArchiveSearch, AScratchFolderSwappedForALinkEndsTheRunAndTouchesNothingOutside) {
    Tree.MakeFile("victim/secret.txt", "needle");
    Tree.MakeFile("victim/sub/secret.txt", "needle");
    Tree.MakeZip("data/a.zip", {{"m.txt", "hay"}});
    Tree.MakeZip("data/b.zip", {{"m.txt", "hay"}});
    Events.OnBegun = [this](const std::string& archive) {
        if (archive != "a.zip")
            return;
        // ScratchPath gives the folder of the run in progress, so it is read within the hook. The
        // folder is moved away and its path now leads to victim, whose files hold the text:
        // searching by path would list a hit, and clearing by path would delete them.
        const std::string made = Search_.ScratchPath();
        fs::rename(made, Tree.Path("renamed"));
        fs::create_directory_symlink(Tree.Path("victim"), made);
    };
    Search_.SetText("needle");
    EXPECT_THROW(Search_.Run(Tree.Path("data")), EScratchFolderMoved);
    EXPECT_TRUE(Events.Rows.empty()) << "nothing outside is searched";
    EXPECT_EQ(Events.Begun.size(), 1u);
    EXPECT_TRUE(fs::exists(Tree.Path("victim/secret.txt")));
    EXPECT_TRUE(fs::exists(Tree.Path("victim/sub/secret.txt")));
    EXPECT_TRUE(fs::is_empty(Tree.Path("renamed"))) << "the folder made is emptied wherever it went";
}

// A small scratch folder: members tested in memory need no room in it, and a member that must be
// written but does not fit is told as the scratch folder being full, which leaves the run untested
// rather than ending it with nothing found.
TEST_F(ArchiveSearch, ASmallScratchFolderTestsInMemoryAndSaysWhenItIsFull) {
    // 20 MiB, of which half is kept free: 10 MiB of room.
    const std::string small = Tree.TempDir() + "/small";
    fs::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=20m,mode=0700") != 0)
        GTEST_SKIP() << "no permission to mount here";
    setenv("TMPDIR", small.c_str(), 1);
    TMembers hay;
    for (int i = 0; i < 30; ++i)
        hay.emplace("hay" + std::to_string(i) + ".txt", std::string(1u << 20, 'h'));
    hay.emplace("z.txt", "the needle");
    Tree.MakeZip("data/a.zip", hay);
    Tree.MakeZip("data/b.zip", {{"huge.txt", std::string(15u << 20, '\n') + "needle\n"}});
    Tree.MakeZip("data/c.zip", {{"small.txt", "22 bytes with a needle"}});
    Events.Rows.clear();
    Search_.SetText("needle");
    Search_.SetMemberFilters({"*.txt"});
    Search_.Run(Tree.Path("data"));
    EXPECT_EQ(Events.Rows, (Rows{Row("data"), "a.zip", "c.zip"}));
    ASSERT_EQ(Events.Notices.size(), 1u) << Search_.Notices().Text();
    EXPECT_EQ(Events.Notices[0].Code, NcScratchFull);
    EXPECT_EQ(Events.Notices[0].Path, Tree.Path("data/b.zip"));
    EXPECT_TRUE(Search_.SomeUntested());

    Tree.MakeZip("data/b.zip", {{"huge.txt", "no longer huge"}});
    Search_.Run(Tree.Path("data"));
    EXPECT_FALSE(Search_.SomeUntested()) << Search_.Notices().Text();
    EXPECT_TRUE(fs::is_empty(small)) << "the scratch folder must be gone";
    setenv("TMPDIR", Tree.TempDir().c_str(), 1);
    umount(small.c_str());
}

// Archives searched at once share the room of the scratch folder's file system: together they
// never write more than it has, yet each may write what it could alone, so the answers are those
// of one archive after another.
TEST_F(ArchiveSearch, ArchivesSearchedAtOnceShareTheRoomAndEachWritesWhatItCouldAlone) {
    // The room is what the file system has free less its reserve, half of so small a file system:
    // about 36 MiB here.
    const std::string small = Tree.TempDir() + "/small";
    fs::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=72m,mode=0700") != 0)
        GTEST_SKIP() << "no permission to mount here";
    setenv("TMPDIR", small.c_str(), 1);
    // Each writes 20 MiB: alone it fits, two at once do not.
    const std::string first = Tree.MakeZip("data/a100.zip", {{"big.txt", std::string(20u << 20, '\n') + "needle\n"}});
    Rows expected{Row("data"), "a100.zip"};
    for (int i = 101; i < 108; ++i) {
        const std::string name = "a" + std::to_string(i) + ".zip";
        fs::copy_file(first, Tree.Path("data/" + name));
        expected.push_back(name);
    }
    Tree.MakeZip("data/b.zip", {{"huge.txt", std::string(50u << 20, '\n') + "needle\n"}});
    Tree.MakeZip("data/c.zip", {{"small.txt", "needle"}});
    expected.push_back("c.zip");
    Events.Rows.clear();
    Search_.SetText("needle");
    Search_.SetMemberFilters({"*.txt"});
    Search_.Run(Tree.Path("data"));
    EXPECT_EQ(Events.Rows, expected);
    ASSERT_EQ(Events.Notices.size(), 1u) << Search_.Notices().Text();
    EXPECT_EQ(Events.Notices[0].Path, Tree.Path("data/b.zip"));
    EXPECT_EQ(Events.Notices[0].Code, NcScratchFull);
    EXPECT_TRUE(fs::is_empty(small)) << "the scratch folder must be gone";
    setenv("TMPDIR", Tree.TempDir().c_str(), 1);
    umount(small.c_str());
}

// Every row of the names table through a run: the archive mask over an archive's name on disk, and
// the member filters over its members' names, bare and in a folder.
TEST_F(ArchiveSearch, TheArchiveMaskAndTheMemberFiltersFitNamesComposedAndFoldedWhenUtf8) {
    int row = 0;
    for (const TNameCase& c : NameCases()) {
        SCOPED_TRACE(c.Row);
        const std::string folder = "names/" + std::to_string(row++);
        Tree.MakeZip(folder + "/archive/" + c.Name, {{"m.txt", "needle"}});
        Search_.SetArchiveMask(c.Pattern);
        const Rows archiveRows = c.Fits ? Rows{Row(folder + "/archive"), c.Name} : Rows{};
        EXPECT_EQ(Search(Tree.Path(folder + "/archive"), "needle"), archiveRows);

        Tree.MakeZip(folder + "/members/bare.zip", {{c.Name, "needle"}});
        Tree.MakeZip(folder + "/members/inner.zip", {{"docs/" + c.Name, "needle"}});
        Search_.SetArchiveMask("*.zip");
        const Rows memberRows = c.Fits ? Rows{Row(folder + "/members"), "bare.zip", "inner.zip"} : Rows{};
        EXPECT_EQ(Search(Tree.Path(folder + "/members"), "needle", false, {c.Pattern}), memberRows);
    }
}
