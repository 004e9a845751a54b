/*
 * Runs NameFitsMask over a table of file names and patterns, each with the answer it must give. A
 * pattern has to cover the whole name, only ASCII letters fold, and a final .* also fits a name
 * that has no dot.
 */
#include "namemask.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MaskCase {
    const char* name;
    std::string fileName;
    std::string pattern;
    bool fits;
};

TEST(NameMaskTest, NamesFitPatternsLikeTheFileSearch) {
    // The star may run over dots: in a.tar.gz it takes a.tar and .gz ends the name, while a.gz.bak
    // has .bak left over. The bytes C4 and E4 differ by 0x20, just as ASCII case pairs do, so
    // folding by that bit alone would wrongly match them.
    const MaskCase cases[] = {
        {"letters fold both ways", "A.TXT", "*.txt", true},
        {"pattern letters fold too", "a.txt", "*.TXT", true},
        {"non-ASCII letters do not fold", "\xC4.txt", "\xE4.txt", false},
        {"star dot star fits a name without a dot", "README", "*.*", true},
        {"star dot star fits a dot name", ".profile", "*.*", true},
        {"star dot star fits dot", ".", "*.*", true},
        {"name dot star fits the bare name", "abc", "abc.*", true},
        {"name dot star fits with an extension", "abc.zip", "abc.*", true},
        {"name dot star needs the whole name", "abcd", "abc.*", false},
        {"question mark before dot star", "abc", "ab?.*", true},
        {"question mark takes one byte", "a.txt", "?.txt", true},
        {"question mark takes exactly one byte", "ab.txt", "?.txt", false},
        {"extension must end the name", "x.zipx", "*.zip", false},
        {"last extension counts", "a.tar.gz", "*.gz", true},
        {"inner extension does not", "a.gz.bak", "*.gz", false},
        {"star at the end", "abc", "a*", true},
        {"no star means the whole name", "abc", "b", false},
        {"empty pattern fits nothing", "a", "", false},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NameFitsMask(c.fileName, c.pattern), c.fits);
    }
}

} // namespace
