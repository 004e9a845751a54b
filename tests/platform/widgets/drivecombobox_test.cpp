/*
 * Checks which mounts are offered as drives, then how the combo box and a folder list keep each
 * other in step. DriveMountPoints is tested with made-up mounts and a made-up folder check, so its
 * results do not depend on the machine. The widget tests use the real system or a temporary tree,
 * and imitate the user by sending the activated signal or opening the drop-down. Qt needs a
 * QApplication to exist before these widgets are built.
 */
#include "drivecombobox.h"
#include "drivelist.h"
#include "folderlistbox.h"

#include "tempfolder.h"

#include <QDir>
#include <QSignalSpy>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Stands in for the look at the disk: the mount points in the tables need not exist, and
// /etc/hosts plays the mount that is a file.
bool IsFolderExceptHostsFile(const std::string& dir) {
    return dir != "/etc/hosts";
}

TEST(DriveMountPointsTest, OffersMountsUsersRecogniseAndNothingOfTheSystem) {
    struct Case {
        const char* name;
        TMount mount;
        bool offered;
    };
    // Neither source nor place decides alone. A network share has no /dev/ source but is offered
    // for its place under /home or /mnt, while the package image is left out despite /dev/loop0.
    // Depth counts too: /mnt/nas is offered, /mnt and /mnt/a/b/c are not.
    const Case cases[] = {
        {"device", {"/boot/efi", "vfat", "/dev/vda1"}, true},
        {"home on its own device", {"/home", "ext4", "/dev/vda2"}, true},
        {"user's folder under /home", {"/home/ann", "nfs", "server:/ann"}, true},
        {"removable medium under /media/USER", {"/media/ann/USB", "vfat", "/dev/sdb1"}, true},
        {"network share under /mnt", {"/mnt/nas", "cifs", "//nas/share"}, true},
        {"udisks mount under /run/media/USER", {"/run/media/ann/STICK", "exfat", "/dev/sdc1"}, true},
        {"proc", {"/proc", "proc", "proc"}, false},
        {"sysfs", {"/sys", "sysfs", "sysfs"}, false},
        {"cgroup", {"/sys/fs/cgroup", "cgroup2", "cgroup2"}, false},
        {"devtmpfs, even with a /dev/ source", {"/dev", "devtmpfs", "/dev"}, false},
        {"system tmpfs", {"/run", "tmpfs", "tmpfs"}, false},
        {"shared memory", {"/dev/shm", "tmpfs", "shm"}, false},
        {"user runtime tmpfs", {"/run/user/1000", "tmpfs", "tmpfs"}, false},
        {"container overlay", {"/var/lib/docker/overlay2/x/merged", "overlay", "overlay"}, false},
        {"package image", {"/snap/core/1", "squashfs", "/dev/loop0"}, false},
        {"file bind-mounted from a device", {"/etc/hosts", "ext4", "/dev/vda1"}, false},
        {"too deep below /mnt", {"/mnt/a/b/c", "tmpfs", "none"}, false},
        {"/mnt itself holds no user's mount", {"/mnt", "tmpfs", "none"}, false},
        {"a name that only starts like /home", {"/homework", "tmpfs", "none"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One mount at a time and no home folder, so an entry beyond the root can come only from
        // the mount under test.
        const TStringList points = DriveMountPoints({c.mount}, "", IsFolderExceptHostsFile);
        // Stops the test here, because front() on an empty list is undefined.
        ASSERT_FALSE(points.empty());
        EXPECT_EQ(points.front(), "/");
        EXPECT_EQ(std::count(points.begin(), points.end(), c.mount.Dir), c.offered ? 1 : 0);
    }
}

TEST(DriveMountPointsTest, RootFirstThenSortedEachOnce) {
    const std::vector<TMount> mounts = {
        {"/media/ann/USB", "vfat", "/dev/sdb1"}, {"/", "ext4", "/dev/vda1"},  {"/home", "ext4", "/dev/vda2"},
        {"/media/ann/USB", "vfat", "/dev/sdb1"}, {"/", "overlay", "overlay"},
    };
    // The parentheses around the expected list are needed: the preprocessor would otherwise split
    // the macro's arguments at the commas inside the braces.
    EXPECT_EQ(DriveMountPoints(mounts, "", IsFolderExceptHostsFile), (TStringList{"/", "/home", "/media/ann/USB"}));
}

TEST(DriveMountPointsTest, HomeFolderComesRightAfterTheRootAndIsOfferedOnce) {
    const std::vector<TMount> mounts = {
        {"/media/ann/USB", "vfat", "/dev/sdb1"}, {"/home", "ext4", "/dev/vda2"}, {"/home/ann", "nfs", "server:/ann"}};
    struct Case {
        const char* name;
        std::string home;
        TStringList expected;
    };
    // Home takes the second place even where it is no mount, as /home/bob shows; the rest stays
    // sorted. "/home/ann/" must lose its slash to be recognised as the mount /home/ann, or it
    // would appear twice. A home that is unusable is left out without disturbing the other
    // entries.
    const Case cases[] = {
        {"home inside the root file system", "/home/bob", {"/", "/home/bob", "/home", "/home/ann", "/media/ann/USB"}},
        {"home that is itself a mount point", "/home/ann", {"/", "/home/ann", "/home", "/media/ann/USB"}},
        {"home written with a final slash", "/home/ann/", {"/", "/home/ann", "/home", "/media/ann/USB"}},
        {"home that is the root", "/", {"/", "/home", "/home/ann", "/media/ann/USB"}},
        {"no home", "", {"/", "/home", "/home/ann", "/media/ann/USB"}},
        {"home that is no folder", "/etc/hosts", {"/", "/home", "/home/ann", "/media/ann/USB"}},
        {"home that is not absolute", "ann", {"/", "/home", "/home/ann", "/media/ann/USB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DriveMountPoints(mounts, c.home, IsFolderExceptHostsFile), c.expected);
    }
}

TEST(DriveComboBoxTest, ListsRootFirstThenHomeAndNeverSystemFolders) {
    TDriveComboBox box;
    ASSERT_GE(box.count(), 1);
    EXPECT_EQ(box.itemText(0), QStringLiteral("/"));
    EXPECT_EQ(box.Drive(), "/");
    const std::string home = fs::path(QDir::homePath().toStdString()).lexically_normal().string();
    // A home equal to the root adds no second entry, and a missing one is not offered, so the
    // check applies only otherwise.
    if (home != "/" && fs::is_directory(home)) {
        ASSERT_GE(box.count(), 2);
        EXPECT_EQ(box.Drives()[1], home);
    }
    for (const std::string& drive : box.Drives()) {
        SCOPED_TRACE(drive);
        // The slash added to the prefix limits the match to whole names, so a folder such as
        // /system is not taken for part of /sys.
        for (const char* system : {"/proc", "/sys", "/dev"})
            EXPECT_FALSE(drive == system || drive.starts_with(std::string(system) + "/"));
        EXPECT_TRUE(fs::is_directory(drive));
    }
}

// Three drives: the root and two folders of a temporary tree, one beside a folder whose name begins
// like it, so that a drive holds a folder only by whole names.
class DriveChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resolves links in the temporary path first, so the comparisons of path strings do not
        // depend on whether a widget resolves them.
        const fs::path top = fs::canonical(FTemp.Path());
        FDriveA = (top / "a").string();
        FDriveB = (top / "b").string();
        FBeside = (top / "ab").string();
        // The order matters: create_directory makes one level only, so "a" has to exist before
        // "a/sub".
        for (const std::string& dir : {FDriveA, FDriveA + "/sub", FDriveB, FBeside})
            fs::create_directory(dir);
        // Fixes the positions that Choose relies on: 0 is the root, 1 is FDriveA and 2 is FDriveB.
        FBox.SetDrives({"/", FDriveA, FDriveB});
        FBox.SetDirList(&FList);
    }

    // QComboBox sends activated for a choice by the user, not for setCurrentIndex, so the tests
    // send it themselves. Sending it does not move the box's current index.
    void Choose(int index) { emit FBox.activated(index); }

    // Members are destroyed in reverse order: the box goes before the list it was given, and the
    // folder outlives both widgets.
    TTempFolder FTemp;
    std::string FDriveA, FDriveB, FBeside;
    TFolderListBox FList;
    TDriveComboBox FBox;
};

TEST_F(DriveChoiceTest, BoxShowsTheDriveHoldingTheListsFolder) {
    struct Case {
        const char* name;
        std::string folder;
        std::string drive;
    };
    const Case cases[] = {
        {"the drive's own folder", FDriveA, FDriveA},
        {"a folder below a drive", FDriveA + "/sub", FDriveA},
        {"a folder whose name only begins like a drive", FBeside, "/"},
        {"the root", "/", "/"},
    };
    // The root holds every folder, so the deepest matching drive must win: "a/sub" lies under both
    // "/" and "a" and shows "a". "ab" merely begins with the same letters and falls back to "/".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FList.SetDirectory(c.folder);
        EXPECT_EQ(FBox.Drive(), c.drive);
    }
}

TEST_F(DriveChoiceTest, ChoosingDriveMovesTheListThereUnlessItIsAlreadyOnIt) {
    FList.SetDirectory(FDriveA + "/sub");
    // The list is already below this drive, so it keeps its subfolder instead of jumping to the
    // top of the drive.
    Choose(1);
    EXPECT_EQ(FList.Directory(), FDriveA + "/sub");

    Choose(2);
    EXPECT_EQ(FList.Directory(), FDriveB);
    EXPECT_EQ(FBox.Drive(), FDriveB);

    // By path the root also contains FDriveB, yet the list has to move: what counts is the drive
    // shown for its folder, which is FDriveB.
    Choose(0);
    EXPECT_EQ(FList.Directory(), "/");
    EXPECT_EQ(FBox.Drive(), "/");
}

TEST_F(DriveChoiceTest, OpeningTheDropDownReadsTheMountsAgainAndKeepsTheChoice) {
    std::vector<TMount> mounts = {{FDriveA, "ext4", "/dev/sdb1"}};
    // Captures by reference, so changes made to mounts below are seen at the next reading. The
    // drives set in SetUp are replaced, which is why FDriveB is expected to be gone before the
    // drop-down is opened.
    FBox.SetMountSource([&mounts] { return mounts; });
    FList.SetDirectory(FDriveA + "/sub");
    ASSERT_EQ(FBox.Drive(), FDriveA);
    ASSERT_EQ(std::count(FBox.Drives().begin(), FBox.Drives().end(), FDriveB), 0);

    mounts.push_back({FDriveB, "vfat", "/dev/sdc1"});
    FBox.showPopup();
    FBox.hidePopup();
    EXPECT_EQ(std::count(FBox.Drives().begin(), FBox.Drives().end(), FDriveB), 1) << "a drive mounted later shows";
    EXPECT_EQ(FBox.Drive(), FDriveA) << "the choice stays";
    EXPECT_EQ(FList.Directory(), FDriveA + "/sub") << "reading the mounts moves nothing";

    // Looks the position up, because the home folder and sorting may shift it. begin() and end()
    // come from separate calls, so this relies on Drives() returning a reference to one list.
    Choose(static_cast<int>(std::find(FBox.Drives().begin(), FBox.Drives().end(), FDriveB) - FBox.Drives().begin()));
    EXPECT_EQ(FList.Directory(), FDriveB);

    // Removes FDriveA while the list stands on FDriveB, so the shown drive must survive although
    // its position may change.
    mounts.erase(mounts.begin());
    FBox.showPopup();
    FBox.hidePopup();
    EXPECT_EQ(std::count(FBox.Drives().begin(), FBox.Drives().end(), FDriveA), 0) << "an unmounted drive goes";
    EXPECT_EQ(FBox.Drive(), FDriveB);
}

TEST(DriveComboBoxTest, WithoutAFolderListTheShownDriveStaysAcrossReadings) {
    const TTempFolder temp;
    const std::string drive = fs::canonical(temp.Path()).string();
    std::vector<TMount> mounts = {{drive, "ext4", "/dev/sdb1"}};
    TDriveComboBox box;
    box.SetMountSource([&mounts] { return mounts; });
    // With a single mount the temporary folder comes last, after the root and a possible home.
    box.setCurrentIndex(static_cast<int>(box.Drives().size()) - 1);
    ASSERT_EQ(box.Drive(), drive);
    // Without a list there is no folder to derive the drive from, so the box must carry its own
    // choice over the new reading.
    mounts.push_back({"/", "ext4", "/dev/vda1"});
    box.showPopup();
    box.hidePopup();
    EXPECT_EQ(box.Drive(), drive);
}

TEST_F(DriveChoiceTest, DriveThatCannotBeOpenedIsReportedAndTheListStays) {
    QSignalSpy failed(&FList, &TFolderListBox::OpenFailed);
    FList.SetDirectory(FDriveA);
    // The box still offers the drive, as its entries were set before the folder disappeared.
    fs::remove(FDriveB);
    // For a real choice Qt moves the current index before it sends activated. Doing the same here
    // makes the later check of Drive() prove that the box went back to FDriveA.
    FBox.setCurrentIndex(2);
    Choose(2);
    EXPECT_EQ(FList.Directory(), FDriveA);
    EXPECT_EQ(FBox.Drive(), FDriveA);
    EXPECT_EQ(failed.count(), 1);
}

} // namespace
