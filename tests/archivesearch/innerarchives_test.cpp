// Archives inside archives: opened as far as four levels down, drawing on one budget, stopped and
// cleaned up at every level.
#include "archivesearch.h"
#include "archivesearcher.h"
#include "filebytes.h"
#include "firsthittest.h"
#include "innerarchives.h"
#include "noticecodes.h"
#include "searchrecorder.h"
#include "tarbuilder.h"
#include "testtree.h"
#include "zipbuilder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Written out here instead of taken from NestingSeparator, so that a change to the separator makes
// these tests fail.
const std::string Sep = " \u203A ";

// Nested archives are built as byte strings, since an inner archive is just the content of a
// member. Events keeps what the latest Search told, so a test reads its hits and notices before
// searching again.
class InnerArchives : public ::testing::Test {
protected:
    // The bytes of an archive holding `members`.
    std::string ZipBytes(const TMembers& members) {
        // MakeZip writes to a path, so the archive goes through a file that is read back and
        // removed. The counter gives every build its own name, and the file lies beside "tree",
        // not in it, where the search would meet it.
        const std::string path = Tree.Path("built-" + std::to_string(FBuilt++) + ".zip");
        MakeZip(path, members);
        std::string bytes = ReadBytes(path);
        fs::remove(path);
        return bytes;
    }
    // An archive whose only member, at each level, is `names[i]`, the last one holding `content`.
    std::string Chain(const std::vector<std::string>& names, const std::string& content) {
        std::string bytes = content;
        // Works from the innermost level outwards and stops before names[0], which the caller
        // gives to the returned bytes as their member name. For {"mid.zip", "inner.zip",
        // "deep/notes.txt"} it packs the text as deep/notes.txt (i = 2), then that ZIP as
        // inner.zip (i = 1), and returns the bytes of mid.zip. With a single name the content
        // comes back as it is.
        for (std::size_t i = names.size(); i-- > 1;)
            bytes = ZipBytes({{names[i], bytes}});
        return bytes;
    }
    Rows Search(const std::string& text, const TStringList& filters = {"*.txt"}, const std::string& mask = "*.zip") {
        // Search_ and Events are reused within a test, so the results of an earlier run are
        // cleared and text, filters and mask are set anew on every call.
        Events.Rows.clear();
        Events.Hits.clear();
        Events.Notices.clear();
        Search_.SetText(text);
        Search_.SetMemberFilters(filters);
        Search_.SetArchiveMask(mask);
        Search_.Run(Tree.Path("tree"));
        EXPECT_TRUE(fs::is_empty(Tree.TempDir())) << "the scratch folder must be gone";
        return Events.Rows;
    }
    TTestTree Tree;
    TRecorder Events;
    TArchiveSearch Search_{Events};

private:
    int FBuilt = 0;
};

} // namespace

TEST_F(InnerArchives, HitsTwoAndThreeLevelsDownAreListedWithTheirPath) {
    Tree.MakeZip("tree/a.zip", {{"inner.zip", ZipBytes({{"notes.txt", "the needle is here"}})}});
    Tree.MakeZip("tree/b.zip", {{"mid.zip", Chain({"mid.zip", "inner.zip", "deep/notes.txt"}, "a needle")},
                                {"readme.txt", "nothing"}});
    Tree.MakeZip("tree/c.zip", {{"inner.zip", ZipBytes({{"notes.txt", "nothing"}})}});
    EXPECT_EQ(Search("needle"), (Rows{"[" + Tree.Path("tree") + "/]", "a.zip", "b.zip"}));
    ASSERT_EQ(Events.Hits.size(), 2u);
    EXPECT_EQ(Events.Hits[0].Member, "inner.zip" + Sep + "notes.txt");
    EXPECT_EQ(Events.Hits[0].Line, "the needle is here");
    EXPECT_EQ(Events.Hits[1].Member, "mid.zip" + Sep + "inner.zip" + Sep + "deep/notes.txt");
    EXPECT_TRUE(Events.Notices.empty());
}

TEST_F(InnerArchives, FourLevelsBelowTheListedArchiveAreSearchedAndNoMore) {
    // Level n holds the text n archives below the one in the list.
    for (int levels : {1, 4, 5}) {
        // For levels = 1 the names are level1.zip and notes.txt, so 1.zip holds level1.zip, which
        // holds the text. For 5 the text lies in level5.zip, the fifth archive below 5.zip, one
        // beyond the last level opened.
        std::vector<std::string> names;
        for (int i = 1; i <= levels; ++i)
            names.push_back("level" + std::to_string(i) + ".zip");
        names.push_back("notes.txt");
        Tree.MakeZip("tree/" + std::to_string(levels) + ".zip", {{names[0], Chain(names, "needle")}});
    }
    EXPECT_EQ(Search("needle"), (Rows{"[" + Tree.Path("tree") + "/]", "1.zip", "4.zip"}));
    EXPECT_EQ(Search("needle", {"*"}), (Rows{"[" + Tree.Path("tree") + "/]", "1.zip", "4.zip"}))
        << "an archive below the last level is not opened, even when a filter takes it as text";
}

TEST_F(InnerArchives, OnlyMembersFittingTheMaskAreOpenedAndOnlyThoseFittingAFilterAreText) {
    // A stored inner archive shows the text in its own bytes: searched as text only when a
    // filter takes it.
    std::string inner = ZipBytes({{"notes.dat", "needle"}});
    WriteWithLibzip(Tree.Path("stored.zip"), {{"notes.dat", "needle", ZIP_CM_STORE}});
    const std::string stored = ReadBytes(Tree.Path("stored.zip"));
    fs::remove(Tree.Path("stored.zip"));
    WriteWithLibzip(Tree.MakeFolder("tree") + "/raw.zip", {{"inner.zip", stored, ZIP_CM_STORE}});
    Tree.MakeZip("tree/jar.zip", {{"lib/inner.jar", ZipBytes({{"notes.txt", "needle"}})}});
    Tree.MakeZip("tree/bin.zip", {{"inner.bin", ZipBytes({{"notes.txt", "needle"}})}});
    const std::string folder = "[" + Tree.Path("tree") + "/]";

    EXPECT_EQ(Search("needle", {"*.txt"}), (Rows{}));
    EXPECT_EQ(Search("needle", {"*.dat"}), (Rows{folder, "raw.zip"}));
    // Widening the mask opens inner.jar. inner.bin holds the same text but stays closed, because
    // the name decides and not the content.
    EXPECT_EQ(Search("needle", {"*.txt"}, "*.zip;*.jar"), (Rows{folder, "jar.zip"}));
    EXPECT_EQ(Events.Hits[0].Member, "lib/inner.jar" + Sep + "notes.txt");
    EXPECT_EQ(Search("needle", {"*.zip"}), (Rows{folder, "raw.zip"})) << "the stored archive's own bytes";
    EXPECT_EQ(Search("", {"*.txt"}, "*.zip;*.jar"), (Rows{folder, "jar.zip"}))
        << "an empty text needs a member that fits a filter";
}

TEST_F(InnerArchives, ABrokenInnerArchiveIsToldByItsPathAndItsSiblingsAreSearched) {
    // The cut to 60 bytes loses the ZIP's central directory, which stands at its end, so b-mid.zip
    // is damaged too. d-good.zip sorts after both, and its hit shows that the search went on past
    // them.
    Tree.MakeZip("tree/outer.zip", {{"a-broken.zip", "this is no archive"},
                                    {"b-mid.zip", Chain({"b-mid.zip", "c-cut.zip", "x.txt"}, "x").substr(0, 60)},
                                    {"d-good.zip", ZipBytes({{"notes.txt", "needle"}})}});
    EXPECT_EQ(Search("needle"), (Rows{"[" + Tree.Path("tree") + "/]", "outer.zip"}));
    ASSERT_FALSE(Events.Notices.empty());
    EXPECT_EQ(Events.Notices[0].Code, NcNotAnArchive);
    EXPECT_EQ(Events.Notices[0].Path, Tree.Path("tree/outer.zip") + Sep + "a-broken.zip");
}

TEST_F(InnerArchives, AFanOutOfCopiesEndsWithANoticeAndTheNextArchiveIsListed) {
    // Each round packs 16 copies of the last level, so the ZIP ends up with 16^6 = 16,777,216
    // copies of the leaf archive. The limit of four levels alone would still let 1 + 16 + 256 +
    // 4096 = 4369 archives be opened, so it is the shared budget that has to end this.
    std::string level = ZipBytes({{"leaf.txt", std::string(4096, 'z')}});
    for (int depth = 0; depth < 6; ++depth) {
        TMembers copies;
        for (int copy = 0; copy < 16; ++copy)
            copies["copy" + std::to_string(copy) + ".zip"] = level;
        level = ZipBytes(copies);
    }
    WriteWithLibzip(Tree.MakeFolder("tree") + "/a-bomb.zip", {{"bomb.zip", level}});
    Tree.MakeZip("tree/b-plain.zip", {{"notes.txt", "needle"}});
    EXPECT_EQ(Search("needle"), (Rows{"[" + Tree.Path("tree") + "/]", "b-plain.zip"}));
    ASSERT_EQ(Events.Notices.size(), 1u);
    EXPECT_EQ(Events.Notices[0].Code, NcTooLarge);
    EXPECT_EQ(Events.Notices[0].Path, Tree.Path("tree/a-bomb.zip"));
}

TEST_F(InnerArchives, AStopInsideAnInnerArchiveDropsTheArchiveAndLeavesNothing) {
    // Three rounds of three copies give 1 + 3 + 9 + 27 = 40 archives below outer.zip, the last 27
    // of them four levels down and so still within the limit. No leaf holds the text, so a hit
    // cannot end the search before the stop does.
    std::string level = ZipBytes({{"leaf.txt", "z"}});
    for (int depth = 0; depth < 3; ++depth)
        level = ZipBytes({{"a.zip", level}, {"b.zip", level}, {"c.zip", level}});
    Tree.MakeZip("tree/outer.zip", {{"inner.zip", level}});
    // Asked as often as the search of one archive asks, inside the levels too.
    int asked = 0;
    // False for the first 39 asks and true from the fortieth on, so a stop once given stays given.
    // The test object and SearchOneArchive share the one counter.
    const auto stopAsked = [&] { return ++asked >= 40; };
    TFirstHitTest test(stopAsked);
    const TSearchSettings settings{
        .Text = "needle", .CaseSensitive = false, .MemberFilters = {"*.txt"}, .ArchiveMasks = {"*.zip"}};
    EXPECT_EQ(SearchOneArchive(Tree.Path("tree/outer.zip"), settings, test, stopAsked, {}), TLevelOutcome::Dropped);
    EXPECT_GE(asked, 40);
    EXPECT_TRUE(fs::is_empty(Tree.TempDir())) << "the scratch folder must be gone";
}

TEST_F(InnerArchives, ProblemsOfManyInnerArchivesAreCountedAfterTheFirstFew) {
    TMembers broken;
    for (std::size_t i = 0; i < MaxInnerNotices + 5; ++i)
        broken["broken" + std::to_string(100 + i) + ".zip"] = "no archive";
    Tree.MakeZip("tree/outer.zip", broken);
    EXPECT_EQ(Search("needle"), (Rows{}));
    // The first MaxInnerNotices problems are told one by one, and the five left over share a
    // single closing notice that carries the listed archive's path.
    ASSERT_EQ(Events.Notices.size(), MaxInnerNotices + 1);
    EXPECT_EQ(Events.Notices.back().Message, "5 more problems in the archives inside it are not listed");
    EXPECT_EQ(Events.Notices.back().Path, Tree.Path("tree/outer.zip"));
}

TEST_F(InnerArchives, EveryKindIsListedAndArchivesInsideMayBeOfAnyKind) {
    const std::string fixtures = std::string(GLIMBER_ZIP_FIXTURES) + "/formats/";
    // Kept in the order the walk lists them, since they are appended to the expected rows as they
    // stand. A new kind must go in its sorted place, with '-' before '.' as here.
    const std::vector<std::string> kinds = {"tree-nonsolid.7z", "tree-solid.7z", "tree.cpio",   "tree.iso",
                                            "tree.tar",         "tree.tar.bz2",  "tree.tar.gz", "tree.tar.lz",
                                            "tree.tar.xz",      "tree.tar.zst"};
    Tree.MakeFolder("tree");
    for (const std::string& kind : kinds)
        fs::copy_file(fixtures + kind, Tree.Path("tree/" + kind));
    Rows expected{"[" + Tree.Path("tree") + "/]"};
    expected.insert(expected.end(), kinds.begin(), kinds.end());
    EXPECT_EQ(Search("invoice 42", {"*.txt"}, "*.tar*;*.7z;*.cpio;*.iso"), expected);
    ASSERT_EQ(Events.Hits.size(), kinds.size());
    for (const auto& hit : Events.Hits) {
        EXPECT_EQ(hit.Member, "docs/deep/note.txt");
        EXPECT_EQ(hit.Line, "the invoice 42 is here");
    }
    EXPECT_TRUE(Events.Notices.empty());

    for (const std::string& kind : kinds)
        fs::remove(Tree.Path("tree/" + kind));
    Tree.MakeZip("tree/a.zip", {{"backup/inner.tar.gz", ReadBytes(fixtures + "tree.tar.gz")}});
    WriteTar(Tree.Path("tree/b.tar"), {{"inner.7z", ReadBytes(fixtures + "tree-solid.7z")}});
    WriteTar(Tree.Path("tree/c.tar.gz"), {{"inner.zip", ZipBytes({{"notes.txt", "invoice 42"}})}}, TTarFilter::Gzip);
    EXPECT_EQ(Search("invoice 42", {"*.txt"}, "*.zip;*.tar*;*.7z"),
              (Rows{"[" + Tree.Path("tree") + "/]", "a.zip", "b.tar", "c.tar.gz"}));
    ASSERT_EQ(Events.Hits.size(), 3u);
    EXPECT_EQ(Events.Hits[0].Member, "backup/inner.tar.gz" + Sep + "docs/deep/note.txt");
    EXPECT_EQ(Events.Hits[1].Member, "inner.7z" + Sep + "docs/deep/note.txt");
    EXPECT_EQ(Events.Hits[2].Member, "inner.zip" + Sep + "notes.txt");
    // a.zip is still searched, but its inner.tar.gz stays closed. The two tars are not listed, so
    // the inner.zip in c.tar.gz is not reached although its own name fits.
    EXPECT_EQ(Search("invoice 42", {"*.txt"}, "*.zip"), (Rows{})) << "the mask still says which are archives";
}

// Many archives searched at once, each holding one that libarchive reads: a tar.gz, read beside
// the others within the memory its headers declare, or a rar, which its headers do not tell and
// which is read only while no other archive is, so that the others are put back and searched
// again. What their first search met is told once, from the search that counts.
TEST_F(InnerArchives, ArchivesInsideThatMustBeReadAloneAreListedOnceEachWhateverRunsBeside) {
    const std::string fixtures = std::string(GLIMBER_ZIP_FIXTURES) + "/formats/";
    const std::string tarGz = ReadBytes(fixtures + "tree.tar.gz");
    Rows expected{"[" + Tree.Path("tree") + "/]"};
    std::vector<std::string> noticed;
    // Even numbers hold the text in an inner tar.gz and give a row; odd ones hold a broken rar and
    // give two notices. That makes 20 archive rows and 40 notices, both expected in number order.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "a" + std::to_string(100 + i) + ".zip";
        if (i % 2 == 0) {
            Tree.MakeZip("tree/" + name, {{"first.txt", "nothing here"}, {"inner.tar.gz", tarGz}});
            expected.push_back(name);
        } else {
            // The unsafe name is told before the inner archive is opened, its damage after.
            Tree.MakeZip("tree/" + name,
                         {{"../climbs.txt", "x"}, {"inner.rar", std::string("Rar!\x1a\x07\x00", 7) + "cut short"}});
            noticed.push_back(Tree.Path("tree/" + name));
            noticed.push_back(Tree.Path("tree/" + name) + Sep + "inner.rar");
        }
    }
    EXPECT_EQ(Search("invoice 42", {"*.txt"}, "*.zip;*.tar.gz;*.rar"), expected);
    std::vector<std::string> told;
    for (const TSearchNotice& notice : Events.Notices)
        told.push_back(notice.Path);
    // Comparing the whole list shows a notice told twice by a repeated search, one lost, or one
    // out of order.
    EXPECT_EQ(told, noticed);
    EXPECT_EQ(Events.Notices.front().Code, NcUnsafeName);
}
