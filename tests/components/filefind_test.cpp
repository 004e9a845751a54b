#include "filefind.h"

#include "inouterror.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    void SetUp() override {
        FDir.Write("a.txt", "the needle");
        FDir.Write("b.txt", "nothing");
        FDir.Write("empty.txt", "");
        FDir.Write("note.dat", "needle");
        FDir.Write("semi;colon.txt", "needle");
        FDir.Write(".hidden.txt", "needle");
        FDir.Write(".hiddendir/e.txt", "needle");
        FDir.Write("sub/c.txt", "needle");
        FDir.Write("sub/deeper/d.TXT", "needle");
        ASSERT_EQ(symlink((FDir / "nowhere").c_str(), (FDir / "dangling.txt").c_str()), 0);
        ASSERT_EQ(symlink((FDir / "sub").c_str(), (FDir / "link").c_str()), 0);
        FFind.SetStartDir(FDir.Path());
    }

    std::string P(const char* name) const { return FDir / name; }

    TTempDir FDir;
    TFileFind FFind;
};

TEST_F(FileFindTest, FindsNamesBelowTheStartFolderSkippingHiddenSystemAndLinkedFolders) {
    FFind.SetFilePattern("*.txt");
    FFind.Execute();
    EXPECT_EQ(Sorted(FFind.FoundFiles()), Sorted({P("a.txt"), P("b.txt"), P("empty.txt"), P("semi;colon.txt"),
                                                  P("sub/c.txt"), P("sub/deeper/d.TXT")}));

    FFind.SetRecursive(false);
    FFind.Execute();
    EXPECT_EQ(Sorted(FFind.FoundFiles()), Sorted({P("a.txt"), P("b.txt"), P("empty.txt"), P("semi;colon.txt")}));
}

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

TEST_F(FileFindTest, PatternsAreWalkedInOrderAndAFileFittingTwoIsFoundTwice) {
    FFind.SetFilePattern("*.dat;a.*;*.t*");
    FFind.SetRecursive(false);
    FFind.Execute();
    const TStringList& found = FFind.FoundFiles();
    ASSERT_GE(found.size(), 3u);
    EXPECT_EQ(found[0], P("note.dat"));
    EXPECT_EQ(found[1], P("a.txt"));
    EXPECT_EQ(std::count(found.begin(), found.end(), P("a.txt")), 2);
    EXPECT_EQ(Sorted({found.begin() + 2, found.end()}),
              Sorted({P("a.txt"), P("b.txt"), P("empty.txt"), P("semi;colon.txt")}));
}

TEST_F(FileFindTest, FileTypeAddsHiddenAndSystemEntriesButNeverEntersHiddenFolders) {
    FFind.SetFilePattern("*.txt");
    FFind.SetFileType({ftNormal, ftHidden, ftSystem});
    FFind.Execute();
    EXPECT_EQ(Sorted(FFind.FoundFiles()),
              Sorted({P("a.txt"), P("b.txt"), P("empty.txt"), P("semi;colon.txt"), P(".hidden.txt"), P("dangling.txt"),
                      P("sub/c.txt"), P("sub/deeper/d.TXT")}));
}

TEST_F(FileFindTest, DirectoryTypeReturnsFoldersWithDotAndDotDot) {
    FFind.SetFilePattern("*");
    FFind.SetFileType({ftDirectory});
    FFind.SetRecursive(false);
    FFind.Execute();
    EXPECT_EQ(Sorted(FFind.FoundFiles()), Sorted({P("."), P(".."), P("a.txt"), P("b.txt"), P("empty.txt"),
                                                  P("note.dat"), P("semi;colon.txt"), P("sub"), P("link")}));
}

TEST_F(FileFindTest, StartFoldersAreTrimmedAndSearchedInOrder) {
    FFind.SetStartDir(P("sub/deeper") + "/;;" + FDir.Path() + "/");
    EXPECT_EQ(FFind.StartDir(), P("sub/deeper") + ";" + FDir.Path());
    FFind.SetStartDir("/;/tmp/");
    EXPECT_EQ(FFind.StartDir(), "/;/tmp");

    FFind.SetStartDir(P("sub/deeper") + "/;" + FDir.Path() + "/");
    FFind.SetFilePattern("d.txt");
    FFind.Execute();
    EXPECT_EQ(FFind.FoundFiles(), (TStringList{P("sub/deeper/d.TXT"), P("sub/deeper/d.TXT")}));
}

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

TEST_F(FileFindTest, UnreadableFilePassesItsIoErrorOutAndKeepsWhatWasFound) {
    FDir.Write("bad/x.txt", "");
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
    FFind.SetStartDir(P("only"));
    FDir.Write("only/empty.txt", "");
    FFind.SetFilePattern("*.*");
    FFind.SetMatchEnabled(true);
    FFind.SetMatchString("");
    FFind.Execute();
    EXPECT_EQ(FFind.FoundFiles(), TStringList{P("only/empty.txt")}) << "empty search text: not opened";
    FFind.SetMatchString("x");
    FFind.Execute();
    EXPECT_TRUE(FFind.FoundFiles().empty());
}

} // namespace
