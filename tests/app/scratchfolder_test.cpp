/*
 * Checks a path comparison against a table of cases, and the making of a scratch folder against
 * real entries on disk. The disk test works in a base folder named after the process, emptied
 * before use and removed at the end. Its steps build on each other: the folder made first is
 * accepted again and then serves as the target of the link.
 */
#include "scratchfolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(ScratchFolder, BelowComparesWholePathComponents) {
    struct Case {
        const char* name;
        const char* path;
        const char* root;
        bool below;
    };
    // In the climbing case /tmp/GLTemp/../etc/passwd means /tmp/etc/passwd, so a matching start is
    // not enough.
    const Case cases[] = {
        {"same", "/tmp/GLTemp", "/tmp/GLTemp", true},
        {"same with slash", "/tmp/GLTemp/", "/tmp/GLTemp", true},
        {"child", "/tmp/GLTemp/a/b.txt", "/tmp/GLTemp", true},
        {"longer sibling", "/tmp/GLTempX", "/tmp/GLTemp", false},
        {"longer sibling child", "/tmp/GLTempX/a", "/tmp/GLTemp", false},
        {"parent", "/tmp", "/tmp/GLTemp", false},
        {"other case", "/tmp/gltemp/a", "/tmp/GLTemp", false},
        {"climbs out", "/tmp/GLTemp/../etc/passwd", "/tmp/GLTemp", false},
        {"root of all", "/etc", "/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsSameOrBelow(c.path, c.root), c.below);
    }
}

TEST(ScratchFolder, OnlyAPrivateRealFolderIsAccepted) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("glimber-scratch-test-" + std::to_string(getpid()));
    fs::remove_all(base);
    fs::create_directories(base);

    const std::string fresh = (base / "fresh").string();
    EXPECT_TRUE(MakeScratchFolder(fresh));
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(MakeScratchFolder(fresh)) << "an existing private folder is used again";

    const std::string shared = (base / "shared").string();
    fs::create_directory(shared);
    // chmod sets the mode because the umask can take bits away from a newly created folder.
    chmod(shared.c_str(), 0777);
    EXPECT_FALSE(MakeScratchFolder(shared));

    const std::string link = (base / "link").string();
    // The link's target was accepted above, so the refusal is due to the link itself.
    fs::create_directory_symlink(fresh, link);
    EXPECT_FALSE(MakeScratchFolder(link));

    const std::string file = (base / "file").string();
    { std::ofstream(file) << "x"; }
    EXPECT_FALSE(MakeScratchFolder(file));
    fs::remove_all(base);
}
