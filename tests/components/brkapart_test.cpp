/*
 * Checks TBrkApart in both directions: BreakApart turns the base string into the string list, and
 * Rejoin turns the list back into the base string. Separator, empty-piece setting and input are
 * set before either call, and the result is read from the other property.
 */
#include "brkapart.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* name;
    std::string base;
    std::string separator;
    bool allowEmpty;
    TStringList pieces;
};

// The overlapping row cuts "aaa" at the first "aa", which leaves an empty piece before it and "a"
// after it; the search goes on behind the separator, not one character further.
TEST(BrkApartTest, BreakApartCutsAtEverySeparator) {
    const SplitCase cases[] = {
        {"empty pieces dropped", "a;;b;", ";", false, {"a", "b"}},
        {"empty pieces kept", "a;;b;", ";", true, {"a", "", "b", ""}},
        {"leading separator dropped", ";a", ";", false, {"a"}},
        {"empty text gives no piece", "", ";", false, {}},
        {"empty text gives one empty piece when allowed", "", ";", true, {""}},
        {"no separator gives the whole text", "abc", ";", false, {"abc"}},
        {"separator of two characters", "a<>b<>c", "<>", false, {"a", "b", "c"}},
        {"empty separator is never found", "a;b", "", false, {"a;b"}},
        {"overlapping separator taken from the left", "aaa", "aa", true, {"", "a"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBrkApart splitter;
        splitter.SetBreakString(c.separator);
        splitter.SetAllowEmptyString(c.allowEmpty);
        // Old content that BreakApart must replace; were it to append, "left over" would show up
        // in each result.
        splitter.SetStringList({"left over"});
        splitter.SetBaseString(c.base);
        splitter.BreakApart();
        EXPECT_EQ(splitter.StringList(), c.pieces);
    }
}

struct JoinCase {
    const char* name;
    TStringList pieces;
    bool allowEmpty;
    std::string base;
};

// The empty-piece setting does not touch the first piece: {"", "x"} gives ";x" even with empty
// pieces off.
TEST(BrkApartTest, RejoinPutsTheSeparatorBetweenPieces) {
    const JoinCase cases[] = {
        {"empty list gives empty text", {}, false, ""},
        {"first piece taken even when empty", {"", "x"}, false, ";x"},
        {"later empty pieces skipped", {"a", "", "b", ""}, false, "a;b"},
        {"later empty pieces kept when allowed", {"a", "", "b", ""}, true, "a;;b;"},
        {"one piece", {"a"}, false, "a"},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBrkApart splitter;
        splitter.SetBreakString(";");
        splitter.SetAllowEmptyString(c.allowEmpty);
        splitter.SetBaseString("left over");
        splitter.SetStringList(c.pieces);
        splitter.Rejoin();
        EXPECT_EQ(splitter.BaseString(), c.base);
    }
}

// Empty pieces must be kept for this to hold; without them "a;;b;" would come back as "a;b".
TEST(BrkApartTest, SplitThenJoinGivesTheTextBackWhenEmptyPiecesAreKept) {
    TBrkApart splitter;
    splitter.SetBreakString(";");
    splitter.SetAllowEmptyString(true);
    for (const char* text : {"a;;b;", ";", ";;x;;", "a"}) {
        SCOPED_TRACE(text);
        splitter.SetBaseString(text);
        splitter.BreakApart();
        // Cleared so that the text compared below can come only from the list, not from the
        // earlier assignment.
        splitter.SetBaseString("");
        splitter.Rejoin();
        EXPECT_EQ(splitter.BaseString(), text);
    }
}

} // namespace
