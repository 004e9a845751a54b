#include "filelistbox.h"

#include "filebytes.h"
#include "tempfolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& path) {
    WriteBytes(path, "x");
}

// A folder holding plain files of several names next to entries no file list shows: a hidden
// file, a FIFO and a dangling link (system files), and folders.
class FileListBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The name with a leading blank lets a mask piece with a leading blank match it while
        // leaving c.txt alone.
        for (const char* name : {"a.zip", "B.ZIP", "c.txt", " c.txt", "noext", ".h.zip"})
            Touch(Dir() / name);
        ASSERT_EQ(mkfifo((Dir() / "p.zip").c_str(), 0600), 0);
        fs::create_symlink(Dir() / "missing", Dir() / "dangling.zip");
        for (const char* name : {"dir.zip", "sub", "Zeta", ".hdir"})
            fs::create_directory(Dir() / name);
    }

    fs::path Dir() const { return FTemp.Path(); }

    // The rows must show what Names() holds, in the same order.
    static void ExpectRowsMatchNames(const TFileListBox& box) {
        // Stops here on a mismatch, because the loop would otherwise index Names() beyond its end.
        ASSERT_EQ(box.count(), static_cast<int>(box.Names().size()));
        for (int row = 0; row < box.count(); ++row)
            EXPECT_EQ(box.item(row)->text().toStdString(), box.Names()[row]);
    }

    TTempFolder FTemp;
};

TEST_F(FileListBoxTest, NamesOfAllMaskPiecesFormOneListInOrderWithoutRegardToCase) {
    struct Case {
        const char* name;
        std::string mask;
        TStringList expected;
    };
    const Case cases[] = {
        {"one piece", "*.zip", {"a.zip", "B.ZIP"}},
        {"pieces merged into one sorted list", "*.txt;*.zip", {" c.txt", "a.zip", "B.ZIP", "c.txt"}},
        {"a name fitting two pieces is listed once", "*.zip;a*", {"a.zip", "B.ZIP"}},
        {"blanks in a piece are kept", "*.zip; *.txt", {" c.txt", "a.zip", "B.ZIP"}},
        {"empty pieces find nothing", ";*.txt;", {" c.txt", "c.txt"}},
        {"empty mask", "", {}},
        {"star dot star also fits a name without a dot", "*.*", {" c.txt", "a.zip", "B.ZIP", "c.txt", "noext"}},
    };
    TFileListBox box;
    box.SetDirectory(Dir().string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.SetMask(c.mask);
        EXPECT_EQ(box.Names(), c.expected);
        ExpectRowsMatchNames(box);
    }
}

TEST_F(FileListBoxTest, ListIsReadWhenFolderOrMaskIsSetAndNotOtherwise) {
    TFileListBox box;
    box.SetMask("*.zip");
    box.SetDirectory(Dir().string());
    Touch(Dir() / "late.zip");
    EXPECT_EQ(box.Names(), (TStringList{"a.zip", "B.ZIP"}));

    // Setting the mask it already has must still read the folder; a shortcut for unchanged values
    // would leave late.zip out.
    box.SetMask("*.zip");
    EXPECT_EQ(box.Names(), (TStringList{"a.zip", "B.ZIP", "late.zip"}));

    Touch(Dir() / "Later.zip");
    box.Reread();
    EXPECT_EQ(box.Names(), (TStringList{"a.zip", "B.ZIP", "late.zip", "Later.zip"}));
    fs::remove(Dir() / "Later.zip");

    fs::remove(Dir() / "late.zip");
    box.SetDirectory(Dir().string());
    EXPECT_EQ(box.Names(), (TStringList{"a.zip", "B.ZIP"}));
}

TEST_F(FileListBoxTest, FolderThatCannotBeListedGivesEmptyList) {
    struct Case {
        const char* name;
        std::string dir;
    };
    const Case cases[] = {
        {"missing folder", (Dir() / "missing").string()},
        {"a plain file", (Dir() / "a.zip").string()},
        {"no folder", ""},
    };
    TFileListBox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Going back to the good folder first shows that the bad one emptied the list, rather than
        // finding it empty already.
        box.SetDirectory(Dir().string());
        ASSERT_FALSE(box.Names().empty());
        box.SetDirectory(c.dir);
        EXPECT_EQ(box.Directory(), c.dir);
        EXPECT_TRUE(box.Names().empty());
        EXPECT_EQ(box.count(), 0);
    }
}

TEST_F(FileListBoxTest, NameThatIsNotUtf8KeepsItsBytes) {
    // The bytes FF and FE never occur in UTF-8. In the mask below, "?" has to take the single byte
    // FF, FE matches itself and "*" takes ".zip", so matching works on bytes.
    const std::string name = "\xFF\xFE.zip";
    Touch(Dir() / name);
    TFileListBox box;
    box.SetDirectory(Dir().string());
    box.SetMask("?\xFE*");
    EXPECT_EQ(box.Names(), TStringList{name});
    ASSERT_EQ(box.count(), 1);
    EXPECT_FALSE(box.item(0)->text().isEmpty());
}

} // namespace
