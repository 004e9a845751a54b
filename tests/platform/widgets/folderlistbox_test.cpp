#include "filelistbox.h"
#include "folderlistbox.h"
#include "folderrowdelegate.h"
#include "inouterror.h"

#include "filebytes.h"
#include "tempfolder.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& path) {
    WriteBytes(path, "x");
}

// "/", "/tmp", ..., `dir`: the rows above a folder's subfolders.
TStringList PathRows(const std::string& dir) {
    // For "/tmp/x" this gives "/", "/tmp" and "/tmp/x". The last row is the folder itself, so
    // callers take size() - 1 as the current row.
    TStringList rows{"/"};
    fs::path walked("/");
    for (const fs::path& part : fs::path(dir).relative_path()) {
        walked /= part;
        rows.push_back(walked.string());
    }
    return rows;
}

TStringList AllRowPaths(const TFolderListBox& box) {
    TStringList paths;
    for (int row = 0; row < box.count(); ++row)
        paths.push_back(box.RowPath(row));
    return paths;
}

// Compares paths as exact strings and gives -1 when no row has that path.
int RowOf(const TFolderListBox& box, const std::string& path) {
    const TStringList paths = AllRowPaths(box);
    const auto found = std::find(paths.begin(), paths.end(), path);
    return found == paths.end() ? -1 : static_cast<int>(found - paths.begin());
}

// A tree with subfolders in mixed case, a hidden folder, a link to a folder and a FIFO, driving a
// file list with the mask "*.zip".
class FolderListBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary folder may be reached through a link. Expected paths are built from FTop
        // as text, so it is resolved once and used in that one spelling.
        FTop = fs::canonical(FTemp.Path()).string();
        // "beta/child" has to come after "beta", because create_directory makes only the last
        // folder of a path.
        for (const char* name : {"beta", "Alpha", "Delta", "gamma", ".hidden", "beta/child"})
            fs::create_directory(Top() / name);
        fs::create_directory_symlink(Top() / "gamma", Top() / "linked");
        ASSERT_EQ(mkfifo((Top() / "pipe").c_str(), 0600), 0);
        Touch(Top() / "top.zip");
        Touch(Top() / "beta" / "b.zip");
        // The mask and the file list are in place before the first SetDirectory, so that call
        // already fills FFiles.
        FFiles.SetMask("*.zip");
        FBox.SetFileList(&FFiles);
        FBox.SetDirectory(FTop);
    }

    fs::path Top() const { return FTop; }
    std::string In(const char* name) const { return (Top() / name).string(); }

    TTempFolder FTemp;
    std::string FTop;
    // Declared before FBox, and so destroyed after it, because FBox is handed its address. FTemp
    // comes first, so the folder outlives both boxes.
    TFileListBox FFiles;
    TFolderListBox FBox;
};

TEST_F(FolderListBoxTest, RowsInOrderRootPathCurrentThenSubfoldersWithoutRegardToCase) {
    // Neither .hidden nor the FIFO is expected, while the link to a folder counts as a subfolder.
    TStringList expected = PathRows(FTop);
    const int currentRow = static_cast<int>(expected.size()) - 1;
    for (const char* name : {"Alpha", "beta", "Delta", "gamma", "linked"})
        expected.push_back(In(name));

    EXPECT_EQ(AllRowPaths(FBox), expected);
    EXPECT_EQ(FBox.ItemIndex(), currentRow);
    EXPECT_EQ(FBox.Directory(), FTop);
    EXPECT_EQ(FBox.item(0)->text(), QStringLiteral("/"));
    EXPECT_EQ(FBox.item(currentRow)->text(), QString::fromStdString(Top().filename().string()));
    EXPECT_EQ(FBox.item(currentRow + 1)->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(FFiles.Directory(), FTop);
    EXPECT_EQ(FFiles.Names(), TStringList{"top.zip"});
}

// A link to a folder is listed, but a search with subfolders passes it by: its row says so.
TEST_F(FolderListBoxTest, ALinkToAFolderIsMarkedAsALinkAndNamesItsTarget) {
    const int folder = RowOf(FBox, In("gamma"));
    const int link = RowOf(FBox, In("linked"));
    ASSERT_GE(folder, 0);
    ASSERT_GE(link, 0);
    const QListWidgetItem& linkRow = *FBox.item(link);
    EXPECT_EQ(linkRow.text(), QStringLiteral("linked"));
    EXPECT_NE(linkRow.icon().cacheKey(), FBox.item(folder)->icon().cacheKey()) << "a folder's icon";
    EXPECT_TRUE(linkRow.font().italic());
    EXPECT_FALSE(FBox.item(folder)->font().italic());
    EXPECT_TRUE(linkRow.toolTip().contains(QString::fromStdString(In("gamma")))) << linkRow.toolTip().toStdString();
    EXPECT_TRUE(linkRow.toolTip().contains(QStringLiteral("passes links by")));
    EXPECT_EQ(linkRow.data(Qt::AccessibleTextRole).toString(), QStringLiteral("linked (link)"));
    EXPECT_TRUE(FBox.item(folder)->toolTip().isEmpty());

    // Opened, the link is the current folder, searched like any other: its row is not marked.
    FBox.SetDirectory(In("linked"));
    EXPECT_EQ(FBox.Directory(), In("linked"));
    EXPECT_TRUE(FBox.item(FBox.CurrentFolderRow())->toolTip().isEmpty());
}

TEST_F(FolderListBoxTest, EnteringChildSelectsItWithItsParentRowAboveAndReopeningParentGoesBack) {
    // The spy starts after SetUp has set the first folder, so it counts only the changes made
    // below.
    QSignalSpy changed(&FBox, &TFolderListBox::DirectoryChanged);
    const int parentRow = FBox.ItemIndex();
    FBox.SetItemIndex(RowOf(FBox, In("beta")));
    FBox.OpenCurrent();

    EXPECT_EQ(FBox.Directory(), In("beta"));
    EXPECT_EQ(FBox.ItemIndex(), parentRow + 1);
    EXPECT_EQ(FBox.RowPath(parentRow), FTop);
    EXPECT_EQ(FBox.RowPath(parentRow + 2), In("beta/child"));
    // The siblings of beta are gone: with FTop as "/tmp/x", parentRow is 2, beta is row 3 and
    // beta/child row 4, five rows in all.
    EXPECT_EQ(FBox.count(), parentRow + 3);
    EXPECT_EQ(FFiles.Directory(), In("beta"));
    EXPECT_EQ(FFiles.Names(), TStringList{"b.zip"});
    EXPECT_EQ(changed.count(), 1);

    // The run walks back this way: select the parent's row and open it.
    FBox.SetItemIndex(parentRow);
    FBox.OpenCurrent();
    EXPECT_EQ(FBox.Directory(), FTop);
    EXPECT_EQ(FBox.ItemIndex(), parentRow);
    EXPECT_EQ(FFiles.Names(), TStringList{"top.zip"});
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(FolderListBoxTest, ReopeningCurrentRowDoesNotRereadTheFileList) {
    QSignalSpy changed(&FBox, &TFolderListBox::DirectoryChanged);
    const int currentRow = FBox.ItemIndex();
    // Serves as a probe: this name shows up only once the file list has been read again.
    Touch(Top() / "late.zip");

    FBox.OpenCurrent();
    QTest::keyClick(&FBox, Qt::Key_Return);
    // A trailing slash still names the current folder, so this must count as no change.
    FBox.SetDirectory(FTop + "/");
    EXPECT_EQ(FFiles.Names(), TStringList{"top.zip"});
    EXPECT_EQ(FBox.ItemIndex(), currentRow);
    EXPECT_EQ(changed.count(), 0);

    // Entering Alpha, the row right below, and coming back is a real change of folder, so now
    // late.zip must appear.
    FBox.SetItemIndex(currentRow + 1);
    FBox.OpenCurrent();
    FBox.SetItemIndex(currentRow);
    FBox.OpenCurrent();
    EXPECT_EQ(FFiles.Names(), (TStringList{"late.zip", "top.zip"}));
}

TEST_F(FolderListBoxTest, DoubleClickAndEnterOpenTheRow) {
    FBox.resize(300, 600);
    FBox.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FBox));
    const int alphaRow = RowOf(FBox, In("Alpha"));
    // The click position is taken in viewport coordinates, so the row has to be scrolled into view
    // before its rectangle is asked for.
    FBox.scrollToItem(FBox.item(alphaRow));
    const QPoint alpha = FBox.visualItemRect(FBox.item(alphaRow)).center();
    QTest::mouseClick(FBox.viewport(), Qt::LeftButton, {}, alpha);
    QTest::mouseDClick(FBox.viewport(), Qt::LeftButton, {}, alpha);
    EXPECT_EQ(FBox.Directory(), In("Alpha"));

    // The parent of the folder just opened sits on the row directly above it. Key_Enter is the
    // keypad key; other tests press Key_Return.
    FBox.SetItemIndex(FBox.ItemIndex() - 1);
    QTest::keyClick(&FBox, Qt::Key_Enter);
    EXPECT_EQ(FBox.Directory(), FTop);
}

TEST_F(FolderListBoxTest, SetDirectoryTakesPathsInAnyForm) {
    struct Case {
        const char* name;
        std::string dir;
        std::string expected;
    };
    const Case cases[] = {
        {"trailing slash", In("beta") + "/", In("beta")},
        {"dot and dot-dot", FTop + "/./beta/child/..", In("beta")},
        {"relative to the current folder", "child", In("beta/child")},
        {"a link kept as named", In("linked"), In("linked")},
        {"root", "//", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The relative case starts from beta, where the case before it ended, so "child" becomes
        // beta/child. Moving that case elsewhere in the table can change its starting folder.
        if (c.dir != "child")
            FBox.SetDirectory(In("beta"));
        FBox.SetDirectory(c.dir);
        EXPECT_EQ(FBox.Directory(), c.expected);
        EXPECT_EQ(FBox.RowPath(FBox.ItemIndex()), c.expected);
    }
}

TEST_F(FolderListBoxTest, RootListsNoPseudoFileSystemFolders) {
    FBox.SetDirectory("/");
    EXPECT_EQ(FBox.ItemIndex(), 0);
    EXPECT_EQ(FBox.RowPath(0), "/");
    const TStringList rows = AllRowPaths(FBox);
    for (const char* system : {"/proc", "/sys"})
        EXPECT_EQ(std::count(rows.begin(), rows.end(), system), 0) << system;
    // An empty list would pass the checks above, so at least one ordinary folder must be listed.
    EXPECT_NE(std::count(rows.begin(), rows.end(), "/tmp") + std::count(rows.begin(), rows.end(), "/usr"), 0);
}

TEST_F(FolderListBoxTest, FolderThatCannotBeEnteredRaisesAndChangesNothing) {
    struct Case {
        const char* name;
        std::string dir;
    };
    const Case cases[] = {
        {"a plain file", In("top.zip")},
        {"missing folder", In("missing")},
        {"empty path", ""},
    };
    QSignalSpy changed(&FBox, &TFolderListBox::DirectoryChanged);
    // A snapshot of the state before the failures; each case must leave rows, selection and file
    // list exactly like this.
    const TStringList rows = AllRowPaths(FBox);
    const int selected = FBox.ItemIndex();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(FBox.SetDirectory(c.dir), EInOutError);
        EXPECT_EQ(FBox.Directory(), FTop);
        EXPECT_EQ(AllRowPaths(FBox), rows);
        EXPECT_EQ(FBox.ItemIndex(), selected);
        EXPECT_EQ(FFiles.Directory(), FTop);
    }
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(FolderListBoxTest, RowOfFolderRemovedAfterListingRaisesOrReportsWhenOpened) {
    QSignalSpy changed(&FBox, &TFolderListBox::DirectoryChanged);
    QSignalSpy failed(&FBox, &TFolderListBox::OpenFailed);
    const TStringList rows = AllRowPaths(FBox);
    const int alphaRow = RowOf(FBox, In("Alpha"));
    fs::remove(Top() / "Alpha");

    // The rows are not refreshed when a folder disappears, so alphaRow still names the removed
    // one.
    FBox.SetItemIndex(alphaRow);
    EXPECT_THROW(FBox.OpenCurrent(), EInOutError);
    // The same failure started by a key must arrive as the OpenFailed signal instead of an
    // exception. The direct call above emits none, hence the count of one below.
    QTest::keyClick(&FBox, Qt::Key_Return);

    EXPECT_EQ(FBox.Directory(), FTop);
    EXPECT_EQ(AllRowPaths(FBox), rows);
    EXPECT_EQ(FFiles.Names(), TStringList{"top.zip"});
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.at(0).at(0).toString().contains(QStringLiteral("Alpha")));
}

TEST_F(FolderListBoxTest, FolderWithoutPermissionCannotBeEntered) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    struct Case {
        const char* name;
        fs::perms perms;
    };
    // Listing a folder takes the read right and reaching its entries takes the search right. Each
    // case leaves only one of the two, and either lack must be refused.
    const Case cases[] = {
        {"cannot be read", fs::perms::owner_exec},
        {"cannot be searched", fs::perms::owner_read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(Top() / "Alpha", c.perms);
        EXPECT_THROW(FBox.SetDirectory(In("Alpha")), EInOutError);
        EXPECT_EQ(FBox.Directory(), FTop);
        fs::permissions(Top() / "Alpha", fs::perms::owner_all);
    }
}

TEST_F(FolderListBoxTest, FolderNameThatIsNotUtf8CanBeListedAndOpened) {
    const std::string odd = "\xFF";
    fs::create_directory(Top() / odd);
    Touch(Top() / odd / "\xFE.zip");
    // The odd folder was made after FTop was listed, and reopening the current row reads nothing.
    // Entering beta and returning makes the box list FTop again.
    FBox.SetItemIndex(RowOf(FBox, In("beta")));
    FBox.OpenCurrent();
    FBox.SetItemIndex(RowOf(FBox, FTop));
    FBox.OpenCurrent();

    const int oddRow = RowOf(FBox, FTop + "/" + odd);
    // Stops before a row of -1 could be selected and opened.
    ASSERT_GE(oddRow, 0);
    FBox.SetItemIndex(oddRow);
    FBox.OpenCurrent();
    EXPECT_EQ(FBox.Directory(), FTop + "/" + odd);
    EXPECT_EQ(FFiles.Names(), TStringList{"\xFE.zip"});
}

TEST_F(FolderListBoxTest, RowsAreSixteenPixelsUnlessTheFontNeedsMore) {
    QFont large = FBox.font();
    large.setPixelSize(40);
    FBox.setFont(large);
    EXPECT_GE(FBox.sizeHintForRow(0), QFontMetrics(large).height());

    // Text of 6 pixels is lower than the minimum, so the row height stays at 16.
    QFont small = FBox.font();
    small.setPixelSize(6);
    FBox.setFont(small);
    EXPECT_EQ(FBox.sizeHintForRow(0), 16);

    QFont usual = FBox.font();
    usual.setPixelSize(12);
    FBox.setFont(usual);
    EXPECT_EQ(FBox.sizeHintForRow(0), std::max(16, QFontMetrics(usual).height()));
}

// A folder of thousands of subfolders is ordinary; measuring every row's text each time the list
// moves made a walk through one take minutes.
TEST_F(FolderListBoxTest, ThousandsOfSubfoldersAreShownWithoutMeasuringEachRow) {
    // Counts the calls to sizeHint and passes them on, so the rows keep their real size. The
    // counter is mutable because sizeHint is const.
    class CountingDelegate : public TFolderRowDelegate {
    public:
        using TFolderRowDelegate::TFolderRowDelegate;
        QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
            ++Measured;
            return TFolderRowDelegate::sizeHint(option, index);
        }
        mutable int Measured = 0;
    };
    constexpr int subfolders = 3000;
    for (int i = 0; i < subfolders; ++i)
        fs::create_directories(Top() / "many" / ("sub" + std::to_string(i)));
    auto* counting = new CountingDelegate(&FBox);
    // The counter is installed and the box shown before the big folder is opened, so the layout of
    // its rows goes through the counter.
    FBox.setItemDelegate(counting);
    FBox.show();
    FBox.SetDirectory(In("many"));
    // Qt may put off the layout until events are handled; without this the count could be read
    // before any measuring took place.
    QCoreApplication::processEvents();

    const int currentRow = static_cast<int>(PathRows(In("many")).size()) - 1;
    EXPECT_EQ(FBox.count(), currentRow + 1 + subfolders);
    EXPECT_EQ(FBox.ItemIndex(), currentRow);
    // Measuring each of the 3000 rows even once would far exceed this limit, which leaves room for
    // a few rows in view.
    EXPECT_LT(counting->Measured, 100);
}

} // namespace
