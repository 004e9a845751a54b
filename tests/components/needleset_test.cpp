/*
 * Checks a search for byte runs in which a run counts as a fit only when every follower group
 * matches straight after it, in order. Each table row goes through one parameterised test, which
 * builds a needle set, scans from the row's start place and compares where the first fit lies. A
 * separate test covers the size bound and the comparison of two sets.
 */
#include "needleset.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

TByteRun Exact(std::string bytes) {
    return {bytes, std::string(bytes.size(), '\0')};
}

// Either case of an ASCII letter.
TByteRun EitherCase(char lower) {
    // ASCII cases differ in the bit 0x20 alone: 'c' is 0x63 and 'C' is 0x43. A bit set in the
    // second string is left out of the comparison.
    return {std::string(1, lower), std::string(1, '\x20')};
}

struct TFollowedCase {
    const char* Name;
    std::vector<TByteRun> Runs;
    // The outer list is the groups in order, the inner one the spellings of a group. With {c, cd}
    // then {e} on "abcde", c leaves d where e must come, so cd has to be tried too.
    std::vector<std::vector<TByteRun>> Followers;
    std::string Text;
    std::size_t From;
    std::size_t At; // of the first fit, npos for none
};

const TFollowedCase FollowedCases[] = {
    {"no followers", {Exact("ab")}, {}, "xxabx", 0, 2},
    {"followed", {Exact("ab")}, {{Exact("c")}}, "xabcx", 0, 1},
    {"not followed", {Exact("ab")}, {{Exact("c")}}, "xabdx", 0, std::string::npos},
    {"only the later fit followed", {Exact("ab")}, {{Exact("c")}}, "abxabc", 0, 3},
    {"the follower cut by the text's end", {Exact("ab")}, {{Exact("cd")}}, "xabc", 0, std::string::npos},
    {"one of a follower's spellings", {Exact("ab")}, {{Exact("c"), Exact("d")}}, "abxabd", 0, 3},
    {"a longer spelling when the shorter one leaves the next follower out",
     {Exact("ab")},
     {{Exact("c"), Exact("cd")}, {Exact("e")}},
     "abcde",
     0,
     0},
    {"every follower in turn", {Exact("ab")}, {{Exact("c")}, {Exact("d")}}, "abcxabcd", 0, 4},
    {"a follower of either case", {Exact("ab")}, {{EitherCase('c')}}, "abdabC", 0, 3},
    {"the earlier of two runs that are followed", {Exact("ab"), Exact("xy")}, {{Exact("c")}}, "abxycabc", 0, 2},
    {"from a later place", {Exact("ab")}, {{Exact("c")}}, "abcabc", 1, 3},
};

class NeedleSetFollowed : public ::testing::TestWithParam<TFollowedCase> {};

} // namespace

TEST_P(NeedleSetFollowed, FindsTheFirstFitWhoseFollowersFitAfterIt) {
    const TFollowedCase& c = GetParam();
    const TNeedleSet needles(c.Runs, c.Followers);
    TNeedleSet::TScan scan(needles, c.Text);
    const TNeedleSet::TFit fit = scan.Next(c.From);
    EXPECT_EQ(fit.At, c.At);
    // The size 2 holds because every run in the table has two bytes; a row with a longer run would
    // need its own size.
    if (fit.Found()) {
        EXPECT_EQ(fit.Size, 2u) << "the run's own bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NeedleSetFollowed, ::testing::ValuesIn(FollowedCases),
                         [](const ::testing::TestParamInfo<TFollowedCase>& param) {
                             std::string name;
                             for (const char c : std::string(param.param.Name))
                                 name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
                             return name;
                         });

TEST(NeedleSet, TheMostBytesAFitTakesCountItsLongestFollowers) {
    const TNeedleSet needles({Exact("ab"), Exact("abc")}, {{Exact("d"), Exact("de")}, {Exact("f")}});
    // The longest run and the longest spelling of each group add up: "abc" 3, "de" 2, "f" 1.
    EXPECT_EQ(needles.MostSize(), 6u);
    EXPECT_FALSE(needles.SameRuns(TNeedleSet({Exact("ab"), Exact("abc")})));
    EXPECT_TRUE(needles.SameRuns(TNeedleSet({Exact("ab"), Exact("abc")}, {{Exact("d"), Exact("de")}, {Exact("f")}})));
}
