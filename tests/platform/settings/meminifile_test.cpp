/*
 * Checks the in-memory settings class by using TIniFile as the model for its results: the same
 * list of edits goes through both, and the saved bytes must match. The other tests change the file
 * behind the object to show where reads come from, and compare inode numbers to show when
 * UpdateFile really writes. Edits stay in memory until UpdateFile is called.
 */
#include "meminifile.h"

#include "filebytes.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

// What only TMemIniFile does: it reads the file once and writes it once. The rules both settings
// classes share are run through both in iniform_test.cpp.

namespace fs = std::filesystem;

namespace {

class MemIniFileTest : public ::testing::Test {
protected:
    // Identifies the file behind the path; a save that renames a new file into place changes the
    // number. Returns 0 if the path cannot be examined.
    static ino_t Inode(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    TTempFolder FDir;
    const std::string FPath = FDir / "glimber.INI";
};

// One step of an edit list. Erase uses Section alone, so its Key and Value are left empty.
struct TEdit {
    enum { Write, Erase } Kind;
    std::string Section, Key, Value;
};

// Every edit made on the copy in memory and saved once gives the very bytes that the same edits give
// when each is written to the file at once.
TEST_F(MemIniFileTest, OneSaveGivesTheFileThatEditsOneByOneGive) {
    struct Case {
        const char* name;
        std::string before;
        std::vector<TEdit> edits;
    };
    // No expected bytes are written down: TIniFile produces them. A form rule changed in both
    // classes alike would therefore pass here, and has to be caught by tests that spell out the
    // file.
    const std::vector<Case> cases = {
        {"window close on a fresh file",
         "",
         {{TEdit::Write, "Window", "Top", "10"},
          {TEdit::Write, "Window", "Left", "20"},
          {TEdit::Erase, "Filters", "", ""},
          {TEdit::Write, "Filters", "Filter0", "*.txt"},
          {TEdit::Write, "Filters", "Filter1", " *.doc"}}},
        {"window close over a hand-written file",
         "\xEF\xBB\xBF; mine\r\n[window]\r\n top = 1 \r\n[Filters]\r\nFilter0=a\r\nFilter7=z\r\n; about\r\n\r\n"
         "[Other]\r\nk=v\r\n[FILTERS]\r\nFilter1=b",
         {{TEdit::Write, "Window", "Top", "10"},
          {TEdit::Write, "Window", "Left", "20"},
          {TEdit::Erase, "Filters", "", ""},
          {TEdit::Write, "Filters", "Filter0", "x"},
          {TEdit::Write, "Filters", "Filter1", "y"}}},
        {"new keys go after the first occurrence's last key",
         "[A]\nk1=1\n; note\n\n[B]\nb=1\n[A]\nk2=2\n",
         {{TEdit::Write, "a", "new1", "n"},
          {TEdit::Write, "A", "K2", "changed in the second occurrence"},
          {TEdit::Write, "A", "new2", "m"},
          {TEdit::Write, "B", "b", "2"}}},
        {"a section erased and written again moves to the end",
         "[A]\nk=1\n[B]\nb=1",
         {{TEdit::Erase, "A", "", ""}, {TEdit::Write, "A", "k", "2"}, {TEdit::Write, "A", "k", "3"}}},
        {"keys before any section and empty sections",
         "k=0\n[]\n[A]\n;k=1\n",
         {{TEdit::Write, "A", "k", "1"}, {TEdit::Write, "", "k", "e"}, {TEdit::Erase, "missing", "", ""}}},
        {"a header without its bracket", "[A\nk=1\n", {{TEdit::Write, "A", "k", "2"}, {TEdit::Write, "A", "j", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string classicPath = FDir / "classic.INI";
        WriteBytes(classicPath, c.before);
        TIniFile classic(classicPath);
        for (const TEdit& edit : c.edits)
            edit.Kind == TEdit::Write ? classic.WriteString(edit.Section, edit.Key, edit.Value)
                                      : classic.EraseSection(edit.Section);
        // Complete at this point without a save, as TIniFile has written after each edit.
        const std::string expected = ReadBytes(classicPath);

        WriteBytes(FPath, c.before);
        TMemIniFile batch(FPath);
        for (const TEdit& edit : c.edits)
            edit.Kind == TEdit::Write ? batch.WriteString(edit.Section, edit.Key, edit.Value)
                                      : batch.EraseSection(edit.Section);
        EXPECT_EQ(ReadBytes(FPath), c.before) << "nothing is written before UpdateFile";
        // Compares with the other object and not with edit.Value, because a later edit may have
        // replaced the value: where k is written as 2 and then 3, both must answer 3 on each turn.
        // The batch object answers from memory, before its save.
        for (const TEdit& edit : c.edits) {
            if (edit.Kind == TEdit::Write) {
                EXPECT_EQ(batch.ReadString(edit.Section, edit.Key, "dflt"),
                          classic.ReadString(edit.Section, edit.Key, "dflt"))
                    << edit.Section << "/" << edit.Key;
            }
        }
        batch.UpdateFile();
        EXPECT_EQ(ReadBytes(FPath), expected);
    }
}

TEST_F(MemIniFileTest, ReadsComeFromTheCopyReadAtTheStart) {
    WriteBytes(FPath, "[Window]\nTop=0x40\nLeft=  -7\n[Filters]\nFilter0=*.txt\n");
    const TMemIniFile settings(FPath);
    // Changes the file after the object was built. Top now tells the sources apart: 64 from 0x40
    // in the copy, 1 from the disk.
    WriteBytes(FPath, "[Window]\nTop=1\n");
    EXPECT_EQ(settings.ReadInteger("Window", "Top", 5), 64);
    EXPECT_EQ(settings.ReadInteger("window", "LEFT", 5), -7);
    EXPECT_EQ(settings.ReadString("Filters", "Filter0", ""), "*.txt");
    EXPECT_EQ(settings.ReadString("Filters", "Filter1", "dflt"), "dflt");
}

TEST_F(MemIniFileTest, UpdateFileReplacesTheFileOnceAndOnlyWhenSomethingChanged) {
    WriteBytes(FPath, "[Window]\nTop=1\n");
    const ino_t original = Inode(FPath);
    TMemIniFile settings(FPath);
    // An erase that finds nothing must not count as a change, or the UpdateFile after it would
    // replace the file.
    settings.EraseSection("Filters");
    settings.UpdateFile();
    EXPECT_EQ(Inode(FPath), original) << "erasing an absent section changes nothing";

    settings.WriteInteger("Window", "Top", 2);
    settings.WriteInteger("Window", "Left", 3);
    settings.UpdateFile();
    // Taken after the save that follows two edits, as the reference for the last check.
    const ino_t replaced = Inode(FPath);
    EXPECT_NE(replaced, original);
    EXPECT_EQ(ReadBytes(FPath), "[Window]\nTop=2\nLeft=3\n");
    // The single entry is the settings file itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(FDir.Path()), fs::directory_iterator()), 1)
        << "no temporary file left";

    // A successful save has to clear the record of changes; otherwise this call would put yet
    // another file in place.
    settings.UpdateFile();
    EXPECT_EQ(Inode(FPath), replaced) << "a second UpdateFile without changes writes nothing";
}

} // namespace
