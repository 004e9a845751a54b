#include "entrylisting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every list of names, and the walk's order of archives and subfolders, follows this order.
TEST(EntryListingTest, NamesSortWithoutRegardToAsciiCaseAndBytesDecideTies) {
    const std::vector<std::string> sorted = {
        "",         "A",
        "a",     // same but for case: bytes decide
        "A.ZIP", // a longer name after its prefix
        "a.zip",    "ab", "aZb",
        "a[",  // between 'Z' and '_': letters compare as capitals
        "a_b", // '_' sorts after the letters for the same reason
        "b",
        "\xC3\xA9", // bytes above ASCII after it, unfolded
    };
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_FALSE(NameLessIgnoringCase(sorted[i], sorted[i])) << sorted[i];
        for (std::size_t j = i + 1; j < sorted.size(); ++j) {
            SCOPED_TRACE(sorted[i] + " before " + sorted[j]);
            EXPECT_TRUE(NameLessIgnoringCase(sorted[i], sorted[j]));
            EXPECT_FALSE(NameLessIgnoringCase(sorted[j], sorted[i]));
        }
    }
}

} // namespace
