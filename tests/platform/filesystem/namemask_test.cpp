#include "namemask.h"

#include "namecases.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

struct MaskCase {
    const char* name;
    std::string fileName;
    std::string pattern;
    bool fits;
};

TEST(NameMaskTest, NamesFitPatternsLikeTheFileSearch) {
    const MaskCase cases[] = {
        {"letters fold both ways", "A.TXT", "*.txt", true},
        {"pattern letters fold too", "a.txt", "*.TXT", true},
        {"star dot star fits a name without a dot", "README", "*.*", true},
        {"star dot star fits a dot name", ".profile", "*.*", true},
        {"star dot star fits dot", ".", "*.*", true},
        {"name dot star fits the bare name", "abc", "abc.*", true},
        {"name dot star fits with an extension", "abc.zip", "abc.*", true},
        {"name dot star needs the whole name", "abcd", "abc.*", false},
        {"question mark before dot star", "abc", "ab?.*", true},
        {"question mark takes one character", "a.txt", "?.txt", true},
        {"question mark takes exactly one character", "ab.txt", "?.txt", false},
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

TEST(NameMaskTest, NamesCompareComposedAndFoldedWhenUtf8AndAsBytesOtherwise) {
    for (const TNameCase& c : NameCases()) {
        SCOPED_TRACE(c.Row);
        EXPECT_EQ(NameFitsMask(c.Name, c.Pattern), c.Fits);
    }
}

// The walk and the lanes fit names on several threads at once, each with forms of its own.
TEST(NameMaskTest, ThreadsFitNamesAtOnceWithTheSameAnswers) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&wrong] {
            for (int round = 0; round < 200; ++round)
                for (const TNameCase& c : NameCases())
                    wrong += NameFitsMask(c.Name, c.Pattern) != c.Fits;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
