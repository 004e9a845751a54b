/*
 * Checks what TIniFile does to the bytes on disk. The tests write a file with known content, call
 * the class and mostly compare the whole file afterwards, since comments, line ends and foreign
 * lines have to survive an edit. WriteString changes one value or adds what is missing, while
 * EraseSection takes out whole sections and must leave the file as it was when there is nothing to
 * erase or it cannot be read.
 */
#include "inifile.h"

#include "filebytes.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

// What only TIniFile does: it reads and writes the file at every call. The rules both settings
// classes share are run through both in iniform_test.cpp.

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Has to be declared before FPath, whose initializer uses it; members are initialized in order
    // of declaration.
    TTempFolder FDir;
    const std::string FPath = FDir / "glimber.INI";
};

TEST_F(IniFileTest, EveryCallReadsTheFileAfresh) {
    WriteBytes(FPath, "[Window]\nTop=1\n");
    // One object lives through all three contents, so a value remembered from an earlier call
    // would show. The default 9 differs from both stored numbers and cannot pass for a successful
    // read.
    const TIniFile ini(FPath);
    EXPECT_EQ(ini.ReadInteger("Window", "Top", 9), 1);
    WriteBytes(FPath, "[Window]\nTop=2\n");
    EXPECT_EQ(ini.ReadInteger("Window", "Top", 9), 2);
    WriteBytes(FPath, "[Other]\n");
    EXPECT_EQ(ini.ReadString("Window", "Top", "dflt"), "dflt");
}

TEST_F(IniFileTest, WriteStringKeepsEveryOtherLineByteForByte) {
    struct Case {
        const char* name;
        std::string before;
        std::string section, key, value;
        std::string after;
    };
    // A new key goes right after the last key of its section, or after the header if there is
    // none. Left=2 therefore lands below Top=1 and above "; about filters", which stays next to
    // the section it describes. When a value changes, the indent, the spelling of the key and the
    // blanks around the equals sign stay: "  TOP = 5" becomes "  TOP = 7". The value " 2" is
    // written in quotes, which keep its leading blank apart from the blanks that may surround a
    // value.
    const std::vector<Case> cases = {
        {"only the value changes", "; by hand\r\n[window]\r\n  TOP = 5\r\nLeft=3\r\n\r\n[Other]\r\n\xFFx=1\r\n",
         "Window", "Top", "7", "; by hand\r\n[window]\r\n  TOP = 7\r\nLeft=3\r\n\r\n[Other]\r\n\xFFx=1\r\n"},
        {"new key after the section's last key", "[Window]\nTop=1\n; about filters\n\n[Filters]\nFilter0=*.txt\n",
         "Window", "Left", "2", "[Window]\nTop=1\nLeft=2\n; about filters\n\n[Filters]\nFilter0=*.txt\n"},
        {"new key into a section without keys", "[Window]\n;Left=1\n[Filters]\n", "Window", "Left", "2",
         "[Window]\nLeft=2\n;Left=1\n[Filters]\n"},
        {"new section at the end", "[Other]\nx=1\n", "Window", "Left", "2", "[Other]\nx=1\n[Window]\nLeft=2\n"},
        {"last line gets its line end", "[Other]\nx=1", "Window", "Left", "2", "[Other]\nx=1\n[Window]\nLeft=2\n"},
        {"new lines take the file's line end", "[Other]\r\nx=1\r\n", "Window", "Left", "2",
         "[Other]\r\nx=1\r\n[Window]\r\nLeft=2\r\n"},
        {"empty file", "", "Window", "Left", "2", "[Window]\nLeft=2\n"},
        {"byte order mark stays", "\xEF\xBB\xBF[Window]\nLeft=1\n", "Window", "Left", "2",
         "\xEF\xBB\xBF[Window]\nLeft=2\n"},
        {"first of two keys changes", "[Window]\nLeft=1\nLeft=9\n", "Window", "Left", "2",
         "[Window]\nLeft=2\nLeft=9\n"},
        {"key before any section stays", "Left=1\n[Window]\n", "Window", "Left", "2", "Left=1\n[Window]\nLeft=2\n"},
        {"empty value filled", "[Window]\nLeft=\n", "Window", "Left", "2", "[Window]\nLeft=2\n"},
        {"value that needs quotes", "[Window]\nLeft=1\n", "Window", "Left", " 2", "[Window]\nLeft=\" 2\"\n"},
        {"names trimmed", "[Window]\n", " Window ", " Left ", "2", "[Window]\nLeft=2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(FPath, c.before);
        TIniFile(FPath).WriteString(c.section, c.key, c.value);
        EXPECT_EQ(ReadBytes(FPath), c.after);
    }
}

TEST_F(IniFileTest, EraseSectionRemovesEveryOccurrenceAndNothingElse) {
    struct Case {
        const char* name;
        std::string before;
        std::string after; // after erasing "filters"
    };
    // A section runs from its header to the next header or the end of the file, so the comments
    // and blank lines in between go with it, while "; top" before the header stays. In the second
    // case both spellings of the header match "filters", and c=3 goes too although no line end
    // follows it.
    const std::vector<Case> cases = {
        {"header to next header", "; top\n[Filters]\nFilter0=a\n; note\n\n[Window]\nTop=1\n",
         "; top\n[Window]\nTop=1\n"},
        {"every occurrence, any case", "[FILTERS]\na=1\n[W]\nb=2\n[filters]\nc=3", "[W]\nb=2\n"},
        {"last section", "[W]\r\nb=2\r\n[Filters]\r\nFilter9=x\r\n", "[W]\r\nb=2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(FPath, c.before);
        TIniFile(FPath).EraseSection("filters");
        EXPECT_EQ(ReadBytes(FPath), c.after);
    }
}

// Saving a shorter list depends on this order: WriteString alone would replace Filter0 and leave
// Filter1 and Filter2 behind. After the erase the section no longer exists, so the write adds it
// anew at the end.
TEST_F(IniFileTest, EraseThenWriteLeavesNoOldKeys) {
    WriteBytes(FPath, "[Window]\nTop=1\n[Filters]\nFilter0=a\nFilter1=b\nFilter2=c\n; end\n");
    TIniFile ini(FPath);
    ini.EraseSection("Filters");
    ini.WriteString("Filters", "Filter0", "x");
    EXPECT_EQ(ReadBytes(FPath), "[Window]\nTop=1\n[Filters]\nFilter0=x\n");
    EXPECT_EQ(ini.ReadString("Filters", "Filter1", "gone"), "gone");
}

TEST_F(IniFileTest, EraseOfAbsentSectionLeavesTheFileAlone) {
    // No file exists yet, and erasing from it must neither fail nor create one.
    TIniFile(FPath).EraseSection("Filters");
    EXPECT_FALSE(fs::exists(FPath));

    WriteBytes(FPath, "[Window]\nTop=1");
    struct stat before {};
    ASSERT_EQ(stat(FPath.c_str(), &before), 0);
    TIniFile(FPath).EraseSection("Filters");
    struct stat after {};
    ASSERT_EQ(stat(FPath.c_str(), &after), 0);
    // The same inode shows that no new file was put in the old one's place, which equal bytes
    // alone would not tell.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadBytes(FPath), "[Window]\nTop=1");
}

// A file that exists but cannot be read would lose its content if an erase started from "empty".
TEST_F(IniFileTest, EraseInAFileThatCannotBeReadThrowsAndChangesNothing) {
    // A folder in place of the file makes reading fail even for root, whom file permissions would
    // not stop. The path does exist, so this must not be taken for the harmless case of an absent
    // file.
    const std::string folder = FDir / "folder";
    WriteBytes(folder + "/keep", "x");
    TIniFile ini(folder);
    EXPECT_THROW(ini.EraseSection("Window"), EIniFileError);
    EXPECT_EQ(ReadBytes(folder + "/keep"), "x");
}

} // namespace
