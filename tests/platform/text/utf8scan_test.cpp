#include "utf8scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Short texts are looked at a word at a time, with overlapping loads at the end; long ones through
// the vector scan. One byte beyond ASCII at any place of a text of any length must be seen.
TEST(Utf8ScanTest, IsAsciiSeesAByteBeyondAsciiWhereverItIs) {
    for (std::size_t size = 0; size <= 200; ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        std::string text(size, 'a');
        EXPECT_TRUE(IsAscii(text));
        for (std::size_t at = 0; at < size; ++at) {
            text[at] = '\x80';
            EXPECT_FALSE(IsAscii(text)) << "at " << at;
            EXPECT_EQ(FirstNonAscii(text), at);
            text[at] = '\x7F';
            EXPECT_TRUE(IsAscii(text)) << "at " << at;
            text[at] = 'a';
        }
    }
}

TEST(Utf8ScanTest, IsUtf8TakesWholeCharactersOnly) {
    const struct {
        const char* name;
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"empty", "", true},
        {"ASCII", "plain.txt", true},
        {"composed and decomposed", "R\u00E9sume\u0301", true},
        {"four bytes", "\U0001F600", true},
        {"Windows-1252", "R\xE9sum\xE9", false},
        {"cut at the end", std::string("\u00E9").substr(0, 1), false},
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsUtf8(c.bytes), c.utf8);
    }
}

// A stretch that is not UTF-8 becomes one U+FFFD for as much of it as could begin a character, and
// the bytes after it are read again.
TEST(Utf8ScanTest, CodePointsReadsEveryCharacterAndMarksWhatIsNot) {
    const struct {
        const char* name;
        std::string bytes;
        std::u32string points;
    } cases[] = {
        {"empty", "", U""},
        {"one to four bytes", "a\u00E9\u20AC\U0001F600", U"a\u00E9\u20AC\U0001F600"},
        {"Windows-1252", "R\xE9sum\xE9", U"R\uFFFDsum\uFFFD"},
        {"start of three bytes cut by ASCII", "\xE2\x82x", U"\uFFFDx"},
        {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"cut at the end", "ab\xF0\x9F\x98", U"ab\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(CodePoints(c.bytes) == c.points);
    }
}

} // namespace
