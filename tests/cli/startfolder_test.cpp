/*
 * Checks that StartFolder joins a relative path to the given current folder and tidies the result
 * as text.
 */
#include "startfolder.h"

#include <gtest/gtest.h>

TEST(StartFolder, IsAbsoluteAndLexicallyNormal) {
    struct Case {
        const char* name;
        std::string given, current, folder;
    };
    // In "up and back", "../ann/./Data/../Mail/" climbs from /home/ann to /home, returns to ann,
    // drops Data again and loses its last slash, leaving /home/ann/Mail.
    const Case cases[] = {
        {"the current folder", ".", "/home/ann", "/home/ann"},
        {"relative", "Data/Mail", "/home/ann", "/home/ann/Data/Mail"},
        {"up and back", "../ann/./Data/../Mail/", "/home/ann", "/home/ann/Mail"},
        {"absolute ignores the current folder", "/srv//zips/", "/home/ann", "/srv/zips"},
        {"root stays the root", "/", "/home/ann", "/"},
        {"above the root is the root", "../../../..", "/home/ann", "/"},
        {"the current folder is the root", "Data", "/", "/Data"},
        {"names need not be UTF-8", "caf\xe9/", "/home/ann", "/home/ann/caf\xe9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartFolder(c.given, c.current), c.folder);
    }
}
