/*
 * Checks the two escaping functions on the same inputs: EscapedField, whose result can be a field
 * between tabs, and VisibleControls, which differs in leaving backslashes single. Each row is
 * compared with exact results, then both outputs are scanned for control characters that slipped
 * through.
 */
#include "visibletext.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(VisibleText, ControlCharactersNeverBreakALine) {
    struct Case {
        const char* name;
        std::string text, field, visible;
    };
    // Some literals are split because a hex escape takes in every hex digit that follows: "\x9b2"
    // would be read as one escape.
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
        {"C1 controls in UTF-8, in hex byte by byte",
         "a\xc2\x9b"
         "2J\xc2\x80\xc2\x9f",
         "a\\xc2\\x9b2J\\xc2\\x80\\xc2\\x9f", "a\\xc2\\x9b2J\\xc2\\x80\\xc2\\x9f"},
        {"the letters beside them stay", "\xc2\xa0\xc2\xa9\xc3\x9b", "\xc2\xa0\xc2\xa9\xc3\x9b",
         "\xc2\xa0\xc2\xa9\xc3\x9b"},
        {"a lone lead byte at the end stays", "a\xc2", "a\xc2", "a\xc2"},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapedField(c.text), c.field);
        EXPECT_EQ(VisibleControls(c.text), c.visible);
        for (const std::string& out : {EscapedField(c.text), VisibleControls(c.text)})
            for (const char byte : out)
                EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7f) << "a control character is left";
        // In UTF-8 the C1 controls are C2 80 to C2 9F. The mask keeps the top three bits, so 0x9f
        // gives 0x80 and is caught, while 0xa0 gives 0xa0 and passes as an ordinary character.
        for (const std::string& out : {EscapedField(c.text), VisibleControls(c.text)})
            for (std::size_t at = 0; at + 1 < out.size(); ++at)
                EXPECT_FALSE(out[at] == '\xc2' && (static_cast<unsigned char>(out[at + 1]) & 0xe0) == 0x80)
                    << "a C1 control is left";
    }
}
