/*
 * Runs one set of gtest cases twice, once for each settings class, by compiling every test body
 * with the class as a type parameter. A typical test puts raw bytes on disk, builds the object on
 * that path, reads or writes through it, calls Save, and then compares values or the file's bytes.
 * Save hides the one difference in use between the two classes. An object has to be built after
 * the bytes are written, because TMemIniFile takes its copy at the start. The fixture supplies a
 * temporary folder, so tests share no files.
 */
#include "inifile.h"
#include "meminifile.h"

#include "filebytes.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

// The rules of the INI form, run through both ways of using a settings file: TIniFile reads and
// writes the file at every call, TMemIniFile reads it once and writes it at UpdateFile. A rule that
// holds for one and not the other is a fault either way.

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Makes what was written reach the file: TIniFile has already written it at the call.
void Save(TIniFile&) {}
// Overload resolution on the static type picks this one for TMemIniFile. A file that cannot be
// written shows up in UpdateFile, so tests that expect a throw keep Save inside the same try block
// as the write.
void Save(TMemIniFile& ini) {
    ini.UpdateFile();
}

// Tells a replaced file from one rewritten in place: renaming a new file over the path changes the
// number, writing into the old file keeps it. Gives 0 when stat fails, so two failed calls would
// compare equal.
ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// gtest builds a new fixture object for each test and each class. The base depends on the template
// parameter, so test bodies have to reach these members through this->.
template <typename TIni> class IniFormTest : public ::testing::Test {
protected:
    // Directory iteration has no fixed order. Comparing the result with a list of one name is
    // sound, but a longer list would have to be sorted first.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(FDir.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Declared before FPath, whose initialiser uses it; members are initialised in order of
    // declaration.
    TTempFolder FDir;
    const std::string FPath = FDir / "glimber.INI";
};

// gtest calls GetName for each type and puts the result in the test's name instead of a number.
// Any type other than TIniFile comes out as "MemIniFile", so a third class in the list needs a
// branch of its own.
struct TIniKindName {
    template <typename TIni> static std::string GetName(int) {
        return std::is_same_v<TIni, TIniFile> ? "IniFile" : "MemIniFile";
    }
};
using TIniKinds = ::testing::Types<TIniFile, TMemIniFile>;
TYPED_TEST_SUITE(IniFormTest, TIniKinds, TIniKindName);

// Decimal and hexadecimal text have different limits. Decimal stops at 2147483647 on both sides of
// zero, so "-2147483648" gives the default, while "$80000000" is taken as a 32-bit pattern and
// gives INT_MIN. Quotes carry blanks past the trimming of the file form: "  12" in quotes still
// reads as 12, but "12 " in quotes does not convert.
TYPED_TEST(IniFormTest, ReadIntegerFollowsTheConversionRules) {
    struct Case {
        const char* name;
        std::string stored; // the text after "=" in the file
        int expected;
    };
    // Differs from the result of every successful conversion in the table, so 777 can only mean
    // that the default came back.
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
    // Puts all cases into one file under numbered keys, Key0=12, Key1=+5 and so on. The reading
    // loop rebuilds the same names from the index.
    std::string content = "[Window]\n";
    for (std::size_t i = 0; i < cases.size(); ++i)
        content += "Key" + std::to_string(i) + "=" + cases[i].stored + "\n";
    WriteBytes(this->FPath, content);

    // Const, so the test compiles only while reading is possible on a const object.
    const TypeParam ini(this->FPath);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(ini.ReadInteger("Window", "Key" + std::to_string(i), dflt), cases[i].expected);
    }
    EXPECT_EQ(ini.ReadInteger("Window", "Absent", dflt), dflt);
}

TYPED_TEST(IniFormTest, ReadStringFindsKeysByTheFileForm) {
    struct Case {
        const char* name;
        std::string content;
        std::string expected; // of Window/Top, default "dflt"
    };
    // A line splits at its first "=", so Top=a=b gives "a=b". The first of two equal keys wins,
    // but the search goes on into a later section of the same name: with Left=1 in the first
    // [Window] and Top=2 in the second, the answer is 2. The s suffix keeps the text after the
    // zero byte, where a plain literal would end as a std::string.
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(this->FPath, c.content);
        // Built anew for each case, since a TMemIniFile kept from the case before would still hold
        // that case's content.
        const TypeParam ini(this->FPath);
        EXPECT_EQ(ini.ReadString("Window", "Top", "dflt"), c.expected);
    }
}

// The value of exactly 1023 characters comes back whole. The other has 1023 + 4 = 1027, and its
// last four, "cdef", are dropped without falling back to the default.
TYPED_TEST(IniFormTest, ReadStringReturnsAtMost1023Characters) {
    const std::string exact(1023, 'a');
    const std::string longer = std::string(1023, 'b') + "cdef";
    WriteBytes(this->FPath, "[S]\nExact=" + exact + "\nLonger=" + longer + "\n");
    const TypeParam ini(this->FPath);
    EXPECT_EQ(ini.ReadString("S", "Exact", ""), exact);
    EXPECT_EQ(ini.ReadString("S", "Longer", ""), longer.substr(0, 1023));
}

TYPED_TEST(IniFormTest, MissingFileReadsAsEmptyAndReadingCreatesNothing) {
    // A regular file, so the path "file/below.INI" fails because its parent is no folder, a
    // different error from a name that is simply absent.
    WriteBytes(this->FDir / "file", "[Window]\nTop=5\n");
    for (const std::string& path : {this->FPath, this->FDir / "file/below.INI"}) {
        SCOPED_TRACE(path);
        const TypeParam ini(path);
        EXPECT_EQ(ini.ReadString("Window", "Top", "dflt"), "dflt");
        EXPECT_EQ(ini.ReadInteger("Window", "Top", 9), 9);
    }
    EXPECT_FALSE(fs::exists(this->FPath));
}

// A file that exists but cannot be read would lose its content if a write started from "empty".
TYPED_TEST(IniFormTest, FileThatCannotBeReadReadsAsEmptyAndIsNeverReplaced) {
    const std::string folder = this->FDir / "folder";
    // Relies on WriteBytes making the parent folder, which nothing else here creates.
    WriteBytes(folder + "/keep", "x");
    const std::string fifo = this->FDir / "fifo";
    // Opening a FIFO for reading normally waits for a writer, and there is none. A class that
    // opened it that way would hang this test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string oversized = this->FDir / "oversized.INI";
    // 15 bytes of settings and 1048576 line feeds, so 15 bytes above 1 MiB. Top=5 stands at the
    // very start, so a read that merely cut the file short would return 5 and be noticed.
    const std::string oversizedContent = "[Window]\nTop=5\n" + std::string(1 << 20, '\n');
    WriteBytes(oversized, oversizedContent);
    const std::string unreadable = this->FDir / "unreadable.INI";
    WriteBytes(unreadable, "[Window]\nTop=5\n");
    // Write permission without read permission: a careless write would succeed here and lose the
    // content.
    ASSERT_EQ(chmod(unreadable.c_str(), 0200), 0);

    struct Case {
        const char* name;
        std::string path;
    };
    std::vector<Case> cases = {{"a folder", folder}, {"a FIFO", fifo}, {"larger than 1 MiB", oversized}};
    if (geteuid() != 0) // root reads the file regardless of its permission bits
        cases.push_back({"without read permission", unreadable});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeParam ini(c.path);
        EXPECT_EQ(ini.ReadString("Window", "Top", "dflt"), "dflt");
        EXPECT_EQ(ini.ReadInteger("Window", "Top", 9), 9);
        // Covers both the write and Save, as the two classes reach the file at different points.
        try {
            ini.WriteInteger("Window", "Top", 1);
            Save(ini);
            ADD_FAILURE() << "the write did not throw";
        } catch (const EIniFileError& e) {
            // The whole message is compared: nothing follows the path here, unlike the refusal of
            // a bad name or value, which adds a colon and a reason.
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + c.path);
        }
    }
    EXPECT_EQ(ReadBytes(folder + "/keep"), "x");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(ReadBytes(oversized), oversizedContent);
    // Read permission has to come back first, or ReadBytes could not open the file for an ordinary
    // user.
    ASSERT_EQ(chmod(unreadable.c_str(), 0600), 0);
    EXPECT_EQ(ReadBytes(unreadable), "[Window]\nTop=5\n");
}

TYPED_TEST(IniFormTest, WrittenValuesReadBackExactlyFromTheFile) {
    // Values that would change if stored bare, because reading trims outer blanks and removes one
    // pair of equal quotes. The 1023 characters are the longest value that ReadString returns
    // whole. In "\xFF\xFE bytes" the space also ends the escape; a "b" directly after it would be
    // read as another hex digit.
    const std::vector<std::string> values = {
        "",         "*.txt", " leading blank",  "trailing tab\t",  "\"quoted\"",     "'single'", "\"",
        "\"a\"b\"", "a=b",   "; not a comment", "[not a section]", "\xFF\xFE bytes", "a\0b"s,    std::string(1023, 'z'),
    };
    auto key = [](std::size_t i) { return "Filter" + std::to_string(i); };
    {
        TypeParam ini(this->FPath);
        for (std::size_t i = 0; i < values.size(); ++i)
            ini.WriteString("Filters", key(i), values[i]);
        Save(ini);
    }
    {
        // Writing again over every key changes each in place.
        TypeParam ini(this->FPath);
        // Reads the first round's value before overwriting it, and each write touches just its own
        // key, so later turns still find old values. The new values run backwards: with 14 of
        // them, key 0 gets values[13], the 1023 characters, and key 13 gets the empty string. The
        // changed letter case must find the existing entries; otherwise the final loop would still
        // read the old ones.
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(key(i));
            EXPECT_EQ(ini.ReadString("Filters", key(i), "dflt"), values[i]);
            ini.WriteString("filters", "FILTER" + std::to_string(i), values[values.size() - 1 - i]);
        }
        Save(ini);
    }
    const TypeParam ini(this->FPath);
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(key(i) + " rewritten");
        EXPECT_EQ(ini.ReadString("Filters", key(i), "dflt"), values[values.size() - 1 - i]);
    }
}

TYPED_TEST(IniFormTest, WriteIntegerWritesDecimal) {
    struct Case {
        int value;
        int readBack; // INT_MIN is written, but the reading rules stop at -2147483647
    };
    TypeParam ini(this->FPath);
    // Every turn overwrites the same key, so the file ends with the last value alone. The reads
    // come before Save, which means TMemIniFile has to answer from its unsaved copy.
    for (const Case c : {Case{0, 0}, Case{64, 64}, Case{-1, -1}, Case{INT_MAX, INT_MAX}, Case{INT_MIN, 5}}) {
        SCOPED_TRACE(c.value);
        ini.WriteInteger("Window", "Top", c.value);
        EXPECT_EQ(ini.ReadString("Window", "Top", ""), std::to_string(c.value));
        EXPECT_EQ(ini.ReadInteger("Window", "Top", 5), c.readBack);
    }
    Save(ini);
    EXPECT_EQ(ReadBytes(this->FPath), "[Window]\nTop=-2147483648\n");
}

TYPED_TEST(IniFormTest, WriteReplacesTheWholeFileAndKeepsItsPermissions) {
    WriteBytes(this->FPath, "[Window]\nTop=1\n");
    // 0640 is neither the 0600 that mkstemp gives nor the 0644 usual under a umask of 022, so
    // finding it afterwards shows that the mode was carried over.
    ASSERT_EQ(chmod(this->FPath.c_str(), 0640), 0);
    const ino_t before = Inode(this->FPath);

    TypeParam ini(this->FPath);
    ini.WriteInteger("Window", "Top", 2);
    Save(ini);

    struct stat after {};
    ASSERT_EQ(stat(this->FPath.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before) << "a new file renamed over the old one, not the old one rewritten";
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky:
    // 0100640 becomes 0640.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(this->FolderEntries(), std::vector<std::string>{"glimber.INI"}) << "no temporary file left behind";
    EXPECT_EQ(ReadBytes(this->FPath), "[Window]\nTop=2\n");
}

TYPED_TEST(IniFormTest, WriteThroughALinkReplacesTheFileItNames) {
    const std::string real = this->FDir / "real/settings.INI";
    WriteBytes(real, "[Window]\nTop=1\n");
    // A relative target is resolved from the folder of the link, not from the working directory of
    // the test.
    fs::create_symlink("real/settings.INI", this->FPath);

    TypeParam ini(this->FPath);
    ini.WriteInteger("Window", "Top", 2);
    Save(ini);

    // A rename onto the link's own path would have put a regular file in its place and left the
    // target unchanged.
    EXPECT_TRUE(fs::is_symlink(this->FPath));
    EXPECT_EQ(ReadBytes(real), "[Window]\nTop=2\n");
    // One entry beside the target means that no temporary file stayed in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(this->FDir / "real"), fs::directory_iterator()), 1);
}

TYPED_TEST(IniFormTest, RefusedWriteThrowsUnableToWriteWithThePath) {
    // Root may write almost anywhere, so these paths fail for reasons permissions do not decide.
    const std::string file = this->FDir / "file";
    const std::string folder = this->FDir / "folder";
    const std::string fifo = this->FDir / "fifo";
    WriteBytes(file, "[Window]\nTop=5\n");
    WriteBytes(folder + "/keep", "x");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::string path;
    };
    // The first two paths have no usable parent folder, and the write is not expected to create
    // one. The last two exist but are not regular files, so renaming over them must be refused as
    // well.
    const std::vector<Case> cases = {
        {"its folder is a file", file + "/glimber.INI"},
        {"its folder does not exist", this->FDir / "absent/glimber.INI"},
        {"below /proc", "/proc/glimber.INI"},
        {"it is a folder", folder},
        {"it is a FIFO", fifo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeParam ini(c.path);
        const std::string expected = "Unable to write to " + c.path;
        // Two separate try blocks, because a throw skips the rest of its block. Both use the same
        // object, so a failed write must not make the next one appear to succeed.
        try {
            ini.WriteString("Window", "Top", "1");
            Save(ini);
            ADD_FAILURE() << "WriteString did not throw";
        } catch (const EIniFileError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
        try {
            ini.WriteInteger("Window", "Left", 1);
            Save(ini);
            ADD_FAILURE() << "WriteInteger did not throw";
        } catch (const EIniFileError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
    EXPECT_EQ(ReadBytes(file), "[Window]\nTop=5\n");
    EXPECT_EQ(ReadBytes(folder + "/keep"), "x");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// Refused at the call itself, so nothing is left to save either.
TYPED_TEST(IniFormTest, WriteThatCannotReadBackIsRefusedAtOnceAndChangesNothing) {
    struct Case {
        const char* name;
        std::string section, key, value;
    };
    // Each of these would be read back as something else. "a\nb=c" would become Filter0=a and a
    // new key b, "Filter=0" would split into key Filter with value "0=a", and ";Filter0" would
    // turn into a comment. The key of two blanks is empty once trimmed.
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
    WriteBytes(this->FPath, content);
    const ino_t original = Inode(this->FPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeParam ini(this->FPath);
        try {
            ini.WriteString(c.section, c.key, c.value);
            ADD_FAILURE() << "WriteString did not throw";
        } catch (const EIniFileError& e) {
            // Compares the beginning only, because the reason after the colon differs from case to
            // case.
            EXPECT_TRUE(std::string(e.what()).starts_with("Unable to write to " + this->FPath + ": ")) << e.what();
        }
        EXPECT_EQ(ini.ReadString("Filters", "Filter0", "dflt"), "keep");
        // Outside the try block, since saving after a refusal must succeed. The unchanged inode
        // then shows that the refused edit did not mark the copy as changed.
        Save(ini);
        EXPECT_EQ(Inode(this->FPath), original);
        EXPECT_EQ(ReadBytes(this->FPath), content);
    }
}

} // namespace
