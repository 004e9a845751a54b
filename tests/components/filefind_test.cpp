/*
 * Runs TFileFind on a small real tree and compares the paths it finds. Each test sets start
 * folders, patterns, file types or a search text on the shared FFind, calls Execute and reads
 * FoundFiles, FirstHit or Aborted. Settings stay in force from one Execute to the next while the
 * results start afresh, so many tests change a single setting and run again. The last test checks
 * name patterns alone, with a finder and a folder of its own for each row.
 */
#include "filefind.h"

#include "filebytes.h"
#include "inouterror.h"
#include "namecases.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used where a folder's entries may come in any order; tests that compare FoundFiles directly are
// about the order or expect at most one file in each folder.
TStringList Sorted(TStringList list) {
    std::sort(list.begin(), list.end());
    return list;
}

// root/
//   a.txt "the needle"   b.txt "nothing"   empty.txt ""   note.dat "needle"   semi;colon.txt "needle"
//   .hidden.txt "needle"   .hiddendir/e.txt "needle"   dangling.txt -> nowhere
//   sub/c.txt "needle"   sub/deeper/d.TXT "needle"   link -> sub (never entered)
class FileFindTest : public ::testing::Test {
protected:
    // Each entry is there for a rule: hidden names, a link that leads nowhere, a link to a folder
    // that would give its files a second time, a semicolon inside a name, and an extension in
    // capitals.
    void SetUp() override {
        WriteBytes(FDir / "a.txt", "the needle");
        WriteBytes(FDir / "b.txt", "nothing");
        WriteBytes(FDir / "empty.txt", "");
        WriteBytes(FDir / "note.dat", "needle");
        WriteBytes(FDir / "semi;colon.txt", "needle");
        WriteBytes(FDir / ".hidden.txt", "needle");
        WriteBytes(FDir / ".hiddendir/e.txt", "needle");
        WriteBytes(FDir / "sub/c.txt", "needle");
        WriteBytes(FDir / "sub/deeper/d.TXT", "needle");
        ASSERT_EQ(symlink((FDir / "nowhere").c_str(), (FDir / "dangling.txt").c_str()), 0);
        ASSERT_EQ(symlink((FDir / "sub").c_str(), (FDir / "link").c_str()), 0);
        FFind.SetStartDir(FDir.Path());
    }

    // Found files are reported with the start folder in front, so expected names need the full
    // path too.
    std::string P(const char* name) const { return FDir / name; }

    TTempFolder FDir;
    TFileFind FFind;
};

// Recursion is on by default. d.TXT is found because patterns ignore case, dangling.txt is left
// out because it counts as a system entry, and nothing below link appears.
TEST_F(FileFindTest, FindsNamesBelowTheStartFolderSkippingHiddenSystemAndLinkedFolders) {
    FFind.SetFilePattern("*.txt");
    FFind.Execute();
    EXPECT_EQ(Sorted(FFind.FoundFiles()), Sorted({P("a.txt"), P("b.txt"), P("empty.txt"), P("semi;colon.txt"),
                                                  P("sub/c.txt"), P("sub/deeper/d.TXT")}));

    FFind.SetRecursive(false);
    FFind.Execute();
    EXPECT_EQ(Sorted(FFind.FoundFiles()), Sorted({P("a.txt"), P("b.txt"), P("empty.txt"), P("semi;colon.txt")}));
}

// The text is compared without case unless told otherwise. With case it finds nothing, since the
// files hold "needle" in small letters only; the name pattern is not the reason.
TEST_F(FileFindTest, MatchKeepsFilesHoldingTheTextAndPathsWithSemicolonsReachIt) {
    FFind.SetFilePattern("*.txt");
    FFind.SetMatchEnabled(true);
    FFind.SetMatchString("NEEDLE");
    FFind.Execute();
    EXPECT_EQ(Sorted(FFind.FoundFiles()),
              Sorted({P("a.txt"), P("semi;colon.txt"), P("sub/c.txt"), P("sub/deeper/d.TXT")}));

    FFind.SetMatchCaseSensitive(true);
    FFind.Execute();
    EXPECT_TRUE(FFind.FoundFiles().empty());
}

TEST_F(FileFindTest, WithoutMatchStringFilesAreFoundUnopened) {
    // Reading this file from its start fails, so finding it without an error shows that its
    // content was not read. That must hold both with an empty search text and with matching
    // switched off.
    ASSERT_EQ(symlink("/proc/self/mem", (FDir / "mem.txt").c_str()), 0);
    FFind.SetFilePattern("mem.txt");
    FFind.SetMatchEnabled(true);
    FFind.Execute();
    EXPECT_EQ(FFind.FoundFiles(), TStringList{P("mem.txt")});

    FFind.SetMatchEnabled(false);
    FFind.SetMatchString("needle");
    FFind.Execute();
    EXPECT_EQ(FFind.FoundFiles(), TStringList{P("mem.txt")});
}

// The three patterns give note.dat, then a.txt, then a.txt again among four files, six results in
// all. Nothing removes the duplicate.
TEST_F(FileFindTest, PatternsAreWalkedInOrderAndAFileFittingTwoIsFoundTwice) {
    FFind.SetFilePattern("*.dat;a.*;*.t*");
    FFind.SetRecursive(false);
    FFind.Execute();
    const TStringList& found = FFind.FoundFiles();
    // Guards the indexing below and the range that starts at the third result.
    ASSERT_GE(found.size(), 3u);
    EXPECT_EQ(found[0], P("note.dat"));
    EXPECT_EQ(found[1], P("a.txt"));
    EXPECT_EQ(std::count(found.begin(), found.end(), P("a.txt")), 2);
    EXPECT_EQ(Sorted({found.begin() + 2, found.end()}),
              Sorted({P("a.txt"), P("b.txt"), P("empty.txt"), P("semi;colon.txt")}));
}

// The added types bring in .hidden.txt and dangling.txt. The file inside .hiddendir stays out,
// because the type applies to the entries listed and not to the folders entered.
TEST_F(FileFindTest, FileTypeAddsHiddenAndSystemEntriesButNeverEntersHiddenFolders) {
    FFind.SetFilePattern("*.txt");
    FFind.SetFileType({ftNormal, ftHidden, ftSystem});
    FFind.Execute();
    EXPECT_EQ(Sorted(FFind.FoundFiles()),
              Sorted({P("a.txt"), P("b.txt"), P("empty.txt"), P("semi;colon.txt"), P(".hidden.txt"), P("dangling.txt"),
                      P("sub/c.txt"), P("sub/deeper/d.TXT")}));
}

// The type adds folders to the ordinary files instead of selecting folders alone. The link to a
// folder is listed as one, while hidden entries and the dangling link are still left out.
TEST_F(FileFindTest, DirectoryTypeReturnsFoldersWithDotAndDotDot) {
    FFind.SetFilePattern("*");
    FFind.SetFileType({ftDirectory});
    FFind.SetRecursive(false);
    FFind.Execute();
    EXPECT_EQ(Sorted(FFind.FoundFiles()), Sorted({P("."), P(".."), P("a.txt"), P("b.txt"), P("empty.txt"),
                                                  P("note.dat"), P("semi;colon.txt"), P("sub"), P("link")}));
}

// Closing slashes and empty pieces are dropped, but "/" alone stays, since trimming it would leave
// no folder.
TEST_F(FileFindTest, StartFoldersAreTrimmedAndSearchedInOrder) {
    FFind.SetStartDir(P("sub/deeper") + "/;;" + FDir.Path() + "/");
    EXPECT_EQ(FFind.StartDir(), P("sub/deeper") + ";" + FDir.Path());
    FFind.SetStartDir("/;/tmp/");
    EXPECT_EQ(FFind.StartDir(), "/;/tmp");

    // The second start folder contains the first, so d.TXT is reached from both and is listed
    // twice.
    FFind.SetStartDir(P("sub/deeper") + "/;" + FDir.Path() + "/");
    FFind.SetFilePattern("d.txt");
    FFind.Execute();
    EXPECT_EQ(FFind.FoundFiles(), (TStringList{P("sub/deeper/d.TXT"), P("sub/deeper/d.TXT")}));
}

// A missing folder and a file in a folder's place give the same error. The good start folder comes
// first, which allows the check that its six files survive the exception.
TEST_F(FileFindTest, StartFolderThatCannotBeListedRaisesChDirWithTheIoMessage) {
    FFind.SetFilePattern("*.txt");
    for (const std::string& dir : {P("missing"), P("a.txt")}) {
        SCOPED_TRACE(dir);
        FFind.SetStartDir(FDir.Path() + ";" + dir);
        try {
            FFind.Execute();
            ADD_FAILURE() << "no error";
        } catch (const EFileFindChDir& error) {
            EXPECT_STREQ(error.what(), "Invalid filename");
        }
        EXPECT_EQ(FFind.FoundFiles().size(), 6u) << "what the first start folder gave is kept";
    }
}

// The link takes the place of a file written first, so that the folder "bad" exists to hold it.
// With a search text the file has to be read, and the failure ends the run with EInOutError, not
// with the error for start folders.
TEST_F(FileFindTest, UnreadableFilePassesItsIoErrorOutAndKeepsWhatWasFound) {
    WriteBytes(FDir / "bad/x.txt", "");
    ASSERT_EQ(unlink((FDir / "bad/x.txt").c_str()), 0);
    ASSERT_EQ(symlink("/proc/self/mem", (FDir / "bad/x.txt").c_str()), 0);
    FFind.SetStartDir(P("sub") + ";" + P("bad"));
    FFind.SetFilePattern("*.txt");
    FFind.SetMatchEnabled(true);
    FFind.SetMatchString("needle");
    EXPECT_THROW(FFind.Execute(), EInOutError);
    EXPECT_EQ(Sorted(FFind.FoundFiles()), Sorted({P("sub/c.txt"), P("sub/deeper/d.TXT")}));
}

TEST_F(FileFindTest, TreeHoldingOnlyAnEmptyFileFindsNothingWhenMatching) {
    // The folder does not exist yet at this point, which works because it is looked at only when
    // Execute runs.
    FFind.SetStartDir(P("only"));
    WriteBytes(FDir / "only/empty.txt", "");
    FFind.SetFilePattern("*.*");
    FFind.SetMatchEnabled(true);
    FFind.SetMatchString("");
    FFind.Execute();
    EXPECT_EQ(FFind.FoundFiles(), TStringList{P("only/empty.txt")}) << "empty search text: not opened";
    FFind.SetMatchString("x");
    FFind.Execute();
    EXPECT_TRUE(FFind.FoundFiles().empty());
}

// The long line has 307,200 characters before the match and 1,000 after it. The expected piece is
// 200 characters: 100 before the match, 6 of the match and 94 after it, with both cut flags set. A
// short line comes whole, without its CR LF.
TEST_F(FileFindTest, FirstHitNamesTheFirstFoundFileAndItsMatchingLine) {
    const std::string longLine = std::string(300 * 1024, '-') + "needle" + std::string(1000, '+');
    WriteBytes(FDir / "one/a.txt", "nothing\r\nthe\tneedle line\r\n");
    WriteBytes(FDir / "long/a.txt", longLine);
    const struct {
        const char* name;
        const char* dir;
        bool matchEnabled;
        const char* matchString;
        TFileFind::TFirstHit expected;
    } cases[] = {
        {"line of a match", "one", true, "NEEDLE", {"one/a.txt", "the\tneedle line", false, false}},
        {"line longer than the read window, cut around the match",
         "long",
         true,
         "needle",
         {"long/a.txt", std::string(100, '-') + "needle" + std::string(94, '+'), true, true}},
        {"no search text: file alone", "one", true, "", {"one/a.txt", "", false, false}},
        {"matching off: file alone", "one", false, "needle", {"one/a.txt", "", false, false}},
        {"nothing found", "one", true, "absent", {"", "", false, false}},
    };
    FFind.SetFilePattern("*.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FFind.SetStartDir(P(c.dir));
        FFind.SetMatchEnabled(c.matchEnabled);
        FFind.SetMatchString(c.matchString);
        FFind.Execute();
        const TFileFind::TFirstHit& hit = FFind.FirstHit();
        // An expected empty name is compared as it is, because P would turn it into the path of
        // the test folder. The last row follows rows with hits, so it also shows that Execute
        // clears the earlier one.
        EXPECT_EQ(hit.File, c.expected.File.empty() ? "" : P(c.expected.File.c_str()));
        EXPECT_EQ(FFind.FoundFiles().empty(), c.expected.File.empty());
        EXPECT_EQ(hit.Line, c.expected.Line);
        EXPECT_EQ(hit.CutBefore, c.expected.CutBefore);
        EXPECT_EQ(hit.CutAfter, c.expected.CutAfter);
    }
}

// More start folders and another pattern remain after the first hit, so a single result shows that
// all the loops end and not just the innermost.
TEST_F(FileFindTest, StopAtFirstHitEndsTheWholeRunAfterOneFile) {
    FFind.SetStartDir(P("sub") + ";" + FDir.Path());
    FFind.SetFilePattern("*.txt;*.dat");
    FFind.SetMatchEnabled(true);
    FFind.SetMatchString("needle");
    EXPECT_FALSE(FFind.StopAtFirstHit());
    FFind.Execute();
    // A copy, because the next Execute replaces the list.
    const TStringList all = FFind.FoundFiles();
    ASSERT_GT(all.size(), 1u);

    FFind.SetStopAtFirstHit(true);
    FFind.Execute();
    EXPECT_EQ(FFind.FoundFiles(), TStringList{all.front()});
    EXPECT_EQ(FFind.FirstHit().File, all.front());
    // Stopping at a hit is a normal end; Aborted is for a stop that the progress hook asked for.
    EXPECT_FALSE(FFind.Aborted());

    FFind.SetMatchString("absent");
    FFind.Execute();
    EXPECT_TRUE(FFind.FoundFiles().empty());
}

// The hook returns true to stop. The count is raised before the comparison, so it starts at 1 and
// a stopAt of 0 never matches.
TEST_F(FileFindTest, ProgressHookStopsBetweenFilesAndInsideALongFile) {
    WriteBytes(FDir / "big/a.txt", std::string(3 * TLineBlockReader::kDefaultWindow, 'x'));
    FFind.SetFilePattern("*.txt");
    FFind.SetMatchEnabled(true);
    FFind.SetMatchString("needle");
    int calls = 0;
    int stopAt = 0; // never
    FFind.OnProgress = [&] { return ++calls == stopAt; };

    FFind.Execute();
    const std::size_t all = FFind.FoundFiles().size();
    EXPECT_FALSE(FFind.Aborted());
    const int callsInAWholeRun = calls;

    // An empty dir means the test folder itself. Below "big" there is a single file, so the third
    // call can only come from within it.
    const struct {
        const char* name;
        const char* dir;
        int stopAt;
    } cases[] = {{"before the first file", "", 1}, {"after some files", "", 6}, {"inside a long file", "big", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FFind.SetStartDir(P(c.dir));
        calls = 0;
        stopAt = c.stopAt;
        FFind.Execute();
        EXPECT_TRUE(FFind.Aborted());
        EXPECT_EQ(calls, c.stopAt) << "not asked again once it said stop";
        EXPECT_LT(FFind.FoundFiles().size(), all);
    }
    // Seven files fit *.txt, so one call per file would not reach this number; the windows of the
    // long file have to add theirs.
    EXPECT_GT(callsInAWholeRun, 8) << "a call per file and per window of the long one";

    // A finder without a hook must run to the end, and the Aborted left by the last stopped run
    // must be cleared.
    FFind.OnProgress = nullptr;
    FFind.SetStartDir(FDir.Path());
    FFind.Execute();
    EXPECT_FALSE(FFind.Aborted());
    EXPECT_EQ(FFind.FoundFiles().size(), all);
}

// The list form takes each folder as given, apart from closing slashes and empty entries. The text
// form would split the same path into ".../semi" and "dir", which is why two folders are expected
// at the end.
TEST_F(FileFindTest, StartFoldersGivenAsAListStayWholeAtSemicolons) {
    WriteBytes(FDir / "semi;dir/x.txt", "needle");
    FFind.SetStartDirs({P("semi;dir") + "/", "", P("sub/deeper")});
    EXPECT_EQ(FFind.StartDirs(), (TStringList{P("semi;dir"), P("sub/deeper")}));
    FFind.SetFilePattern("*.txt");
    FFind.Execute();
    EXPECT_EQ(FFind.FoundFiles(), (TStringList{P("semi;dir/x.txt"), P("sub/deeper/d.TXT")}));

    FFind.SetStartDir(P("semi;dir"));
    EXPECT_EQ(FFind.StartDirs().size(), 2u) << "the text form still splits";
}

// The finder's patterns fit names as the file search does: each row's name as a file alone below
// the start folder, found by the row's pattern or not.
TEST(FileFindNamesTest, PatternsFitNamesComposedAndFoldedWhenUtf8) {
    const TTempFolder root;
    int row = 0;
    for (const TNameCase& c : NameCases()) {
        SCOPED_TRACE(c.Row);
        // A numbered folder for each row keeps the names apart, so the result is either the one
        // file or nothing.
        const std::string folder = root / std::to_string(row++);
        WriteBytes(folder + "/" + c.Name, "x");
        TFileFind find;
        find.SetStartDir(folder);
        find.SetFilePattern(c.Pattern);
        find.Execute();
        // The path must hold the name's bytes as they were written, even where the pattern fits
        // only after folding or composing.
        EXPECT_EQ(find.FoundFiles(), c.Fits ? TStringList{folder + "/" + c.Name} : TStringList{});
    }
}

} // namespace
