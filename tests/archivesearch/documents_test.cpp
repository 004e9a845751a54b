// Documents as the search meets them: inside archives at any level, taken by the mask on disk,
// passed by when the filters say so, each hit and matching line named by its place in the
// document; the text only in markup, and a scan, found nowhere.
#include "archivesearch.h"
#include "archivesearcher.h"
#include "filebytes.h"
#include "firsthittest.h"
#include "matchlisting.h"
#include "memberextraction.h"
#include "noticecodes.h"
#include "searchrecorder.h"
#include "tarbuilder.h"
#include "testtree.h"
#include "zipbuilder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const std::string Sep = " \u203A ";

std::string Document(const std::string& name) {
    return ReadBytes(std::string(GLIMBER_ZIP_FIXTURES) + "/documents/" + name);
}

class SearchedDocuments : public ::testing::Test {
protected:
    SearchedDocuments() {
        Tree.MakeFile("tree/letter.docx", Document("hand/letter.docx"));
        Tree.MakeFile("tree/pages.pdf", Document("hand/pages.pdf"));
        Tree.MakeFile("tree/scan.pdf", Document("hand/scan.pdf"));
        // A document known by what it holds, whatever its name.
        Tree.MakeFile("tree/book.bin", Document("hand/book.epub"));
        Tree.MakeZip("tree/notes.zip", {{"readme.txt", "nothing here"}, {"letter.docx", Document("hand/letter.docx")}});
        // A docx in a zip in a tar.gz.
        const std::string inner =
            Tree.MakeZip("built/inner.zip", {{"letters/letter.docx", Document("hand/letter.docx")},
                                             {"slides.odp", Document("hand/slides.odp")}});
        WriteTar(Tree.Path("tree/mail.tar.gz"), {{.Name = "export/inner.zip", .Data = ReadBytes(inner)}},
                 TTarFilter::Gzip);
    }

    Rows Search(const std::string& text, const TStringList& filters, const std::string& mask) {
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
    // Each hit as "archive: member [place] line".
    Rows Hits() const {
        Rows hits;
        for (const TSearchHit& hit : Events.Hits)
            hits.push_back(hit.Archive + ": " + hit.Member + " [" + hit.Place + "] " + hit.Line);
        return hits;
    }
    std::vector<int> NoticeCodes() const {
        std::vector<int> codes;
        for (const TSearchNotice& notice : Events.Notices)
            codes.push_back(notice.Code);
        return codes;
    }

    TTestTree Tree;
    TRecorder Events;
    TArchiveSearch Search_{Events};
};

const std::string Everything = "*.zip;*.tar.gz;*.docx;*.pdf;*.bin";

} // namespace

TEST_F(SearchedDocuments, ATextIsFoundInDocumentsAtEveryLevelAndNamedByItsPlace) {
    EXPECT_EQ(
        Search("m\u00FCller", {"*.docx", "*.odp", "*.txt"}, Everything),
        (Rows{"[" + Tree.Path("tree") + "/]", "book.bin", "letter.docx", "mail.tar.gz", "notes.zip", "pages.pdf"}));
    EXPECT_EQ(Hits(),
              (Rows{
                  "book.bin:  [chapter 2, paragraph 3] Herr Müller met Smith & Sons.",
                  "letter.docx:  [paragraph 2] Herr Müller will pay.",
                  "mail.tar.gz: export/inner.zip" + Sep + "letters/letter.docx [paragraph 2] Herr Müller will pay.",
                  "notes.zip: letter.docx [paragraph 2] Herr Müller will pay.",
                  "pages.pdf:  [page 2] Herr Müller and Smith & Sons",
              }));
    // The scan is no hit, and says why.
    EXPECT_EQ(NoticeCodes(), (std::vector<int>{NcNoTextLayer}));
    EXPECT_EQ(Events.Notices[0].Path, Tree.Path("tree/scan.pdf"));
}

TEST_F(SearchedDocuments, TextOnlyInMarkupIsFoundNowhere) {
    // "Rechnung" is a style's name, an attribute, a title in a head, a shape's name.
    EXPECT_EQ(Search("Rechnung", {"*"}, Everything), (Rows{}));
    // The bytes of the XML are not what is searched: its tags are not.
    EXPECT_EQ(Search("w:t", {"*"}, Everything), (Rows{}));
}

TEST_F(SearchedDocuments, TheFiltersChooseWhichMembersAreReadAsDocuments) {
    // Fitting neither the filters nor the mask, the docx in notes.zip is not read; the files on disk
    // are the mask's.
    EXPECT_EQ(Search("Smith & Sons", {"*.txt"}, "*.zip;*.pdf"), (Rows{"[" + Tree.Path("tree") + "/]", "pages.pdf"}));
    // Fitting the mask, it is opened as archives inside are.
    EXPECT_EQ(Search("Smith & Sons", {"*.txt"}, "*.zip;*.docx"),
              (Rows{"[" + Tree.Path("tree") + "/]", "letter.docx", "notes.zip"}));
    // Fitting them, it is, and one that the mask takes inside an archive is read too.
    EXPECT_EQ(Search("Smith & Sons", {"*.docx"}, "*.zip;*.tar.gz"),
              (Rows{"[" + Tree.Path("tree") + "/]", "mail.tar.gz", "notes.zip"}));
    EXPECT_EQ(Search("Smith & Sons", {"*.txt"}, "*.zip;*.tar.gz;*.odp"),
              (Rows{"[" + Tree.Path("tree") + "/]", "mail.tar.gz"}));
    EXPECT_EQ(Hits(),
              (Rows{"mail.tar.gz: export/inner.zip" + Sep + "slides.odp [slide 2] Herr Müller and Smith & Sons"}));
}

TEST_F(SearchedDocuments, TheMatchesOfADocumentNameThePlaceOfEachLine) {
    const std::string archive = Tree.MakeFile("tree/invoices.xlsx", Document("hand/invoices.xlsx"));
    for (const std::string& path :
         {archive, Tree.MakeZip("tree/sheets.zip", {{"a/invoices.xlsx", Document("hand/invoices.xlsx")}})}) {
        SCOPED_TRACE(path);
        Rows lines;
        const TSearchSettings settings{
            .Text = "s", .CaseSensitive = false, .MemberFilters = {"*"}, .ArchiveMasks = {"*.zip"}};
        ListArchiveMatches(
            path, settings, [] { return false; },
            [&](TMemberMatches&& member) {
                ASSERT_EQ(member.Places.size(), member.Lines.size());
                for (std::size_t i = 0; i < member.Lines.size(); ++i)
                    lines.push_back(member.Member + " [" + member.Places[i] + "] " + member.Lines[i].Excerpt.Line);
            },
            {});
        const std::string member = path == archive ? "" : "a/invoices.xlsx";
        EXPECT_EQ(lines, (Rows{member + " [sheet Invoices, cell C3] Inline Rechnungsnummer",
                               member + " [sheet Invoices, cell B7] Smith & Sons"}));
    }
}

TEST_F(SearchedDocuments, AMissingPdfHelperIsToldOnceARun) {
    const std::string path = std::getenv("PATH");
    setenv("PATH", Tree.MakeFolder("no-programs").c_str(), 1);
    Tree.MakeZip("tree/pdfs.zip", {{"a.pdf", Document("hand/pages.pdf")}, {"b.pdf", Document("hand/pages.pdf")}});
    const Rows rows = Search("M\u00FCller", {"*.pdf", "*.docx"}, "*.zip;*.pdf;*.docx");
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(rows, (Rows{"[" + Tree.Path("tree") + "/]", "letter.docx", "notes.zip"}));
    EXPECT_EQ(NoticeCodes(), (std::vector<int>{NcPdfHelperMissing}));
    EXPECT_NE(Events.Notices[0].Message.find("apt install poppler-utils"), std::string::npos);
}

TEST_F(SearchedDocuments, AStopInsideALongDocumentDropsItAndLeavesNothing) {
    std::string body;
    for (int i = 0; i < 200000; ++i)
        body += "<w:p><w:r><w:t>paragraph " + std::to_string(i) + " of a long letter</w:t></w:r></w:p>";
    Tree.MakeZip("long/long.docx",
                 {{"[Content_Types].xml", "<Types/>"},
                  {"word/document.xml", "<w:document xmlns:w=\"w\"><w:body>" + body + "</w:body></w:document>"}});
    int asked = 0;
    const auto stopAsked = [&] { return ++asked >= 5; };
    TFirstHitTest test(stopAsked);
    const TSearchSettings settings{
        .Text = "needle", .CaseSensitive = false, .MemberFilters = {"*"}, .ArchiveMasks = {"*.docx"}};
    EXPECT_EQ(SearchOneArchive(Tree.Path("long/long.docx"), settings, test, stopAsked, {}), TLevelOutcome::Dropped);
    EXPECT_GE(asked, 5);
    EXPECT_TRUE(fs::is_empty(Tree.TempDir())) << "the scratch folder must be gone";
}

TEST_F(SearchedDocuments, ADocumentIsOpenedAsItIsStoredNotAsItsText) {
    // Reached through the mask alone, and through the filters.
    const TSearchSettings byMask{
        .Text = "Smith", .CaseSensitive = false, .MemberFilters = {"*.txt"}, .ArchiveMasks = {"*.zip", "*.docx"}};
    const TSearchSettings byFilters{
        .Text = "Smith", .CaseSensitive = false, .MemberFilters = {"*.docx"}, .ArchiveMasks = {"*.zip"}};
    int copies = 0;
    for (const TSearchSettings& settings : {byMask, byFilters}) {
        const std::string target = Tree.Path("copy" + std::to_string(++copies) + ".docx");
        ASSERT_TRUE(ExtractMember(Tree.Path("tree/mail.tar.gz"), settings,
                                  "export/inner.zip" + Sep + "letters/letter.docx", target, [] { return false; }, {}));
        EXPECT_EQ(ReadBytes(target), Document("hand/letter.docx"));
    }
    EXPECT_TRUE(fs::is_empty(Tree.TempDir())) << "the scratch folder must be gone";
}
