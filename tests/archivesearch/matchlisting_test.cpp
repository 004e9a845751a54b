// Every matching line of one archive, and one member written out for opening: the same extraction
// as a search, in a scratch folder of their own that is gone afterwards, stopped or not.
#include "filebytes.h"
#include "matchlisting.h"
#include "memberextraction.h"
#include "testtree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Stands between an inner archive and the member inside it, so deep.txt within inner.zip is
// expected as "inner.zip", this separator, then "deep.txt".
const std::string Sep = " \u203A ";

// Holds what one TMemberMatches said in a form that is easy to write down and compare. The
// defaulted comparison covers all three fields, so an expected value that does not mention leftOut
// also demands that no line was left out.
struct Listed {
    std::string member;
    std::vector<std::pair<std::uint64_t, std::string>> lines;
    std::uint64_t leftOut = 0;
    bool operator==(const Listed&) const = default;
};

// googletest prints both sides of a failed EXPECT_EQ with this; without it they would show up as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Listed& listed) {
    out << listed.member << " (" << listed.leftOut << " left out):";
    for (const auto& [number, line] : listed.lines)
        out << " " << number << "=" << line;
    return out;
}

class MatchListing : public ::testing::Test {
protected:
    // Runs one listing and returns the members in the order the callback got them. Summary is that
    // of the latest call, while Notices keeps growing over the calls of one test.
    std::vector<Listed> List(const std::string& archive, const TSearchSettings& settings,
                             const std::function<bool()>& stopAsked = {}) {
        std::vector<Listed> listed;
        Summary = ListArchiveMatches(
            archive, settings, stopAsked,
            [&](TMemberMatches&& member) {
                // The reference stays valid because listed does not grow again before the callback
                // returns.
                Listed& entry = listed.emplace_back(Listed{member.Member, {}, member.LinesLeftOut});
                for (const TMatchingLine& line : member.Lines)
                    entry.lines.emplace_back(line.Number, line.Excerpt.Line);
            },
            [&](int code, const std::string& message, const std::string&) {
                Notices.push_back(std::to_string(code) + " " + message);
            });
        EXPECT_TRUE(fs::is_empty(Tree.TempDir())) << "the scratch folder must be gone";
        return listed;
    }
    static TSearchSettings Settings(const std::string& text, TStringList filters = {"*.txt"}) {
        return {text, false, std::move(filters), {"*.zip"}};
    }
    // Gives a zip as bytes, ready to be the content of a member of another zip. The file is
    // removed again, which frees the name built.zip for the next call.
    std::string ZipBytes(const TMembers& members) {
        const std::string path = Tree.Path("built.zip");
        MakeZip(path, members);
        std::string bytes = ReadBytes(path);
        fs::remove(path);
        return bytes;
    }
    TTestTree Tree;
    TMatchListSummary Summary;
    std::vector<std::string> Notices;
};

} // namespace

TEST_F(MatchListing, EveryMemberWithAMatchIsListedWithItsLinesAtEveryLevel) {
    const std::string archive = Tree.MakeZip(
        "b.zip", {{"a/first.txt", "needle one\nhay\nsecond NEEDLE"},
                  {"no-match.txt", "hay only\n"},
                  {"other.log", "needle, but not a text member\n"},
                  {"inner.zip", ZipBytes({{"deep.txt", "x\r\ny\r\nthe needle\r\n"}, {"skip.txt", "nothing"}})}});
    EXPECT_EQ(List(archive, Settings("needle")),
              (std::vector<Listed>{{"a/first.txt", {{1, "needle one"}, {3, "second NEEDLE"}}},
                                   {"inner.zip" + Sep + "deep.txt", {{3, "the needle"}}}}));
    EXPECT_FALSE(Summary.Stopped);
    EXPECT_EQ(Summary.Members, 2u);
    EXPECT_EQ(Summary.LinesListed, 3u);
    EXPECT_TRUE(Notices.empty());

    // Without a text every member that fits the filters is listed, without lines.
    EXPECT_EQ(List(archive, Settings("")), (std::vector<Listed>{{"a/first.txt", {}},
                                                                {"no-match.txt", {}},
                                                                {"inner.zip" + Sep + "deep.txt", {}},
                                                                {"inner.zip" + Sep + "skip.txt", {}}}));
}

TEST_F(MatchListing, LinesBeyondTheLimitsAreCountedNotListed) {
    std::string many;
    for (int i = 0; i < 2500; ++i)
        many += "needle\n";
    TMembers members;
    // The two-digit numbers, m10 to m21, make the order of names the same as the order of
    // insertion, so listed[11] is the last member either way.
    for (int i = 0; i < 12; ++i)
        members.emplace("m" + std::to_string(10 + i) + ".txt", many);
    const std::vector<Listed> listed = List(Tree.MakeZip("many.zip", members), Settings("needle"));
    ASSERT_EQ(listed.size(), 12u);
    EXPECT_EQ(listed[0].lines.size(), MaxListedLinesPerMember);
    EXPECT_EQ(listed[0].leftOut, 1500u);
    EXPECT_EQ(listed[0].lines.back().first, MaxListedLinesPerMember);
    EXPECT_EQ(listed[11].lines.size(), 0u);
    // The earlier members have used up the total, so this one still appears, but with its matches
    // only as a count.
    EXPECT_EQ(listed[11].leftOut, 2500u);
    EXPECT_EQ(Summary.LinesListed, MaxListedLines);
    EXPECT_EQ(Summary.LinesListed + Summary.LinesLeftOut, 12u * 2500u);
}

TEST_F(MatchListing, AStopLeavesNoScratchFolder) {
    TMembers members;
    for (int i = 0; i < 200; ++i)
        members.emplace("m" + std::to_string(i) + ".txt", std::string(20000, 'x') + "\nneedle\n");
    const std::string archive = Tree.MakeZip("big.zip", members);
    int asked = 0;
    // The answer turns true at the sixth question and stays true. List itself checks that the
    // scratch folder is gone.
    List(archive, Settings("needle"), [&] { return ++asked > 5; });
    EXPECT_TRUE(Summary.Stopped);
}

TEST_F(MatchListing, AMemberIsWrittenReadOnlyFromAnyLevel) {
    const std::string archive =
        Tree.MakeZip("b.zip", {{"top.txt", "top"}, {"inner.zip", ZipBytes({{"dir/deep.txt", "deep content"}})}});
    const TSearchSettings settings = Settings("needle");
    struct Case {
        std::string member, content;
    };
    const Case cases[] = {{"top.txt", "top"}, {"inner.zip" + Sep + "dir/deep.txt", "deep content"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        const std::string target = Tree.Path("out" + std::to_string(n++) + ".txt");
        ASSERT_TRUE(ExtractMember(archive, settings, c.member, target, {}, {}));
        EXPECT_EQ(ReadBytes(target), c.content);
        struct stat info {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        // Only the owner may read and nobody may write, which is why each case gets a target name
        // of its own.
        EXPECT_EQ(info.st_mode & 0777, 0400u);
        EXPECT_TRUE(fs::is_empty(Tree.TempDir()));
    }
    // A member that is not there must not leave an empty target behind.
    EXPECT_FALSE(ExtractMember(archive, settings, "gone.txt", Tree.Path("gone.txt"), {}, {}));
    EXPECT_FALSE(fs::exists(Tree.Path("gone.txt")));
}
