#include "inifile.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "inifile_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
        FPath = (FDir / "glimber.INI").string();
    }
    void TearDown() override { fs::remove_all(FDir); }

    static void Put(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(FDir))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path FDir;
    std::string FPath;
};

TEST_F(IniFileTest, ReadIntegerFollowsTheConversionRules) {
    struct Case {
        const char* name;
        std::string stored; // the text after "=" in the file
        int expected;
    };
    const int dflt = 777;
    const std::vector<Case> cases = {
        {"plain decimal", "12", 12},
        {"plus sign", "+5", 5},
        {"minus sign", "-5", -5},
        {"minus zero", "-0", 0},
        {"leading zeros", "000000000000012", 12},
        {"largest", "2147483647", INT_MAX},
        {"smallest", "-2147483647", -INT_MAX},
        {"one above largest", "2147483648", dflt},
        {"INT_MIN is out of range", "-2147483648", dflt},
        {"far too many digits", "99999999999999999999999", dflt},
        {"blanks around the value belong to the file form", "   12   ", 12},
        {"leading spaces inside quotes skipped", "\"  12\"", 12},
        {"trailing space inside quotes", "\"12 \"", dflt},
        {"leading tab inside quotes", "\"\t12\"", dflt},
        {"space after sign", "- 5", dflt},
        {"two signs", "--5", dflt},
        {"sign alone", "-", dflt},
        {"empty", "", dflt},
        {"letters", "abc", dflt},
        {"digits then letters", "12abc", dflt},
        {"decimal point", "1.0", dflt},
        {"digit groups", "1 000", dflt},
        {"0x prefix", "0x40", 64},
        {"0X prefix", "0X40", 64},
        {"0x bare", "0x", dflt},
        {"0x of one digit", "0x1", 1},
        {"0x with bad digit", "0x1G", dflt},
        {"0x after a space is not replaced", "\" 0x40\"", dflt},
        {"x without 0", "x40", dflt},
        {"dollar all ones is -1", "$FFFFFFFF", -1},
        {"dollar lower case", "$ffffffff", -1},
        {"0x all ones is -1", "0xFFFFFFFF", -1},
        {"dollar top bit", "$80000000", INT_MIN},
        {"dollar largest positive", "$7FFFFFFF", INT_MAX},
        {"dollar leading zeros are not significant", "$000000000001", 1},
        {"dollar zeros only", "$0000", 0},
        {"dollar nine significant digits", "$123456789", dflt},
        {"dollar alone", "$", dflt},
        {"sign before dollar", "-$1", dflt},
        {"sign after dollar", "$-1", dflt},
        {"dollar then space", "$ 1", dflt},
    };
    std::string content = "[Window]\n";
    for (std::size_t i = 0; i < cases.size(); ++i)
        content += "Key" + std::to_string(i) + "=" + cases[i].stored + "\n";
    Put(FPath, content);

    const TIniFile ini(FPath);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(ini.ReadInteger("Window", "Key" + std::to_string(i), dflt), cases[i].expected);
    }
    EXPECT_EQ(ini.ReadInteger("Window", "Absent", dflt), dflt);
}

TEST_F(IniFileTest, ReadStringFindsKeysByTheFileForm) {
    struct Case {
        const char* name;
        std::string content;
        std::string expected; // of Window/Top, default "dflt"
    };
    const std::vector<Case> cases = {
        {"as stored", "[Window]\nTop=*.txt\n", "*.txt"},
        {"names ignore case", "[wINDOW]\ntop=5\n", "5"},
        {"blanks around names and value", "  [ Window ]  \n \t Top \t= \t5 x \t\n", "5 x"},
        {"double quotes removed", "[Window]\nTop=\" 5 \"\n", " 5 "},
        {"single quotes removed", "[Window]\nTop=' 5 '\n", " 5 "},
        {"unequal quotes kept", "[Window]\nTop=\"5'\n", "\"5'"},
        {"one quote kept", "[Window]\nTop=\"\n", "\""},
        {"empty value is no default", "[Window]\nTop=\n", ""},
        {"equals sign inside the value", "[Window]\nTop=a=b\n", "a=b"},
        {"semicolon inside the value", "[Window]\nTop=a;b\n", "a;b"},
        {"absent key", "[Window]\nLeft=5\n", "dflt"},
        {"absent section", "[Other]\nLeft=5\n", "dflt"},
        {"key of another section", "[Other]\nTop=5\n[Window]\n", "dflt"},
        {"key before any section", "Top=5\n[Window]\n", "dflt"},
        {"comment is no key", "[Window]\n;Top=5\n  ; Top=6\n", "dflt"},
        {"line without equals is no key", "[Window]\nTop\n", "dflt"},
        {"first of two keys", "[Window]\nTop=1\nTop=2\n", "1"},
        {"section given twice", "[Window]\nLeft=1\n[Other]\nTop=0\n[Window]\nTop=2\n", "2"},
        {"header text after bracket", "[Window] ; placement\nTop=5\n", "5"},
        {"CRLF line ends", "[Window]\r\nTop=5\r\n", "5"},
        {"CR line ends", "[Window]\rTop=5\r", "5"},
        {"last line without line end", "[Window]\nTop=5", "5"},
        {"byte order mark", "\xEF\xBB\xBF[Window]\nTop=5\n", "5"},
        {"bytes that are not UTF-8", "[Window]\nTop=\xFF\xFE\x80\n", "\xFF\xFE\x80"},
        {"zero byte inside the value", "[Window]\nTop=a\0b\n"s, "a\0b"s},
        {"empty file", "", "dflt"},
    };
    const TIniFile ini(FPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(FPath, c.content);
        EXPECT_EQ(ini.ReadString("Window", "Top", "dflt"), c.expected);
    }
}

TEST_F(IniFileTest, ReadStringReturnsAtMost1023Characters) {
    const std::string exact(1023, 'a');
    const std::string longer = std::string(1023, 'b') + "cdef";
    Put(FPath, "[S]\nExact=" + exact + "\nLonger=" + longer + "\n");
    const TIniFile ini(FPath);
    EXPECT_EQ(ini.ReadString("S", "Exact", ""), exact);
    EXPECT_EQ(ini.ReadString("S", "Longer", ""), longer.substr(0, 1023));
}

TEST_F(IniFileTest, MissingOrUnreadableFileReadsAsEmpty) {
    const std::string folder = (FDir / "folder").string();
    const std::string fifo = (FDir / "fifo").string();
    fs::create_directory(folder);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Put((FDir / "file").string(), "[Window]\nTop=5\n");
    const std::string oversized = (FDir / "oversized.INI").string();
    Put(oversized, "[Window]\nTop=5\n" + std::string(1 << 20, ' '));

    for (const std::string& path : {FPath, folder, fifo, (FDir / "file" / "below.INI").string(), oversized}) {
        SCOPED_TRACE(path);
        const TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("Window", "Top", "dflt"), "dflt");
        EXPECT_EQ(ini.ReadInteger("Window", "Top", 9), 9);
    }
    EXPECT_FALSE(fs::exists(FPath)) << "reading must not create the file";
}

TEST_F(IniFileTest, WrittenValuesReadBackExactly) {
    const std::vector<std::string> values = {
        "",         "*.txt", " leading blank",  "trailing tab\t",  "\"quoted\"",     "'single'", "\"",
        "\"a\"b\"", "a=b",   "; not a comment", "[not a section]", "\xFF\xFE bytes", "a\0b"s,    std::string(1023, 'z'),
    };
    TIniFile ini(FPath);
    for (std::size_t i = 0; i < values.size(); ++i)
        ini.WriteString("Filters", "Filter" + std::to_string(i), values[i]);
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE("Filter" + std::to_string(i));
        EXPECT_EQ(ini.ReadString("Filters", "Filter" + std::to_string(i), "dflt"), values[i]);
    }
    // Writing again over every key changes each in place.
    for (std::size_t i = 0; i < values.size(); ++i)
        ini.WriteString("filters", "FILTER" + std::to_string(i), values[values.size() - 1 - i]);
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE("Filter" + std::to_string(i) + " rewritten");
        EXPECT_EQ(ini.ReadString("Filters", "Filter" + std::to_string(i), "dflt"), values[values.size() - 1 - i]);
    }
}

TEST_F(IniFileTest, WriteIntegerWritesDecimal) {
    struct Case {
        int value;
        int readBack; // INT_MIN is written, but the reading rules stop at -2147483647
    };
    TIniFile ini(FPath);
    for (const Case c : {Case{0, 0}, Case{64, 64}, Case{-1, -1}, Case{INT_MAX, INT_MAX}, Case{INT_MIN, 5}}) {
        SCOPED_TRACE(c.value);
        ini.WriteInteger("Window", "Top", c.value);
        EXPECT_EQ(ini.ReadString("Window", "Top", ""), std::to_string(c.value));
        EXPECT_EQ(ini.ReadInteger("Window", "Top", 5), c.readBack);
    }
    EXPECT_EQ(Get(FPath), "[Window]\nTop=-2147483648\n");
}

TEST_F(IniFileTest, WriteStringKeepsEveryOtherLineByteForByte) {
    struct Case {
        const char* name;
        std::string before;
        std::string section, key, value;
        std::string after;
    };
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
        Put(FPath, c.before);
        TIniFile(FPath).WriteString(c.section, c.key, c.value);
        EXPECT_EQ(Get(FPath), c.after);
    }
}

TEST_F(IniFileTest, EraseSectionRemovesEveryOccurrenceAndNothingElse) {
    struct Case {
        const char* name;
        std::string before;
        std::string after; // after erasing "filters"
    };
    const std::vector<Case> cases = {
        {"header to next header", "; top\n[Filters]\nFilter0=a\n; note\n\n[Window]\nTop=1\n",
         "; top\n[Window]\nTop=1\n"},
        {"every occurrence, any case", "[FILTERS]\na=1\n[W]\nb=2\n[filters]\nc=3", "[W]\nb=2\n"},
        {"last section", "[W]\r\nb=2\r\n[Filters]\r\nFilter9=x\r\n", "[W]\r\nb=2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(FPath, c.before);
        TIniFile(FPath).EraseSection("filters");
        EXPECT_EQ(Get(FPath), c.after);
    }
}

TEST_F(IniFileTest, EraseThenWriteLeavesNoOldKeys) {
    Put(FPath, "[Window]\nTop=1\n[Filters]\nFilter0=a\nFilter1=b\nFilter2=c\n; end\n");
    TIniFile ini(FPath);
    ini.EraseSection("Filters");
    ini.WriteString("Filters", "Filter0", "x");
    EXPECT_EQ(Get(FPath), "[Window]\nTop=1\n[Filters]\nFilter0=x\n");
    EXPECT_EQ(ini.ReadString("Filters", "Filter1", "gone"), "gone");
}

TEST_F(IniFileTest, EraseOfAbsentSectionLeavesTheFileAlone) {
    TIniFile(FPath).EraseSection("Filters");
    EXPECT_FALSE(fs::exists(FPath));

    Put(FPath, "[Window]\nTop=1");
    struct stat before {};
    ASSERT_EQ(stat(FPath.c_str(), &before), 0);
    TIniFile(FPath).EraseSection("Filters");
    struct stat after {};
    ASSERT_EQ(stat(FPath.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Get(FPath), "[Window]\nTop=1");
}

TEST_F(IniFileTest, WriteReplacesTheWholeFileAndKeepsItsPermissions) {
    Put(FPath, "[Window]\nTop=1\n");
    ASSERT_EQ(chmod(FPath.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(stat(FPath.c_str(), &before), 0);

    TIniFile(FPath).WriteInteger("Window", "Top", 2);

    struct stat after {};
    ASSERT_EQ(stat(FPath.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed over the old one, not the old one rewritten";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"glimber.INI"}) << "no temporary file left behind";
    EXPECT_EQ(Get(FPath), "[Window]\nTop=2\n");
}

TEST_F(IniFileTest, WriteThroughALinkReplacesTheFileItNames) {
    const fs::path real = FDir / "real" / "settings.INI";
    fs::create_directory(real.parent_path());
    Put(real.string(), "[Window]\nTop=1\n");
    fs::create_symlink("real/settings.INI", FPath);

    TIniFile(FPath).WriteInteger("Window", "Top", 2);

    EXPECT_TRUE(fs::is_symlink(FPath));
    EXPECT_EQ(Get(real.string()), "[Window]\nTop=2\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(IniFileTest, RefusedWriteThrowsUnableToWriteWithThePath) {
    // Root may write almost anywhere, so these paths fail for reasons permissions do not decide.
    const std::string file = (FDir / "file").string();
    const std::string folder = (FDir / "folder").string();
    const std::string fifo = (FDir / "fifo").string();
    Put(file, "[Window]\nTop=5\n");
    fs::create_directory(folder);
    Put(folder + "/keep", "x");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"its folder is a file", file + "/glimber.INI"},
        {"its folder does not exist", (FDir / "absent" / "glimber.INI").string()},
        {"below /proc", "/proc/glimber.INI"},
        {"it is a folder", folder},
        {"it is a FIFO", fifo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIniFile ini(c.path);
        const std::string expected = "Unable to write to " + c.path;
        try {
            ini.WriteString("Window", "Top", "1");
            ADD_FAILURE() << "WriteString did not throw";
        } catch (const EIniFileError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
        try {
            ini.WriteInteger("Window", "Left", 1);
            ADD_FAILURE() << "WriteInteger did not throw";
        } catch (const EIniFileError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
    EXPECT_EQ(Get(file), "[Window]\nTop=5\n");
    EXPECT_EQ(Get(folder + "/keep"), "x");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(IniFileTest, UnreadableFileIsNotOverwritten) {
    // A file that exists but cannot be read would lose its content if a write started from "empty".
    const std::string folder = (FDir / "folder").string();
    fs::create_directory(folder);
    Put(folder + "/keep", "x");
    TIniFile ini(folder);
    EXPECT_THROW(ini.EraseSection("Window"), EIniFileError);
    EXPECT_EQ(Get(folder + "/keep"), "x");
}

TEST_F(IniFileTest, FileWithoutReadPermissionIsNotOverwritten) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads the file regardless of its permission bits";
    Put(FPath, "[Window]\nTop=5\n");
    ASSERT_EQ(chmod(FPath.c_str(), 0200), 0);
    TIniFile ini(FPath);
    EXPECT_EQ(ini.ReadInteger("Window", "Top", 9), 9);
    EXPECT_THROW(ini.WriteInteger("Window", "Left", 1), EIniFileError);
    ASSERT_EQ(chmod(FPath.c_str(), 0600), 0);
    EXPECT_EQ(Get(FPath), "[Window]\nTop=5\n");
}

TEST_F(IniFileTest, WriteThatCannotReadBackIsRefusedAndChangesNothing) {
    struct Case {
        const char* name;
        std::string section, key, value;
    };
    const std::vector<Case> cases = {
        {"line feed in value", "Filters", "Filter0", "a\nb=c"},
        {"carriage return in value", "Filters", "Filter0", "a\rb"},
        {"line break in section", "Fil\nters", "Filter0", "a"},
        {"bracket in section", "Fil]ters", "Filter0", "a"},
        {"equals in key", "Filters", "Filter=0", "a"},
        {"key starts a comment", "Filters", ";Filter0", "a"},
        {"key starts a section", "Filters", "[Filter0", "a"},
        {"empty key", "Filters", "  ", "a"},
    };
    const std::string content = "[Filters]\nFilter0=keep\n";
    Put(FPath, content);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TIniFile(FPath).WriteString(c.section, c.key, c.value);
            ADD_FAILURE() << "WriteString did not throw";
        } catch (const EIniFileError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("Unable to write to " + FPath + ": ")) << e.what();
        }
        EXPECT_EQ(Get(FPath), content);
    }
}

} // namespace
