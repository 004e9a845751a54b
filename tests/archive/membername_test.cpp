// The member filters fit stored names as the name masks fit file names: the whole stored name,
// or its last piece when the filter holds no '/'.
#include "membername.h"

#include "namecases.h"

#include <gtest/gtest.h>

namespace {

TEST(MemberNameTest, FiltersFitStoredNamesComposedAndFoldedWhenUtf8) {
    for (const TNameCase& c : NameCases()) {
        SCOPED_TRACE(c.Row);
        EXPECT_EQ(MemberFitsFilters(c.Name, {c.Pattern}), c.Fits) << "the bare name";
        EXPECT_EQ(MemberFitsFilters("docs/" + c.Name, {c.Pattern}), c.Fits) << "the last piece";
        EXPECT_EQ(MemberFitsFilters("docs\\" + c.Name, {"*.none", c.Pattern}), c.Fits) << "after a backslash";
        EXPECT_EQ(MemberFitsFilters("docs/" + c.Name, {"docs/" + c.Pattern}), c.Fits) << "the whole path";
    }
}

} // namespace
