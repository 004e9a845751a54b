/*
 * Exercises scratch folders on the real file system: creating them, clearing leftovers of earlier
 * runs, emptying them and removing them. The fixture gives each test a temporary folder to create
 * them in and a second folder whose files must survive. The tests plant links, FIFOs, mounts,
 * locks or very deep trees, call the scratch folder, and then look at what is left on disk. The
 * last test needs no scratch folder; it changes environment variables to see which parent folder
 * is chosen. Process-wide settings, such as the handle limit and those variables, are put back
 * afterwards.
 */
#include "scratchfolder.h"
#include "tempfolder.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh folder standing in for the system's temporary folder, and one outside it that nothing
// may touch.
class ScratchFolder : public ::testing::Test {
protected:
    // Runs before each test, so damage done by one test cannot show up in another.
    void SetUp() override {
        Temp = Base / "temp";
        Outside = Base / "outside";
        fs::create_directories(Temp);
        fs::create_directories(Outside / "inner");
        std::ofstream(Outside / "keep.txt") << "must survive";
        std::ofstream(Outside / "inner" / "keep.txt") << "must survive";
    }
    // Looks at both levels, since a clean-up that followed a link might delete the inner file and
    // leave the top one, or the other way round.
    void ExpectOutsideIntact() const {
        EXPECT_TRUE(fs::exists(Outside / "keep.txt"));
        EXPECT_TRUE(fs::exists(Outside / "inner" / "keep.txt"));
    }

    // Has to stay declared before Base, which reads its path during construction: members are
    // initialised in the order of their declaration.
    TTempFolder Folder;
    const fs::path Base = Folder.Path();
    fs::path Temp, Outside;
};

// Returns a bare descriptor that the caller must close, or -1 on failure.
int OpenFolder(const fs::path& path) {
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

TEST_F(ScratchFolder, EachRunGetsAPrivateFolderReachedThroughItsHandle) {
    auto first = TScratchFolder::Create(Temp.string());
    // The first folder is still held here, so the clean-up that comes with a second Create must
    // not take it for a leftover.
    auto second = TScratchFolder::Create(Temp.string());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->Path(), second->Path());
    for (const auto* folder : {first.get(), second.get()}) {
        const fs::path path(folder->Path());
        EXPECT_EQ(path.parent_path(), Temp);
        // rfind with position 0 can only match at the start, which makes this a test for the
        // prefix.
        EXPECT_EQ(path.filename().string().rfind("GLTemp", 0), 0u);
        struct stat st {};
        // lstat does not follow links, so a link to a folder would fail the S_ISDIR check below.
        ASSERT_EQ(lstat(folder->Path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // Compares the file behind each path rather than the spelling, as the two paths may be
        // written differently.
        EXPECT_TRUE(fs::equivalent(folder->HandlePath(), folder->Path()));
        EXPECT_TRUE(folder->StillInPlace());
    }
    const std::string firstPath = first->Path();
    // With a file inside, a plain rmdir would fail, so the destructor has to empty the folder
    // before removing it.
    std::ofstream(firstPath + "/member.txt") << "x";
    first.reset();
    EXPECT_FALSE(fs::exists(firstPath)) << "a finished run leaves nothing";
    EXPECT_TRUE(fs::exists(second->Path())) << "another run's folder stays";
}

TEST_F(ScratchFolder, LeftoversOfCrashedRunsGoAndEverythingElseStays) {
    struct Case {
        const char* name;
        bool removed;
        std::function<void(const fs::path&)> make; // makes the entry at the given path
    };
    // Only root can give a folder away. For other users that case stays an ordinary leftover of
    // their own and is expected to go, hence the !root in its row.
    const bool root = geteuid() == 0;
    std::vector<int> locks;
    // The file in sub forces the removal to descend; deleting just the top level would leave the
    // folder in place.
    const auto filled = [](const fs::path& p) {
        fs::create_directories(p / "sub");
        std::ofstream(p / "left.txt") << "x";
        std::ofstream(p / "sub" / "deeper.txt") << "x";
    };
    const std::vector<Case> cases = {
        {"crashed run", true, filled},
        {"run in progress", false,
         [&](const fs::path& p) {
             filled(p);
             // A flock belongs to the open file, not to the process, so this lock also blocks a
             // handle that Create opens itself. That lets one process play both runs. The
             // descriptor is kept in locks because closing it would release the lock.
             locks.push_back(OpenFolder(p));
             flock(locks.back(), LOCK_EX);
         }},
        {"other user's", !root,
         [&](const fs::path& p) {
             filled(p);
             if (root && chown(p.c_str(), 65534, 65534) != 0)
                 ADD_FAILURE() << "cannot hand the folder to another user";
         }},
        {"link named like one", false, [&](const fs::path& p) { fs::create_directory_symlink(Outside, p); }},
        {"file named like one", false, [](const fs::path& p) { std::ofstream(p) << "x"; }},
    };
    // Entry i is the name for cases[i]. Each has six characters after GLTemp, whereas the two
    // folders made further down have none and seven.
    const std::vector<std::string> names = {"GLTempAaaaaa", "GLTempBbbbbb", "GLTempCcccc1", "GLTempDddddd",
                                            "GLTempEeeeee"};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i].make(Temp / names[i]);
    fs::create_directories(Temp / "GLTemp" / "old"); // not a name a run makes
    fs::create_directories(Temp / "GLTempLonger1");  // nor this

    // Creating a folder is what triggers the clean-up of the leftovers next to it.
    auto run = TScratchFolder::Create(Temp.string());
    ASSERT_TRUE(run);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // symlink_status looks at the entry itself. Following the link would report on Outside,
        // which exists whether or not the link was deleted.
        EXPECT_EQ(!fs::exists(fs::symlink_status(Temp / names[i])), cases[i].removed);
    }
    EXPECT_TRUE(fs::exists(Temp / "GLTempBbbbbb" / "sub" / "deeper.txt")) << "a folder in use is not emptied";
    EXPECT_TRUE(fs::exists(Temp / "GLTemp" / "old"));
    EXPECT_TRUE(fs::exists(Temp / "GLTempLonger1"));
    ExpectOutsideIntact();
    for (int fd : locks)
        close(fd);
}

TEST_F(ScratchFolder, LinksAndSpecialFilesAreDeletedAsEntriesNeverFollowed) {
    auto run = TScratchFolder::Create(Temp.string());
    ASSERT_TRUE(run);
    const fs::path scratch(run->Path());
    fs::create_directory_symlink(Outside, scratch / "folder-link");
    fs::create_symlink(Outside / "keep.txt", scratch / "file-link");
    // Its target does not exist, so a check that follows links would call this entry missing and
    // leave it behind.
    fs::create_symlink(Base / "nowhere", scratch / "dangling");
    // Opening a FIFO for reading normally waits for a writer, so a clean-up that opened each entry
    // could hang here.
    ASSERT_EQ(mkfifo((scratch / "fifo").c_str(), 0600), 0);
    fs::create_directories(scratch / "a" / "b");
    fs::create_directory_symlink(Outside / "inner", scratch / "a" / "b" / "deep-link");
    ASSERT_EQ(mkfifo((scratch / "a" / "fifo").c_str(), 0600), 0);
    std::ofstream(scratch / "a" / ".hidden") << "x";

    // Empty removes the contents and keeps the scratch folder itself, which the next line still
    // reads.
    EXPECT_TRUE(run->Empty());
    EXPECT_TRUE(fs::is_empty(scratch));
    ExpectOutsideIntact();
}

TEST_F(ScratchFolder, AnyDepthIsEmptiedWithABoundedNumberOfHandles) {
    auto run = TScratchFolder::Create(Temp.string());
    ASSERT_TRUE(run);
    // Far deeper than a path may be long: made, like the clean-up works, one handle at a time.
    int here = OpenFolder(run->Path());
    // 2100 levels of "level/" make a path of 12600 characters, well over the 4096 that Linux
    // accepts in one call.
    for (int level = 0; level < 2100; ++level) {
        ASSERT_EQ(mkdirat(here, "level", 0700), 0);
        // The next level is opened through the current handle before that one is closed, so two
        // are open at most.
        const int next = openat(here, "level", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(here);
        here = next;
    }
    close(openat(here, "bottom.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    close(here);

    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    rlimit low = old;
    // With 64 handles for 2100 levels, holding one open per level must fail. Only the soft limit
    // is lowered, so it can be raised again without privileges.
    low.rlim_cur = 64;
    setrlimit(RLIMIT_NOFILE, &low);
    const bool emptied = run->Empty();
    // Restored before the checks, so that a failed check cannot leave the rest of the process with
    // the low limit.
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(emptied);
    EXPECT_TRUE(fs::is_empty(run->Path()));
}

// Both ways of emptying stop at a mount point: it is neither entered nor removed.
TEST_F(ScratchFolder, AMountPointInsideIsNeitherEnteredNorEmptied) {
    struct Case {
        const char* name;
        const char* mountAt; // below the scratch folder
        std::function<bool(TScratchFolder&)> empty;
    };
    // The second mount point lies one folder down, so EmptyFiles has to meet it while descending.
    const Case cases[] = {
        {"Empty", "mnt", [](TScratchFolder& run) { return run.Empty(); }},
        {"EmptyFiles", "sub/mnt", [](TScratchFolder& run) { return run.EmptyFiles(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = TScratchFolder::Create(Temp.string());
        ASSERT_TRUE(run);
        const fs::path mounted = fs::path(run->Path()) / c.mountAt;
        // Lies beside the mount point, to show that the rest is still deleted when one entry
        // cannot be.
        const fs::path plain = mounted.parent_path() / "plain.txt";
        fs::create_directories(mounted);
        // A bind mount makes the files of Outside appear inside the scratch folder, where entering
        // it would delete them. Mounting takes privileges; without them the whole test is skipped,
        // not just this case.
        if (mount(Outside.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "no permission to mount here";
        std::ofstream(plain) << "x";
        EXPECT_FALSE(c.empty(*run)) << "the mount point cannot go";
        EXPECT_FALSE(fs::exists(plain));
        EXPECT_TRUE(fs::exists(mounted / "keep.txt"));
        // Has to come before run goes out of scope at the end of this pass, because a folder with
        // a mount inside cannot be removed.
        umount(mounted.c_str());
        ExpectOutsideIntact();
    }
}

TEST_F(ScratchFolder, AFolderSwappedForALinkIsNoticedAndWhatTheLinkLeadsToStays) {
    auto run = TScratchFolder::Create(Temp.string());
    ASSERT_TRUE(run);
    const std::string made = run->Path();
    std::ofstream(made + "/member.txt") << "x";
    // Renaming keeps the folder itself, so a handle opened earlier goes on leading to it under the
    // new name, while the old path now leads to the link.
    fs::rename(made, Base / "moved-away");
    fs::create_directory_symlink(Outside, made);

    EXPECT_FALSE(run->StillInPlace());
    EXPECT_TRUE(fs::equivalent(run->HandlePath(), Base / "moved-away")) << "the handle still leads to the folder made";
    EXPECT_TRUE(run->Empty());
    EXPECT_TRUE(fs::is_empty(Base / "moved-away"));
    // The destructor finds a link at the path it once made and must leave it alone.
    run.reset();
    EXPECT_TRUE(fs::is_symlink(made)) << "only the folder made is ever removed";
    ExpectOutsideIntact();
}

TEST_F(ScratchFolder, EmptyFilesKeepsASmallTreeOfFoldersAndRemovesALargeOne) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool foldersKept;
    };
    // Makes three folders, a, a/b and c, with a file at the top, one two levels down and a hidden
    // one.
    const auto files = [](const fs::path& p) {
        fs::create_directories(p / "a" / "b");
        fs::create_directories(p / "c");
        std::ofstream(p / "top.txt") << "x";
        std::ofstream(p / "a" / "b" / "deep.txt") << "x";
        std::ofstream(p / "c" / ".hidden") << "x";
    };
    const std::vector<Case> cases = {
        {"files in a few folders", files, true},
        {"links and a FIFO",
         [&](const fs::path& p) {
             files(p);
             fs::create_directory_symlink(Outside, p / "a" / "folder-link");
             fs::create_symlink(Outside / "keep.txt", p / "c" / "file-link");
             // An ASSERT that fails inside a lambda leaves only the lambda; the test itself goes
             // on.
             ASSERT_EQ(mkfifo((p / "fifo").c_str(), 0600), 0);
         },
         true},
        {"more folders than are kept",
         [&](const fs::path& p) {
             files(p);
             // With many, a, a/b and c this comes to 304 folders, against three in the first case.
             for (int i = 0; i < 300; ++i)
                 fs::create_directories(p / "many" / std::to_string(i));
         },
         false},
        {"deeper than the handles held",
         [&](const fs::path& p) {
             files(p);
             fs::path deep = p;
             // Few folders, but nested 40 deep: here the depth and not the number makes the tree
             // go.
             for (int level = 0; level < 40; ++level)
                 deep /= "d";
             fs::create_directories(deep);
             std::ofstream(deep / "bottom.txt") << "x";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = TScratchFolder::Create(Temp.string());
        ASSERT_TRUE(run);
        const fs::path scratch(run->Path());
        c.make(scratch);
        EXPECT_TRUE(run->EmptyFiles());
        // The iterator does not descend into linked folders, but is_directory does follow links,
        // so a leftover link to a folder would pass without the is_symlink check.
        for (const auto& entry : fs::recursive_directory_iterator(scratch))
            EXPECT_TRUE(entry.is_directory() && !entry.is_symlink()) << entry.path() << " is left";
        EXPECT_EQ(fs::is_directory(scratch / "a" / "b"), c.foldersKept);
        // There is nothing in between: either the folders stay without their files, or the scratch
        // folder ends up empty.
        EXPECT_EQ(fs::is_empty(scratch), !c.foldersKept);
        ExpectOutsideIntact();
    }
}

TEST_F(ScratchFolder, RemoveFilesDeletesTheNamedFilesKeepsTheFoldersAndSaysWhenToWalk) {
    auto run = TScratchFolder::Create(Temp.string());
    ASSERT_TRUE(run);
    const fs::path scratch(run->Path());
    fs::create_directories(scratch / "a" / "b");
    std::ofstream(scratch / "top.txt") << "x";
    std::ofstream(scratch / "a" / "b" / "deep.txt") << "x";
    // The number tells how many folders were newly made, here a and a/b. A named file that is
    // already gone does not count as a failure.
    EXPECT_TRUE(run->RemoveFiles({"top.txt", "a/b/deep.txt", "already-gone.txt"}, 2));
    EXPECT_FALSE(fs::exists(scratch / "top.txt"));
    EXPECT_FALSE(fs::exists(scratch / "a" / "b" / "deep.txt"));
    EXPECT_TRUE(fs::is_directory(scratch / "a" / "b")) << "folders stay for the next archive";

    std::ofstream(scratch / "a" / "kept.txt") << "x";
    EXPECT_FALSE(run->RemoveFiles({"a"}, 0)) << "a folder is not a file the extractor wrote";
    EXPECT_TRUE(fs::is_directory(scratch / "a"));

    // Folders made archive after archive pile up until the caller is told to walk the tree, which
    // then removes a tree that large.
    for (int i = 0; i < 100; ++i)
        fs::create_directories(scratch / "many" / std::to_string(i));
    // The calls so far have reported 2 + 0 + 101 = 103 folders, the last figure being many and the
    // 100 inside it. False asks for the walk, though no file failed to go.
    EXPECT_FALSE(run->RemoveFiles({}, 101));
    EXPECT_TRUE(run->EmptyFiles());
    EXPECT_TRUE(fs::is_empty(scratch));
    EXPECT_TRUE(run->RemoveFiles({}, 3)) << "the count starts again after the walk";
    ExpectOutsideIntact();
}

// TMPDIR wins when set; else the runtime folder, when it is this user's alone and has room.
TEST(ScratchParent, TheRuntimeFolderIsTakenOnlyWhenPrivateRoomyAndNoTemporaryFolderIsChosen) {
    TTempFolder folder;
    const fs::path runtime = fs::path(folder.Path()) / "runtime";
    const fs::path open = fs::path(folder.Path()) / "open";
    fs::create_directory(runtime);
    fs::create_directory(open);
    // The mode of a new folder depends on the umask, so both are set outright: 0700 here and 0755
    // for the open one.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(open,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    fs::perm_options::replace);
    const fs::space_info space = fs::space(runtime);
    // Works out the room for the machine the test runs on. More than 4 GiB plus the larger of 1
    // GiB and a tenth of the capacity must be free: over 5 GiB on an 8 GiB file system, over 9 GiB
    // on one of 50 GiB.
    const bool roomy =
        space.available > (std::uint64_t{4} << 30) + std::max(std::uint64_t{1} << 30, space.capacity / 10);
    struct Case {
        const char* name;
        const char* tmpdir; // nullptr: unset
        std::string runtime;
        std::string expected;
    };
    const Case cases[] = {
        {"no runtime folder", nullptr, "", "/tmp"},
        {"a private runtime folder", nullptr, runtime.string(), roomy ? runtime.string() : "/tmp"},
        {"one that others may enter", nullptr, open.string(), "/tmp"},
        {"one that does not exist", nullptr, (runtime / "gone").string(), "/tmp"},
        {"a relative one", nullptr, "runtime", "/tmp"},
        {"TMPDIR chosen", "/var/tmp", runtime.string(), "/var/tmp"},
    };
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied at once, because setenv and unsetenv may invalidate the pointer that getenv returned.
    const std::string savedTmp = oldTmp ? oldTmp : "";
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = oldRuntime ? oldRuntime : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tmpdir)
            setenv("TMPDIR", c.tmpdir, 1);
        else
            unsetenv("TMPDIR");
        // For the first case this sets the variable to an empty string, which must count as having
        // no runtime folder.
        setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
        EXPECT_EQ(ScratchParentDir(), c.expected);
    }
    // The old pointer is only compared with null here, which tells a variable that was unset from
    // one that was empty.
    oldTmp ? setenv("TMPDIR", savedTmp.c_str(), 1) : unsetenv("TMPDIR");
    oldRuntime ? setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
}
