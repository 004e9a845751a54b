// The text of documents as the extraction writes it: each kind's lines and places, the texts
// planted where a reader sees them, those only in markup left out, and hostile documents bounded.
#include "documentplaces.h"
#include "filebytes.h"
#include "noticecodes.h"
#include "recordingconsumer.h"
#include "tempfolder.h"
#include "zipbuilder.h"
#include "zipmaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

std::string Fixture(const std::string& name) {
    return std::string(GLIMBER_ZIP_FIXTURES) + "/documents/" + name;
}

struct TNotice {
    int Code = 0;
    std::string Message;
};

// What extracting one document left: its text's lines, each with its place, and the notices.
struct TDocumentText {
    std::vector<std::string> Lines, Places;
    std::vector<TNotice> Notices;
    bool Written = false;
    bool Aborted = false;
    std::set<std::string> Files; // every file left below the folder

    bool Has(const std::string& line, const std::string& place) const {
        for (std::size_t i = 0; i < Lines.size(); ++i)
            if (Lines[i] == line && Places[i] == place)
                return true;
        return false;
    }
    bool Holds(const std::string& text) const {
        return std::any_of(Lines.begin(), Lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    std::string Shown() const {
        std::string shown;
        for (std::size_t i = 0; i < Lines.size(); ++i)
            shown += "  [" + Places[i] + "] " + Lines[i] + "\n";
        for (const TNotice& notice : Notices)
            shown += "  notice " + std::to_string(notice.Code) + ": " + notice.Message + "\n";
        return shown;
    }
};

struct TReadOptions {
    TPdfHelper Helper = {};
    std::uint64_t WriteCeiling = DefaultWriteCeiling;
    std::function<bool()> OnProgress = {};
};

TDocumentText ReadDocument(const std::string& path, const TReadOptions& options = {}) {
    TTempFolder folder;
    TZipMaster zip;
    TDocumentText result;
    zip.OnMessage = [&](int code, const std::string& message) { result.Notices.push_back({code, message}); };
    zip.OnProgress = options.OnProgress;
    zip.SetExtrBaseDir(folder.Path());
    zip.SetWriteCeiling(options.WriteCeiling);
    zip.SetPdfHelper(options.Helper);
    zip.SetZipFilename(path);
    std::string text, places;
    TRecordingConsumer consumer([](const TMemberInfo&) { return TMemberDecision{TMemberAction::Write}; });
    struct TPlacesConsumer final : TMemberConsumer {
        std::string Text, Places;
        TMemberDecision Consider(const TMemberInfo& member) override {
            EXPECT_TRUE(member.DocumentText);
            EXPECT_EQ(member.Name, DocumentTextName);
            return {TMemberAction::Write};
        }
        void Done(const TMemberInfo&, const TMemberOutcome& outcome) override {
            if (outcome.Written) {
                Text = outcome.File;
                Places = outcome.Places;
            }
        }
    } documents;
    zip.Extract(documents);
    result.Aborted = zip.Aborted();
    result.Files = FilesBelow(folder.Path());
    result.Written = !documents.Text.empty();
    if (!result.Written)
        return result;
    std::istringstream lines(ReadBytes(folder / documents.Text));
    std::vector<std::uint64_t> numbers;
    for (std::string line; std::getline(lines, line);) {
        result.Lines.push_back(line);
        numbers.push_back(result.Lines.size());
    }
    result.Places = DocumentPlaces(folder / documents.Places, numbers);
    return result;
}

// A line and where it stands.
struct TPlacedLine {
    std::string Line, Place;
};

struct TKindCase {
    const char* Name;
    const char* File;
    std::vector<TPlacedLine> Lines;     // each among the text's lines, at that place
    std::vector<std::string> NotInText; // what only markup, deleted text or notes hold
};

const TKindCase KindCases[] = {
    {"word processing, by hand",
     "hand/letter.docx",
     {{"Dear customer,", "paragraph 1"},
      {"Herr Müller will pay.", "paragraph 2"},
      {"Smith & Sons – since 1901", "paragraph 3"},
      {"Total:\tEUR 42 due now", "paragraph 4"},
      {"Cell text", "paragraph 5"},
      {"Before the box", "paragraph 6"},
      {"Boxed note", "paragraph 7"},
      {"A footnote of Smith", "footnote, paragraph 1"},
      {"Letterhead", "header, paragraph 1"}},
     {"Rechnung", "Geheimnis", "https"}},
    {"spreadsheet, by hand",
     "hand/invoices.xlsx",
     {{"Total", "sheet Summary, cell A1"},
      {"84", "sheet Summary, cell B1"},
      {"Inline Rechnungsnummer", "sheet Invoices, cell C3"},
      {"TRUE", "sheet Invoices, cell D3"},
      {"42", "sheet Invoices, cell A7"},
      {"Smith & Sons", "sheet Invoices, cell B7"},
      {"Müller", "sheet Invoices, cell B8"}},
     {"SUM", "myuraa"}},
    {"presentation, by hand, slides in the presentation's order",
     "hand/slides.pptx",
     {{"Welcome", "slide 1"},
      {"Agenda", "slide 2"},
      {"Herr Müller and Smith & Sons", "slide 2"},
      {"Thanks bye", "slide 3"}},
     {"Rechnung"}},
    {"text document, by hand",
     "hand/letter.odt",
     {{"Dear customer,", "paragraph 1"},
      {"Herr Müller", "paragraph 2"},
      {"Smith & Sons   since\t1901 and on", "paragraph 3"},
      {"Listed item", "paragraph 4"}},
     {"Rechnung", "Geheimnis"}},
    {"OpenDocument spreadsheet, repeated rows and cells counted",
     "hand/sheet.ods",
     {{"42", "sheet Summary, cell A1"},
      {"Herr Müller", "sheet Invoices, cell B6"},
      {"Smith & Sons second line", "sheet Invoices, cell B7"}},
     {"Rechnung"}},
    {"OpenDocument presentation, notes left out",
     "hand/slides.odp",
     {{"Welcome", "slide 1"}, {"Herr Müller and Smith & Sons", "slide 2"}, {"Shape text", "slide 2"}},
     {"Rechnung", "Speaker notes"}},
    {"EPUB, chapters in the spine's order, XHTML entities",
     "hand/book.epub",
     {{"Chapter One", "chapter 1, paragraph 1"},
      {"It was a dark night.", "chapter 1, paragraph 2"},
      {"Chapter Two", "chapter 2, paragraph 1"},
      {"Herr Müller met Smith\u00A0& Sons.", "chapter 2, paragraph 3"},
      {"Line one line two", "chapter 2, paragraph 4"}},
     {"Rechnung", "color"}},
    {"PDF, page by page", "hand/pages.pdf", {{"page one", "page 1"}, {"on page two", "page 2"}}, {}},
    {"word processing, by LibreOffice",
     "lo/letter.docx",
     {{"Herr Müller", "paragraph 2"}, {"Smith & Sons   since\t1901 and on", "paragraph 3"}},
     {"Rechnung"}},
    {"text document, by LibreOffice",
     "lo/letter.odt",
     {{"Herr Müller will pay.", "paragraph 2"}, {"Smith & Sons – since 1901", "paragraph 3"}},
     {"Rechnung", "Geheimnis"}},
    {"PDF, by LibreOffice", "lo/letter.pdf", {{"Herr Müller", "page 1"}}, {}},
    {"spreadsheet, by LibreOffice",
     "lo/sheet.xlsx",
     {{"Herr Müller", "sheet Invoices, cell B6"}, {"Smith & Sons second line", "sheet Invoices, cell B7"}},
     {"Rechnung"}},
    {"OpenDocument spreadsheet, by LibreOffice", "lo/invoices.ods", {{"Smith & Sons", "sheet Invoices, cell B7"}}, {}},
    {"presentation, by LibreOffice", "lo/slides.pptx", {{"Herr Müller and Smith & Sons", "slide 2"}}, {"Speaker"}},
    {"OpenDocument presentation, by LibreOffice", "lo/slides.odp", {{"Thanks bye", "slide 3"}}, {"Rechnung"}},
};

} // namespace

TEST(DocumentText, EachKindReadsAsAReaderSeesIt) {
    for (const TKindCase& c : KindCases) {
        SCOPED_TRACE(c.Name);
        const TDocumentText text = ReadDocument(Fixture(c.File));
        ASSERT_TRUE(text.Written) << text.Shown();
        EXPECT_TRUE(text.Notices.empty()) << text.Shown();
        for (const TPlacedLine& line : c.Lines)
            EXPECT_TRUE(text.Has(line.Line, line.Place)) << "no [" << line.Place << "] " << line.Line << "\n"
                                                         << text.Shown();
        for (const std::string& absent : c.NotInText)
            EXPECT_FALSE(text.Holds(absent)) << absent << "\n" << text.Shown();
    }
}
