// A run over a kit of encrypted archives from Info-ZIP zip, 7-Zip and bsdtar, with two passwords,
// one or none: what is listed, what stays closed, and the closed ones searched again.
#include "archivesearch.h"
#include "filebytes.h"
#include "searchrecorder.h"
#include "testtree.h"
#include "zipfixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;

namespace {

const std::string Alpha = "alpha-Pass1";
const std::string Beta = "beta-Pass2";

TPasswords Passwords(std::initializer_list<std::string_view> passwords) {
    auto list = std::make_shared<TPasswordList>();
    for (std::string_view password : passwords)
        list->emplace_back(password);
    return list;
}

class PasswordSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // In the walk's order: a/ (0, 1, 2), then b/ (3, 4).
        Copy("7zz-aes256.zip", "a/7zz-aes256.zip"); // Alpha
        Tree.MakeZip("a/b-plain.zip", {{"p.txt", "the secret invoice 4711, plainly\n"}});
        Copy("bsdtar-aes128.zip", "a/bsdtar-aes128.zip"); // Beta
        Copy("infozip-mixed.zip", "b/infozip-mixed.zip"); // Alpha, beside plain members
        Copy("nested.zip", "b/nested.zip");               // plain, holding inner.zip: Beta
        Search_.SetText("secret invoice 4711");
        Search_.SetMemberFilters({"*.txt"});
        Search_.SetSubfolders(true);
        Search_.SetArchiveMask("*.zip"); // inner.zip is looked into too
    }
    void Copy(const std::string& fixture, const std::string& relative) {
        fs::create_directories(fs::path(Tree.Path(relative)).parent_path());
        fs::copy_file(std::string(GLIMBER_ZIP_FIXTURES) + "/encrypted/" + fixture, Tree.Path(relative));
    }
    TArchivePlace Place(const std::string& folder, const std::string& archive, std::uint64_t order) const {
        return {Tree.Path(folder) + "/", archive, order};
    }
    std::string Row(const std::string& folder) const { return "[" + Tree.Path(folder) + "/]"; }

    TTestTree Tree;
    TRecorder Events;
    TArchiveSearch Search_{Events};
};

} // namespace

TEST_F(PasswordSearch, EachPasswordListsItsArchivesAndTheRestStayClosedAndAreTold) {
    const struct {
        const char* Name;
        TPasswords Given;
        Rows Listed;
        std::vector<TArchivePlace> Closed;
    } cases[] = {
        {"both passwords",
         Passwords({Alpha, Beta}),
         {Row("a"), "7zz-aes256.zip", "b-plain.zip", "bsdtar-aes128.zip", Row("b"), "infozip-mixed.zip", "nested.zip"},
         {}},
        {"one password",
         Passwords({Alpha}),
         {Row("a"), "7zz-aes256.zip", "b-plain.zip", Row("b"), "infozip-mixed.zip"},
         {Place("a", "bsdtar-aes128.zip", 2), Place("b", "nested.zip", 4)}},
        {"none",
         nullptr,
         {Row("a"), "b-plain.zip"},
         {Place("a", "7zz-aes256.zip", 0), Place("a", "bsdtar-aes128.zip", 2), Place("b", "infozip-mixed.zip", 3),
          Place("b", "nested.zip", 4)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Events = {};
        Search_.SetPasswords(c.Given);
        Search_.Run(Tree.Root());
        EXPECT_EQ(Events.Rows, c.Listed);
        EXPECT_EQ(Search_.LockedArchives(), c.Closed);
        // Each closed archive is told, the one inside by its path through the levels.
        for (const TArchivePlace& closed : c.Closed) {
            const std::string path =
                closed.Folder + closed.Archive + (closed.Archive == "nested.zip" ? " \u203A inner.zip" : "");
            EXPECT_TRUE(std::any_of(Events.Notices.begin(), Events.Notices.end(), [&](const TSearchNotice& notice) {
                return notice.Path == path && PasswordMayOpen(notice.Code);
            })) << path;
        }
        for (const TSearchNotice& notice : Events.Notices) {
            EXPECT_EQ(notice.Message.find(Alpha), std::string::npos) << notice.Message;
            EXPECT_EQ(notice.Message.find(Beta), std::string::npos) << notice.Message;
        }
    }
}

TEST_F(PasswordSearch, ClosedArchivesSearchedAgainKeepTheirPlacesInTheWalksOrder) {
    Search_.SetPasswords(Passwords({Alpha}));
    Search_.Run(Tree.Root());
    const std::vector<TArchivePlace> closed = Search_.LockedArchives();
    ASSERT_EQ(closed.size(), 2u);

    Events = {};
    Search_.SetPasswords(Passwords({Alpha, Beta}));
    Search_.BeginRun();
    Search_.SearchArchives(closed);
    Search_.EndRun();
    EXPECT_EQ(Events.Begun, (Rows{Tree.Path("a/bsdtar-aes128.zip"), Tree.Path("b/nested.zip")}));
    ASSERT_EQ(Events.Hits.size(), 2u);
    EXPECT_EQ(Events.Hits[0].Order, 2u);
    EXPECT_EQ(Events.Hits[1].Order, 4u);
    EXPECT_EQ(Events.Hits[1].Member, "inner.zip \u203A notes.txt");
    EXPECT_EQ(Events.FoldersDone, 2);
    EXPECT_TRUE(Search_.LockedArchives().empty());
    EXPECT_TRUE(Search_.Notices().Empty());
}

TEST_F(PasswordSearch, AStopBeforeTheClosedArchivesLeavesThemClosed) {
    Search_.Run(Tree.Root());
    const std::vector<TArchivePlace> closed = Search_.LockedArchives();
    Events = {};
    Events.GoOn = [] { return false; };
    Search_.SetPasswords(Passwords({Alpha, Beta}));
    Search_.BeginRun();
    Search_.SearchArchives(closed);
    Search_.EndRun();
    EXPECT_TRUE(Events.Begun.empty());
    EXPECT_TRUE(Events.Hits.empty());
}

TEST_F(PasswordSearch, TheLevelsOfOneArchiveShareItsTriesOfWrongPasswords) {
    fs::remove_all(Tree.Path("a"));
    fs::remove_all(Tree.Path("b"));
    const std::string copies =
        ziptest::CopiesOfFirstMember(ReadBytes(std::string(GLIMBER_ZIP_FIXTURES) + "/encrypted/7zz-aes128.zip"), 700);
    Tree.MakeZip("outer.zip", {{"inner1.zip", copies}, {"inner2.zip", copies}});
    Search_.SetPasswords(Passwords({"wrong"}));
    Search_.Run(Tree.Root());
    std::map<std::string, std::vector<std::pair<int, std::string>>> told; // by inner archive
    for (const TSearchNotice& notice : Events.Notices)
        told[notice.Path.substr(notice.Path.rfind(' ') + 1)].emplace_back(notice.Code, notice.Message);
    ASSERT_EQ(told["inner1.zip"].size(), 1u);
    EXPECT_EQ(told["inner1.zip"][0].first, NcNoPasswordFitted);
    EXPECT_NE(told["inner1.zip"][0].second.find("700 members"), std::string::npos);
    ASSERT_EQ(told["inner2.zip"].size(), 2u) << "1000 tries for the archive in the list and all inside it";
    EXPECT_EQ(told["inner2.zip"][0].first, NcNoPasswordFitted);
    EXPECT_NE(told["inner2.zip"][0].second.find("300 members"), std::string::npos);
    EXPECT_EQ(told["inner2.zip"][1].first, NcPasswordTriesSpent);
    EXPECT_NE(told["inner2.zip"][1].second.find("400 members"), std::string::npos);
    EXPECT_EQ(Search_.LockedArchives(), (std::vector<TArchivePlace>{{Tree.Root() + "/", "outer.zip", 0}}));
}
