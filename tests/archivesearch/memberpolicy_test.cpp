// The search's rules for the members of one level of an archive, as the extraction meets them:
// which get a file, which are only checked, and that the notices are those that writing every
// member gives.
#include "memberpolicy.h"

#include "documentplaces.h"
#include "filebytes.h"
#include "firsthittest.h"
#include "innerarchives.h"
#include "tarbuilder.h"
#include "tempfolder.h"
#include "zipbuilder.h"
#include "zipfixture.h"
#include "zipmaster.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <zip.h>

namespace fs = std::filesystem;
using namespace ziptest;

namespace {

// The ways a ZIP can go: read into memory with its members unpacked whole on the inflating threads
// of a batch, or read from its file with its members streamed piece by piece by an Extract that
// makes its own batch. Every case runs through each.
struct TPathVariant {
    const char* Name;
    bool Streamed;
    bool InBatch;
};
constexpr TPathVariant PathVariants[] = {{"WholeInBatch", false, true}, {"StreamedAlone", true, false}};

struct TExtraction {
    std::set<std::string> Tree; // below the level's folder, folders with a final "/"
    std::vector<std::string> Messages;
    TLevelFiles Files;
    bool Complete = false;
};

class MemberPolicy : public ::testing::Test {
protected:
    // Extracts `archive` into a fresh folder with the rules of `settings`; without `policy`, every
    // member that fits the filters is written, as a plain extraction does.
    TExtraction Extract(const std::string& archive, const TSearchSettings& settings, bool policy, bool firstFileOnly,
                        const TTextSieve* sieve, const TPathVariant& variant = PathVariants[0],
                        bool readsDocuments = false) {
        fs::remove_all(Out);
        fs::create_directory(Out);
        TExtraction result;
        TZipMaster zip;
        zip.SetExtrBaseDir(Out);
        zip.OnMessage = [&](int, const std::string& message) { result.Messages.push_back(message); };
        if (variant.Streamed)
            zip.SetWholeBufferLimit(0);
        if (variant.InBatch)
            zip.BeginBatch();
        zip.SetZipFilename(archive);
        TMemberPolicy rules(settings,
                            {.OpensInner = true,
                             .FirstFileOnly = firstFileOnly,
                             .Sieve = sieve,
                             .ReadsDocuments = readsDocuments,
                             .HitsInMemory = HitsInMemory},
                            Out);
        if (policy)
            zip.Extract(rules);
        else
            zip.Extract(settings.MemberFilters);
        result.Tree = TreeBelow(Out);
        result.Files = rules.Files(zip.Complete());
        result.Complete = zip.Complete();
        zip.EndBatch();
        return result;
    }

    static std::set<std::string> TextFiles(const TLevelFiles& files) {
        std::set<std::string> text;
        for (const auto& [file, name] : files.Text)
            text.insert(file);
        return text;
    }

    TTempFolder Scratch;
    std::string Out = Scratch / "out";
    bool HitsInMemory = false;
};

// Members that state they are empty, and folder entries, get no file and no folder when there is a
// text to find, but for an empty archive inside (its notice comes from opening it) and an empty
// member that replaces the file of an earlier one of its name; their bytes are still checked.
TEST_F(MemberPolicy, AnEmptyMemberGetsNoFileAndKeepsItsNotices) {
    const std::string archive = Scratch / "empties.zip";
    std::string bytes = RawZip({{"a.txt", "text", ZIP_CM_STORE},
                                {"e.txt", "", ZIP_CM_STORE},
                                {"d/e.txt", "", ZIP_CM_STORE},
                                {"z.txt", "", ZIP_CM_DEFLATE},
                                {"inner.zip", "", ZIP_CM_STORE},
                                {"lie.txt", "not empty", ZIP_CM_STORE},
                                {"dup.txt", "text", ZIP_CM_STORE},
                                {"dup.txt", "", ZIP_CM_STORE},
                                {"f/", "", ZIP_CM_STORE}});
    PatchMember(bytes, "lie.txt", THeaderField::Size, 0);
    WriteBytes(archive, bytes);
    const TSearchSettings settings{.Text = "x", .MemberFilters = {}, .ArchiveMasks = {"*.zip"}};
    for (const TPathVariant& variant : PathVariants) {
        SCOPED_TRACE(variant.Name);
        const TExtraction all = Extract(archive, settings, false, false, {}, variant);
        const TExtraction ruled = Extract(archive, settings, true, false, {}, variant);
        EXPECT_EQ(all.Tree,
                  (std::set<std::string>{"a.txt", "e.txt", "d/", "d/e.txt", "z.txt", "inner.zip", "dup.txt", "f/"}));
        EXPECT_EQ(ruled.Tree, (std::set<std::string>{"a.txt", "inner.zip", "dup.txt"}));
        EXPECT_EQ(ReadBytes(Out + "/dup.txt"), "");
        EXPECT_EQ(TextFiles(ruled.Files), ruled.Tree);
        ASSERT_EQ(ruled.Files.Inner.size(), 1u);
        EXPECT_EQ(ruled.Files.Inner[0].StoredName, "inner.zip");
        ASSERT_EQ(all.Messages.size(), 1u) << "lie.txt's data error";
        EXPECT_EQ(ruled.Messages, all.Messages);
        EXPECT_FALSE(ruled.Files.Complete) << "lie.txt was not written";
    }
}

// A member whose bytes cannot hold the text gets no file, and no folder is made for it, whether it
// is unpacked whole or streamed, but for an archive inside and for one that replaces a file written
// before; every member is still checked.
TEST_F(MemberPolicy, AMemberWhoseBytesCannotHoldTheTextGetsNoFile) {
    const std::string archive = Scratch / "sifted.zip";
    std::string bytes = RawZip({{"a/hit.txt", "the needle is here", ZIP_CM_DEFLATE},
                                {"b/miss.txt", "nothing", ZIP_CM_STORE},
                                {"crc.txt", "nothing either", ZIP_CM_STORE},
                                {"inner.zip", "no needle, but an archive", ZIP_CM_STORE},
                                // Large enough to be unpacked on the inflating threads.
                                {"large.txt", std::string(64u << 10, 'b'), ZIP_CM_DEFLATE},
                                {"dup.txt", "the needle once", ZIP_CM_STORE},
                                {"dup.txt", "and not again", ZIP_CM_STORE}});
    PatchMember(bytes, "crc.txt", THeaderField::Crc, 0);
    WriteBytes(archive, bytes);
    const TTextSieve needleSieve("needle", false);
    const TSearchSettings settings{.Text = "needle", .MemberFilters = {}, .ArchiveMasks = {"*.zip"}};
    for (const TPathVariant& variant : PathVariants) {
        SCOPED_TRACE(variant.Name);
        const TExtraction all = Extract(archive, settings, false, false, {}, variant);
        const TExtraction sifted = Extract(archive, settings, true, false, &needleSieve, variant);
        const std::set<std::string> every{"a/", "a/hit.txt", "b/", "b/miss.txt", "inner.zip", "large.txt", "dup.txt"};
        EXPECT_EQ(all.Tree, every);
        const std::set<std::string> kept{"a/", "a/hit.txt", "inner.zip", "dup.txt"};
        EXPECT_EQ(sifted.Tree, kept);
        EXPECT_EQ(ReadBytes(Out + "/dup.txt"), "and not again");
        ASSERT_EQ(all.Messages.size(), 1u) << "crc.txt's data error";
        EXPECT_EQ(sifted.Messages, all.Messages);
        EXPECT_FALSE(sifted.Complete) << "crc.txt was not written";
    }
}

// With hits kept in memory, a member held whole whose bytes hold the text gets no file and is told
// among the level's hits in memory, with its first matching line; one streamed is written. A
// member with a problem is no hit, and a later member written to the same path takes the place of
// a hit found in memory before it, as its file would have.
TEST_F(MemberPolicy, AMemberHeldWholeThatHoldsTheTextIsAHitInMemory) {
    const std::string archive = Scratch / "memory.zip";
    std::string bytes = RawZip({{"a/hit.txt", "one\nthe needle is here\nneedle again", ZIP_CM_DEFLATE},
                                {"b/miss.txt", "nothing", ZIP_CM_STORE},
                                {"crc.txt", "a needle, but a wrong CRC", ZIP_CM_STORE},
                                {"dup.txt", "the needle once", ZIP_CM_STORE},
                                {"dup.txt", "and not again", ZIP_CM_STORE},
                                {"twice.txt", "no", ZIP_CM_STORE},
                                {"twice.txt", "a needle later", ZIP_CM_STORE}});
    PatchMember(bytes, "crc.txt", THeaderField::Crc, 0);
    WriteBytes(archive, bytes);
    const TTextSieve needleSieve("needle", false);
    const TSearchSettings settings{.Text = "needle", .MemberFilters = {}, .ArchiveMasks = {}};
    HitsInMemory = true;
    const TExtraction whole = Extract(archive, settings, true, false, &needleSieve, PathVariants[0]);
    EXPECT_EQ(whole.Tree, (std::set<std::string>{"dup.txt", "twice.txt"}));
    EXPECT_EQ(ReadBytes(Out + "/dup.txt"), "and not again");
    std::map<std::string, std::string> lines;
    for (const auto& [path, hit] : whole.Files.MemoryHits)
        lines[path] = hit.Name + ": " + hit.Line.Line;
    EXPECT_EQ(lines, (std::map<std::string, std::string>{{"a/hit.txt", "a/hit.txt: the needle is here"}}));
    EXPECT_EQ(TextFiles(whole.Files), (std::set<std::string>{"dup.txt", "twice.txt"}));
    ASSERT_EQ(whole.Messages.size(), 1u) << "crc.txt's data error";

    const TExtraction streamed = Extract(archive, settings, true, false, &needleSieve, PathVariants[1]);
    EXPECT_TRUE(streamed.Files.MemoryHits.empty());
    EXPECT_EQ(streamed.Tree, (std::set<std::string>{"a/", "a/hit.txt", "dup.txt", "twice.txt"}));
}

// The level's first hit is the one the finder would find first had every hit in memory been a
// file: folder by folder in the byte order of their paths, by name within each.
TEST_F(MemberPolicy, TheFirstHitIsTheFirstInTheFindersOrderWhetherFileOrInMemory) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Files, InMemory;
        std::string Member, Line;
    };
    const TCase cases[] = {
        {"a file in the top folder first", {"top.txt"}, {"a/mem.txt"}, "top.txt", "needle in top.txt"},
        {"a hit in memory in the top folder first", {"a/file.txt"}, {"mem.txt"}, "mem.txt", "needle of mem.txt"},
        {"in one folder, by name", {"d/b.txt"}, {"d/a.txt", "d/c.txt"}, "d/a.txt", "needle of d/a.txt"},
        {"the first of the hits in memory", {}, {"z/1.txt", "b/9.txt"}, "b/9.txt", "needle of b/9.txt"},
        {"only files", {"y.txt", "x.txt"}, {}, "x.txt", "needle in x.txt"},
    };
    const TSearchSettings settings{.Text = "needle", .MemberFilters = {}, .ArchiveMasks = {}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Out);
        TLevelFiles files;
        files.Complete = true;
        for (const std::string& file : c.Files) {
            fs::create_directories(fs::path(Out + "/" + file).parent_path());
            WriteBytes(Out + "/" + file, "needle in " + file);
            files.Text[file] = file;
        }
        for (const std::string& path : c.InMemory)
            files.MemoryHits[path] = {path, {"needle of " + path, false, false}};
        TFirstHitTest test({});
        test.Begin(settings);
        ASSERT_EQ(test.Test(files, Out, "in.zip"), TLevelOutcome::Hit);
        EXPECT_EQ(test.LastHit().Member, "in.zip" + std::string(NestingSeparator) + c.Member);
        EXPECT_EQ(test.LastHit().Line, c.Line);
    }
}

// Without a text, only the member whose file a search of the folders, taken in the byte order of
// their paths, finds first keeps a file: a member in a folder that comes earlier takes the place
// of the one kept before, and a member that cannot be written takes nobody's. Archives inside that
// come before any such member are written, under a hidden name as they are only to be opened;
// every member is still checked, so the notices are those that writing every member gives.
TEST_F(MemberPolicy, WithoutATextOnlyTheFileFoundFirstIsKept) {
    const std::string archive = Scratch / "first.zip";
    std::string bytes = RawZip({{"inner.zip", "not looked into here", ZIP_CM_STORE},
                                {"z/late.txt", "late", ZIP_CM_DEFLATE},
                                {"bad.txt", "top, but its CRC is wrong", ZIP_CM_STORE},
                                {"dir/", "", ZIP_CM_STORE},
                                {"b/large.txt", std::string(64u << 10, 'b'), ZIP_CM_DEFLATE},
                                {"a b/mid.txt", "mid", ZIP_CM_STORE},
                                {"a/c/low.txt", "low", ZIP_CM_STORE},
                                {"more.zip", "after the kept file", ZIP_CM_STORE},
                                {"a b/after.txt", "same folder, later", ZIP_CM_DEFLATE}});
    PatchMember(bytes, "bad.txt", THeaderField::Crc, 0x12345678);
    WriteBytes(archive, bytes);
    const TSearchSettings settings{.Text = "", .MemberFilters = {"*.txt"}, .ArchiveMasks = {"*.zip"}};
    for (const TPathVariant& variant : PathVariants) {
        SCOPED_TRACE(variant.Name);
        const TExtraction every = Extract(archive, settings, true, false, {}, variant);
        const TExtraction first = Extract(archive, settings, true, true, {}, variant);
        EXPECT_EQ(TextFiles(every.Files).size(), 5u) << "every .txt but bad.txt";
        EXPECT_EQ(first.Tree, (std::set<std::string>{".inner.zip", "z/", "b/", "a b/", "a b/mid.txt"}));
        EXPECT_EQ(TextFiles(first.Files), std::set<std::string>{"a b/mid.txt"});
        ASSERT_EQ(first.Files.Inner.size(), 1u);
        EXPECT_EQ(first.Files.Inner[0].Path, Out + "/.inner.zip");
        ASSERT_EQ(every.Messages.size(), 1u) << "bad.txt's CRC";
        EXPECT_EQ(first.Messages, every.Messages);
    }
}

// A tar states every member's size, so its members go without a file as a ZIP's do: the empty ones
// and folder entries when there is a text, but for an empty member that replaces an earlier file
// of its name; without a text, all but the one found first. A member cut short gives its notice
// either way.
TEST_F(MemberPolicy, ATarsMembersGoWithoutAFileAsAZipsDo) {
    const std::string archive = Scratch / "members.tar.gz";
    WriteTar(archive,
             {{"z/late.txt", "late"},
              {"e.txt", ""},
              {"d", "", TTarMember::TKind::Folder},
              {"dup.txt", "text"},
              {"dup.txt", ""},
              {"a/mid.txt", "mid"},
              {"top.txt", "top"}},
             TTarFilter::Gzip);
    struct TCase {
        const char* Name;
        std::string Text;
        bool FirstOnly;
        std::set<std::string> Tree;
    };
    const TCase cases[] = {
        {"with a text", "x", false, {"z/", "z/late.txt", "dup.txt", "a/", "a/mid.txt", "top.txt"}},
        {"the first file only", "", true, {"z/", "e.txt"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TSearchSettings settings{.Text = c.Text, .MemberFilters = {}, .ArchiveMasks = {}};
        const TExtraction ruled = Extract(archive, settings, true, c.FirstOnly, {});
        EXPECT_EQ(ruled.Tree, c.Tree);
        if (c.Tree.contains("dup.txt")) {
            EXPECT_EQ(ReadBytes(Out + "/dup.txt"), "");
        }
        EXPECT_TRUE(ruled.Messages.empty());
        EXPECT_TRUE(ruled.Files.Complete);
    }

    const std::string cut = Scratch / "cut.tar";
    WriteTar(cut, {{"a.txt", "first"}, {"b.txt", std::string(4096, 'b')}});
    const std::string tar = ReadBytes(cut);
    WriteBytes(cut, tar.substr(0, tar.find(std::string(4096, 'b')) + 100));
    const TSearchSettings empty{.Text = "", .MemberFilters = {"*.txt"}, .ArchiveMasks = {}};
    const TExtraction every = Extract(cut, empty, true, false, {});
    const TExtraction first = Extract(cut, empty, true, true, {});
    EXPECT_EQ(first.Tree, std::set<std::string>{"a.txt"});
    EXPECT_FALSE(every.Messages.empty());
    EXPECT_EQ(first.Messages, every.Messages);
}

// A member read as text whose bytes are a document is hidden, to be opened as one, whether its
// bytes were held whole, streamed or read from a tar, and whatever the sieve would say of them
// (they are packed); a member only named like one is text as any other. Opened, the document's
// one member is its text, with its places, whatever the filters say.
TEST_F(MemberPolicy, DocumentsAmongTheMembersAreHiddenToBeOpenedAsDocuments) {
    const std::string fixtures = std::string(GLIMBER_ZIP_FIXTURES) + "/documents/hand/";
    const TMembers members{{"letters/letter.docx", ReadBytes(fixtures + "letter.docx")},
                           {"pages.pdf", ReadBytes(fixtures + "pages.pdf")},
                           {"fake.docx", "a needle, but no document"},
                           {"notes.txt", "no"}};
    const std::string zip = Scratch / "documents.zip";
    MakeZip(zip, members);
    const std::string tar = Scratch / "documents.tar";
    std::vector<TTarMember> tarMembers;
    for (const auto& [name, bytes] : members)
        tarMembers.push_back({name, bytes});
    WriteTar(tar, tarMembers);
    const TTextSieve needleSieve("needle", false);
    const TSearchSettings settings{.Text = "needle", .MemberFilters = {"*.docx", "*.pdf", "*.txt"}, .ArchiveMasks = {}};
    struct TCase {
        const char* Name;
        std::string Archive;
        TPathVariant Variant;
    };
    const TCase cases[] = {
        {"zip, whole", zip, PathVariants[0]}, {"zip, streamed", zip, PathVariants[1]}, {"tar", tar, PathVariants[0]}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TExtraction level = Extract(c.Archive, settings, true, false, &needleSieve, c.Variant, true);
        std::vector<std::string> inner;
        for (const TInnerArchive& archive : level.Files.Inner) {
            EXPECT_TRUE(archive.Document) << archive.StoredName;
            inner.push_back(archive.StoredName);
        }
        EXPECT_EQ(inner, (std::vector<std::string>{"letters/letter.docx", "pages.pdf"}));
        EXPECT_TRUE(level.Tree.contains("letters/.letter.docx") && level.Tree.contains(".pages.pdf"));
        EXPECT_TRUE(TextFiles(level.Files).contains("fake.docx"));
        EXPECT_FALSE(TextFiles(level.Files).contains("letters/letter.docx"));
        EXPECT_TRUE(level.Messages.empty()) << level.Messages.front();
    }
    // Without reading documents, a docx's packed bytes are only bytes, which the sieve turns down.
    const TExtraction plain = Extract(zip, settings, true, false, &needleSieve, PathVariants[0], false);
    EXPECT_TRUE(plain.Files.Inner.empty());
    EXPECT_EQ(TextFiles(plain.Files), (std::set<std::string>{"fake.docx"}));

    // The document, opened: its text is read whatever the filters say, with the file of its places.
    const TSearchSettings onlyText{.Text = "needle", .MemberFilters = {"*.txt"}, .ArchiveMasks = {}};
    const TExtraction document = Extract(fixtures + "letter.docx", onlyText, true, false, {}, PathVariants[0], true);
    const std::string text(DocumentTextName);
    EXPECT_EQ(document.Files.Text, (std::map<std::string, std::string>{{text, ""}}));
    EXPECT_EQ(document.Files.Places, (std::map<std::string, std::string>{{text, "." + text + ".places"}}));
    EXPECT_EQ(document.Tree, (std::set<std::string>{text, "." + text + ".places"}));
    EXPECT_EQ(std::set<std::string>(document.Files.All.begin(), document.Files.All.end()), document.Tree);
    EXPECT_TRUE(document.Files.Complete);
}

} // namespace
