#include "filesearch.h"

#include "filebytes.h"
#include "folderentries.h"
#include "inouterror.h"
#include "mounttable.h"
#include "namecases.h"
#include "tempfolder.h"
#include "uniquefd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// dir/
//   file.txt   .hid.txt   pipe (FIFO)   sub/   .hsub/
//   sublink -> sub   filelink -> file.txt   dangling -> nowhere
class FileSearchTest : public ::testing::Test {
protected:
    // gtest constructs a new fixture for each test, so the chmod in one test cannot change what
    // another one sees. A fatal failure in here also keeps the test body from running on a
    // half-built folder.
    void SetUp() override {
        WriteBytes(FDir / "file.txt", "x");
        WriteBytes(FDir / ".hid.txt", "x");
        ASSERT_EQ(mkfifo((FDir / "pipe").c_str(), 0600), 0);
        std::filesystem::create_directory(FDir / "sub");
        std::filesystem::create_directory(FDir / ".hsub");
        std::filesystem::create_directory_symlink(FDir / "sub", FDir / "sublink");
        std::filesystem::create_symlink(FDir / "file.txt", FDir / "filelink");
        // Creating a symlink does not look at its target, so this succeeds although nothing is
        // called nowhere.
        std::filesystem::create_symlink(FDir / "nowhere", FDir / "dangling");
    }

    // A set also swallows duplicates: an entry returned twice would go unnoticed through this
    // helper.
    std::set<std::string> Names(std::string_view pattern, std::uint16_t mask) const {
        std::set<std::string> names;
        for (const TSearchRec& rec : FindFiles(FDir.Path(), pattern, mask))
            names.insert(rec.Name);
        return names;
    }

    TTempFolder FDir;
};

TEST_F(FileSearchTest, EntriesCarryTheirLinuxAttributes) {
    struct Expected {
        std::uint16_t attr;
        bool isLink;
    };
    // Attributes come from a link's target while IsLink records the link itself: sublink counts as
    // a folder and filelink as a plain file. A dangling link has no target to ask and falls under
    // faSysFile, like the FIFO.
    const std::map<std::string, Expected> expected = {
        {".", {faDirectory, false}},
        {"..", {faDirectory, false}},
        {"file.txt", {0, false}},
        {".hid.txt", {faHidden, false}},
        {"pipe", {faSysFile, false}},
        {"sub", {faDirectory, false}},
        {".hsub", {faHidden | faDirectory, false}},
        {"sublink", {faDirectory, true}},
        {"filelink", {0, true}},
        {"dangling", {faSysFile, true}},
    };
    const auto all =
        static_cast<std::uint16_t>(faReadOnly | faHidden | faSysFile | faVolumeID | faDirectory | faArchive);
    const std::vector<TSearchRec> found = FindFiles(FDir.Path(), "*", all);
    // The loop looks only at names that were found, so a missing entry has to show up in this
    // count.
    ASSERT_EQ(found.size(), expected.size());
    for (const TSearchRec& rec : found) {
        SCOPED_TRACE(rec.Name);
        // Must be fatal: at() below would throw for a name the map does not hold.
        ASSERT_TRUE(expected.count(rec.Name));
        // The read-only bit is masked out because it depends on the user running the test, and the
        // table does not list it.
        EXPECT_EQ(rec.Attr & ~faReadOnly, expected.at(rec.Name).attr);
        EXPECT_EQ(rec.IsLink, expected.at(rec.Name).isLink);
    }
}

// An entry is listed only if the mask holds its hidden, system and folder bits, all of them. With
// faDirectory alone .hsub stays out, as its hidden bit is not covered; faDirectory | faHidden lets
// it in. Plain files have none of these bits and pass even a mask of 0.
TEST_F(FileSearchTest, MaskLeavesOutWhatItLacks) {
    using NameSet = std::set<std::string>;
    const struct {
        const char* name;
        std::uint16_t mask;
        NameSet names;
    } cases[] = {
        {"plain files only", 0, {"file.txt", "filelink"}},
        {"read-only and archive add nothing", faReadOnly | faArchive, {"file.txt", "filelink"}},
        {"hidden files", faHidden, {"file.txt", "filelink", ".hid.txt"}},
        {"system entries", faSysFile, {"file.txt", "filelink", "pipe", "dangling"}},
        {"folders but not hidden ones", faDirectory, {"file.txt", "filelink", ".", "..", "sub", "sublink"}},
        {"hidden folders",
         faDirectory | faHidden,
         {"file.txt", "filelink", ".", "..", "sub", "sublink", ".hid.txt", ".hsub"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Names("*", c.mask), c.names);
    }
}

// The pattern and the mask both have to agree. *.TXT would fit .hid.txt too, but mask 0 drops it
// as hidden. In su? the question mark stands for one byte, so sub fits and sublink does not.
TEST_F(FileSearchTest, PatternSelectsNames) {
    EXPECT_EQ(Names("*.TXT", 0), (std::set<std::string>{"file.txt"}));
    EXPECT_EQ(Names("*.*", faSysFile), (std::set<std::string>{"file.txt", "filelink", "pipe", "dangling"}));
    EXPECT_EQ(Names("su?", faDirectory), (std::set<std::string>{"sub"}));
}

// Each row's name as a file alone in a folder of its own, found by the row's pattern or not.
TEST(FileSearchNamesTest, NamesOnDiskFitPatternsComposedAndFoldedWhenUtf8) {
    const TTempFolder root;
    int row = 0;
    for (const TNameCase& c : NameCases()) {
        SCOPED_TRACE(c.Row);
        const std::string folder = root / std::to_string(row++);
        WriteBytes(folder + "/" + c.Name, "x");
        TStringList found;
        for (const TSearchRec& rec : FindFiles(folder, c.Pattern, 0))
            found.push_back(rec.Name);
        EXPECT_EQ(found, c.Fits ? TStringList{c.Name} : TStringList{});
    }
}

// The walk's reader sorts the same entries out as FindFiles, and looks through a link only for a
// name it wants.
TEST_F(FileSearchTest, TheWalksReaderKeepsThePlainFilesAndFoldersFindFilesLists) {
    // The folder lists hold just sub: .hsub is hidden, and sublink and the two dot entries are
    // left out as well, although FindFiles returns those three under faDirectory.
    const struct {
        const char* name;
        std::function<bool(std::string_view)> fileWanted;
        bool withFolders;
        TStringList files, folders;
    } cases[] = {
        {"every name", [](std::string_view) { return true; }, true, {"file.txt", "filelink"}, {"sub"}},
        {"no folders", [](std::string_view) { return true; }, false, {"file.txt", "filelink"}, {}},
        {"only some names", [](std::string_view name) { return name != "filelink"; }, true, {"file.txt"}, {"sub"}},
    };
    const TUniqueFd dirFd(open(FDir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dirFd);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one descriptor, and the read position belongs to the open directory.
        // Going back to 0 lets each case start at the first entry, wherever the case before
        // stopped.
        ASSERT_EQ(lseek(dirFd.Get(), 0, SEEK_SET), 0);
        TFolderEntries entries = ReadFolderEntries(dirFd.Get(), FDir.Path(), c.fileWanted, c.withFolders);
        // Directory order is not fixed. Folders needs no sorting, as no case expects more than
        // one.
        std::sort(entries.Files.begin(), entries.Files.end());
        EXPECT_EQ(entries.Files, c.files);
        EXPECT_EQ(entries.Folders, c.folders);
    }
}

// The mask here is 0, without faReadOnly, and the file must be found all the same: this bit is
// reported but does not filter.
TEST_F(FileSearchTest, ReadOnlyNeverLeavesAFileOut) {
    ASSERT_EQ(chmod((FDir / "file.txt").c_str(), 0444), 0);
    const std::vector<TSearchRec> found = FindFiles(FDir.Path(), "file.txt", 0);
    ASSERT_EQ(found.size(), 1u);
    // Permissions do not stop root, so only another user sees the file as read-only.
    EXPECT_EQ((FileAttributes(FDir.Path(), "file.txt") & faReadOnly) != 0, geteuid() != 0);
}

TEST_F(FileSearchTest, FolderThatCannotBeListedThrows) {
    // A missing path and a path that names a file must fail alike, with the same code and the
    // folder as it was passed in.
    for (const std::string& dir : {FDir / "missing", FDir / "file.txt"}) {
        SCOPED_TRACE(dir);
        try {
            FindFiles(dir, "*", 0);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.ErrorCode(), 3);
            EXPECT_EQ(error.Path(), dir);
        }
    }
}

TEST(FileSearchSystemTest, PseudoFileSystemMountIsASystemFolder) {
    const std::vector<TMount> mounts = ReadMounts();
    if (std::none_of(mounts.begin(), mounts.end(),
                     [](const TMount& m) { return m.Dir == "/proc" && m.FsType == "proc"; }))
        GTEST_SKIP() << "no proc file system on /proc";
    // The mount point carries both the folder and the system bit, so a mask with faDirectory alone
    // must not find it.
    EXPECT_TRUE(FindFiles("/", "proc", faDirectory).empty());
    const std::vector<TSearchRec> found = FindFiles("/", "proc", faDirectory | faSysFile);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Attr & (faDirectory | faSysFile), faDirectory | faSysFile);

    const TUniqueFd rootFd(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const TStringList folders = ReadFolderEntries(
                                    rootFd.Get(), "/", [](std::string_view) { return true; }, true)
                                    .Folders;
    // Without this check an empty list would satisfy the count of 0 below.
    EXPECT_FALSE(folders.empty());
    EXPECT_EQ(std::count(folders.begin(), folders.end(), "proc"), 0);
}

// A slash already at the end of the folder is reused, and a semicolon in the name is an ordinary
// character.
TEST(FileSearchSystemTest, JoinPathPutsOneSlashBetween) {
    EXPECT_EQ(JoinPath("/", "a"), "/a");
    EXPECT_EQ(JoinPath("/x/", "a"), "/x/a");
    EXPECT_EQ(JoinPath("/x", "a;b"), "/x/a;b");
}

} // namespace
