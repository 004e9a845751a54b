// Which entry's bytes each name of a hard-linked file gets, entry after entry, in the orders tar
// and cpio keep them, and for links that name nothing or a name given twice.
#include "hardlinks.h"
#include "libarchivereader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <tuple>
#include <vector>

namespace {

using TPlace = THardLinks::TPlace;

struct TEntry {
    std::string Name;
    std::string Target = {}; // a hard link's
    std::uint64_t Size = 0;
    unsigned Links = 1;
};

struct TCase {
    const char* Name;
    bool Cpio;
    std::vector<TEntry> Entries;
    // What each entry came to: its place, and for a link the Number of the entry whose bytes it gets.
    std::vector<std::pair<TPlace, std::uint64_t>> Decisions;
    // The names given after an entry (by its Number) or at the end (-1), with the bytes' entry (-1: none).
    std::vector<std::tuple<int, std::string, int>> Given;
};

const TCase Cases[] = {
    {"tar: the later names hold the first one's bytes",
     false,
     {{"a", {}, 5}, {"b", "a"}, {"c", "b"}},
     {{TPlace::Own, 0}, {TPlace::Linked, 0}, {TPlace::Linked, 0}},
     {}},
    {"tar: a link to a name given again gets the latest file of that name",
     false,
     {{"a", {}, 5}, {"a", {}, 7}, {"b", "a"}},
     {{TPlace::Own, 0}, {TPlace::Own, 0}, {TPlace::Linked, 1}},
     {}},
    {"a link that names nothing in the archive is passed by",
     false,
     {{"b", "/etc/passwd"}, {"c", "b"}},
     {{TPlace::PassBy, 0}, {TPlace::PassBy, 0}},
     {}},
    {"a link that carries bytes is a file of its own, and its later names get them",
     false,
     {{"b", "elsewhere", 4}, {"c", "b"}},
     {{TPlace::Own, 0}, {TPlace::Linked, 0}},
     {}},
    {"newc cpio: the names before the bytes wait for the last name",
     true,
     {{"a", {}, 0, 3}, {"b", "a", 0, 3}, {"c", "a", 9, 3}, {"plain", {}, 2, 1}},
     {{TPlace::Waits, 0}, {TPlace::Waits, 0}, {TPlace::Own, 0}, {TPlace::Own, 0}},
     {{2, "a", 2}, {2, "b", 2}}},
    {"newc cpio: an empty file of two names gives both, empty, at the end",
     true,
     {{"a", {}, 0, 2}, {"b", "a", 0, 2}},
     {{TPlace::Waits, 0}, {TPlace::Waits, 0}},
     {{-1, "a", -1}, {-1, "b", -1}}},
    {"old cpio: every name carries the bytes",
     true,
     {{"a", {}, 9, 2}, {"b", "a", 9, 2}},
     {{TPlace::Own, 0}, {TPlace::Own, 0}},
     {}},
};

class HardLinksTest : public ::testing::TestWithParam<TCase> {};

TEST_P(HardLinksTest, EachNameGetsTheBytesOfItsFile) {
    const TCase& c = GetParam();
    THardLinks links(c.Cpio);
    std::vector<std::tuple<int, std::string, int>> given;
    const auto gather = [&given](int after, std::vector<THardLinks::TName> names) {
        for (const THardLinks::TName& name : names)
            given.emplace_back(after, name.Name, name.Holder ? static_cast<int>(*name.Holder) : -1);
    };
    ASSERT_EQ(c.Entries.size(), c.Decisions.size());
    for (std::size_t i = 0; i < c.Entries.size(); ++i) {
        SCOPED_TRACE(c.Entries[i].Name);
        TLibarchiveEntry entry;
        entry.Number = i;
        entry.Name = c.Entries[i].Name;
        entry.Kind = TLibarchiveEntry::TKind::File;
        entry.Size = c.Entries[i].Size;
        entry.SizeSet = true;
        entry.LinkTarget = c.Entries[i].Target;
        entry.Links = c.Entries[i].Links;
        const THardLinks::TDecision decision = links.Take(entry);
        EXPECT_EQ(decision.Place, c.Decisions[i].first);
        if (decision.Place == TPlace::Linked) {
            EXPECT_EQ(decision.Holder, c.Decisions[i].second);
        }
        gather(static_cast<int>(i), links.Released());
    }
    gather(-1, links.Unreleased());
    EXPECT_EQ(given, c.Given);
}

INSTANTIATE_TEST_SUITE_P(Orders, HardLinksTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TCase>& row) {
                             std::string name;
                             for (const char* p = row.param.Name; *p != '\0'; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

} // namespace
