/*
 * Checks two ways of making text printable on one line, EscapedField and VisibleControls, with the
 * same inputs.
 */
#include "visibletext.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(VisibleText, ControlCharactersNeverBreakALine) {
    struct Case {
        const char* name;
        std::string text, field, visible;
    };
    // The two functions differ in the backslash row alone: EscapedField doubles a backslash, so an
    // escape can be told from the same characters in the text, while VisibleControls leaves it
    // single.
    const Case cases[] = {
        {"plain", "dir/name.txt", "dir/name.txt", "dir/name.txt"},
        {"line breaks and tabs", "a\nb\r\nc\td", "a\\nb\\r\\nc\\td", "a\\nb\\r\\nc\\td"},
        {"NUL", "a\0b"s, "a\\0b", "a\\0b"},
        {"other controls in hex", "\x1b[31m\x7f\x01", "\\x1b[31m\\x7f\\x01", "\\x1b[31m\\x7f\\x01"},
        {"backslashes", "C:\\dir\\n", "C:\\\\dir\\\\n", "C:\\dir\\n"},
        {"bytes that are not UTF-8 stay", "caf\xe9 \xff", "caf\xe9 \xff", "caf\xe9 \xff"},
        {"UTF-8 stays",
         "Gr\xc3\xbc\xc3\x9f"
         "e",
         "Gr\xc3\xbc\xc3\x9f"
         "e",
         "Gr\xc3\xbc\xc3\x9f"
         "e"},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapedField(c.text), c.field);
        EXPECT_EQ(VisibleControls(c.text), c.visible);
        // The cast matters where char is signed, as a byte such as 0xe9 would be negative and fail
        // the comparison.
        for (const std::string& out : {EscapedField(c.text), VisibleControls(c.text)})
            for (const char byte : out)
                EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7f) << "a control character is left";
    }
}
