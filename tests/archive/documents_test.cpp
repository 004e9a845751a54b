// The text of documents as the extraction writes it: each kind's lines and places, the texts
// planted where a reader sees them, those only in markup left out, and hostile documents bounded.
#include "documentkind.h"
#include "documentplaces.h"
#include "filebytes.h"
#include "noticecodes.h"
#include "tarbuilder.h"
#include "tempfolder.h"
#include "zipbuilder.h"
#include "zipmaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// The folder comes from a macro that has to be defined when this is compiled; name is relative to
// documents/ and brings its own subfolder, as in hand/letter.docx.
std::string Fixture(const std::string& name) {
    return std::string(GLIMBER_ZIP_FIXTURES) + "/documents/" + name;
}

struct TNotice {
    int Code = 0;
    std::string Message;
};

// What extracting one document left: its text's lines, each with its place, and the notices.
struct TDocumentText {
    // The two run in parallel: Places[i] is where Lines[i] stands. Has and Shown index both with
    // one i, so a line without its place would have them read past the end of Places.
    std::vector<std::string> Lines, Places;
    std::vector<TNotice> Notices;
    bool Written = false;
    bool Aborted = false;
    // Gathered before ReadDocument's early return, so a document that gave no text has its
    // leftovers listed too.
    std::set<std::string> Files; // every file left below the folder

    // The whole line and its place have to match at the same index. A line that occurs several
    // times is found as soon as one of its places fits.
    bool Has(const std::string& line, const std::string& place) const {
        for (std::size_t i = 0; i < Lines.size(); ++i)
            if (Lines[i] == line && Places[i] == place)
                return true;
        return false;
    }
    // Looks for the text inside a line, unlike Has: as a check for absence it also catches a
    // planted word that was glued to its neighbours.
    bool Holds(const std::string& text) const {
        return std::any_of(Lines.begin(), Lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    // The first lines and their places, for a failure's message.
    std::string Shown() const {
        // Cuts to 40 lines of 100 bytes each, because some documents here hold megabytes of text.
        // The cut counts bytes, so it can split a UTF-8 character. With no text written, just the
        // notices are shown.
        std::string shown;
        for (std::size_t i = 0; i < std::min<std::size_t>(Lines.size(), 40); ++i)
            shown += "  [" + Places[i] + "] " + Lines[i].substr(0, 100) + "\n";
        for (const TNotice& notice : Notices)
            shown += "  notice " + std::to_string(notice.Code) + ": " + notice.Message + "\n";
        return shown;
    }
};

// Some cases fill this with designated initializers, which C++ accepts only in the order of the
// fields, so moving a field means changing those cases too.
struct TReadOptions {
    TPdfHelper Helper = {};
    std::uint64_t WriteCeiling = DefaultWriteCeiling;
    std::function<bool()> OnProgress = {};
    // Borrowed, not owned: it has to outlive the call of ReadDocument. Null is what a reading
    // without a shared budget passes on to SetSharing.
    TArchiveAdmission* Admission = nullptr;
};

// Runs a whole extraction of path into a folder of its own. The consumer notes the names of the
// text file and of its places file, and both are read back here, while the folder, a local, still
// stands.
TDocumentText ReadDocument(const std::string& path, const TReadOptions& options = {}) {
    TTempFolder folder;
    TZipMaster zip;
    TDocumentText result;
    // Collects the notices in the order they come, without judging them; the tests check their
    // number, code and words.
    zip.OnMessage = [&](int code, const std::string& message) { result.Notices.push_back({code, message}); };
    zip.OnProgress = options.OnProgress;
    zip.SetExtrBaseDir(folder.Path());
    zip.SetWriteCeiling(options.WriteCeiling);
    zip.SetPdfHelper(options.Helper);
    TZipMaster::TSharing sharing;
    sharing.Admission = options.Admission;
    zip.SetSharing(sharing);
    zip.SetZipFilename(path);
    struct TPlacesConsumer final : TMemberConsumer {
        std::string Text, Places;
        // An archive's members, when what was named is no document, are passed by.
        TMemberDecision Consider(const TMemberInfo& member) override {
            if (!member.DocumentText)
                return {TMemberAction::Skip};
            // The text is offered under one fixed name, whatever the document itself is called,
            // and this runs for each document read in these tests.
            EXPECT_EQ(member.Name, DocumentTextName);
            return {TMemberAction::Write};
        }
        void Done(const TMemberInfo&, const TMemberOutcome& outcome) override {
            // The names are taken from a written outcome alone. For a document that failed or was
            // stopped they stay empty, and that is what Written is derived from below.
            if (outcome.Written) {
                Text = outcome.File;
                Places = outcome.Places;
            }
        }
    } documents;
    zip.Extract(documents);
    // Aborted and Files are taken before the return for an unwritten text, since the hostile and
    // stopped documents are judged by exactly these.
    result.Aborted = zip.Aborted();
    result.Files = FilesBelow(folder.Path());
    result.Written = !documents.Text.empty();
    if (!result.Written)
        return result;
    // getline splits at line feeds and leaves them off, so a line feed at the end of the file adds
    // no empty last line.
    std::istringstream lines(ReadBytes(folder / documents.Text));
    std::vector<std::uint64_t> numbers;
    for (std::string line; std::getline(lines, line);) {
        result.Lines.push_back(line);
        // Line numbers count from 1: the line has just been added, so the first gets size 1 and
        // the number of Lines[i] is i + 1.
        numbers.push_back(result.Lines.size());
    }
    // Asks for the places of all lines in one call, in ascending order, and relies on getting one
    // place back for each number.
    result.Places = DocumentPlaces(folder / documents.Places, numbers);
    return result;
}

// A line and where it stands.
struct TPlacedLine {
    std::string Line, Place;
};

// One row of the table of kinds. Lines need not name the whole text, but NotInText is searched for
// inside every line: hand/invoices.xlsx holds "Inline Rechnungsnummer", so its row could not list
// "Rechnung" as absent.
struct TKindCase {
    const char* Name;
    const char* File;
    std::vector<TPlacedLine> Lines;     // each among the text's lines, at that place
    std::vector<std::string> NotInText; // what only markup, deleted text or notes hold
};

// Tabs and runs of spaces in the expected lines count, as Has compares whole lines. Paragraphs in
// a box or a table cell are numbered along with the body's (5 and 7 in the first row), while
// footnotes and headers start again at 1. Numbers may skip, as in chapter 2 of the EPUB, because a
// row names just some of the lines.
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
      {"Herr Müller met Smith & Sons.", "chapter 2, paragraph 3"},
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

// Reads each fixture with the default options, so the PDF rows depend on the helper that a default
// TPdfHelper names, not on one of the scripts further down.
TEST(DocumentText, EachKindReadsAsAReaderSeesIt) {
    for (const TKindCase& c : KindCases) {
        SCOPED_TRACE(c.Name);
        const TDocumentText text = ReadDocument(Fixture(c.File));
        // An ASSERT leaves the whole test, so the rows after a document that gave no text are not
        // tried in that run.
        ASSERT_TRUE(text.Written) << text.Shown();
        // A text that is right but came with a notice fails as well: a reader would be told of a
        // problem that the document does not have.
        EXPECT_TRUE(text.Notices.empty()) << text.Shown();
        for (const TPlacedLine& line : c.Lines)
            EXPECT_TRUE(text.Has(line.Line, line.Place)) << "no [" << line.Place << "] " << line.Line << "\n"
                                                         << text.Shown();
        for (const std::string& absent : c.NotInText)
            EXPECT_FALSE(text.Holds(absent)) << absent << "\n" << text.Shown();
    }
}

namespace {

// A stand-in for pdftotext that does what `script` says, written into `folder`.
std::string FakeHelper(const TTempFolder& folder, const std::string& script) {
    // The name is the same for each call, so a second helper made in the same folder replaces the
    // first. A case that needs two has to use two folders.
    const std::string path = folder / "fake-pdftotext";
    WriteBytes(path, "#!/bin/sh\n" + script + "\n");
    // The script is started as a program, which needs the right to execute; 0700 gives it to the
    // owner alone.
    chmod(path.c_str(), 0700);
    return path;
}

// A word-processing document whose body is `body`, repeated `times` times.
std::string WordDocument(const TTempFolder& folder, const std::string& name, const std::string& body,
                         std::size_t times) {
    // The w prefix has to be declared on the root element, as the bodies passed in use it and a
    // namespace-aware parser refuses an undeclared prefix.
    std::string document = "<?xml version=\"1.0\"?><w:document "
                           "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    // Room for the whole part at once, so that appending does not copy it again and again: some
    // cases repeat the body millions of times or pass one of 80 MiB. The 64 bytes more cover the
    // closing tags, which take 22.
    document.reserve(document.size() + body.size() * times + 64);
    for (std::size_t i = 0; i < times; ++i)
        document += body;
    document += "</w:body></w:document>";
    // Both members are needed. The table of kinds at the end of this suite shows that a package
    // without a main part, or a main part without [Content_Types].xml, is taken for no document.
    return MakeZip(folder / name, {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", document}});
}

// Make and Options are functions, not values, because the table is built before any scratch folder
// exists; both are called with the folder of the running case. Code has to match exactly, Detail
// just has to occur in the message.
struct THostileCase {
    const char* Name;
    std::function<std::string(const TTempFolder&)> Make; // the document's path
    std::function<TReadOptions(const TTempFolder&)> Options;
    int Code; // the notice it gets
    std::string Detail;
};

// Fills the Options column of the rows that need no special setting, with the signature the column
// asks for.
TReadOptions Defaults(const TTempFolder&) {
    return {};
}

// Options with a script as the helper and short limits, so that a helper that hangs ends soon. A
// row that means to meet another limit has to raise TimeLimit itself.
TReadOptions Helper(const TTempFolder& folder, const std::string& script) {
    TReadOptions options;
    options.Helper.Program = FakeHelper(folder, script);
    options.Helper.TimeLimit = std::chrono::milliseconds(500);
    // Larger than the 500 ms of TimeLimit: a script busy on one processor meets the time limit
    // first unless its row raises that one.
    options.Helper.ProcessorTime = std::chrono::seconds(1);
    return options;
}

// Each row is built to meet one bound and no other. The part declared too large is 4,194,304 times
// the 6 bytes of an empty paragraph, 24 MiB against a ceiling of 1 MiB. The huge tag name is 80
// MiB in one piece, but is read under the default ceiling, so that the parser's memory is what
// gives out.
const THostileCase HostileCases[] = {
    {"an entity bomb is refused, not expanded", [](const TTempFolder&) { return Fixture("hostile/entitybomb.docx"); },
     Defaults, NcDocumentUnreadable, "entities"},
    {"a part declared larger than the archive may write is not read",
     [](const TTempFolder& f) { return WordDocument(f, "markup.docx", "<w:p/>", 4u << 20); },
     [](const TTempFolder&) { return TReadOptions{.Helper = {}, .WriteCeiling = 1u << 20, .OnProgress = {}}; },
     NcTooLarge, ""},
    {"text past what the archive may write stops the reading",
     [](const TTempFolder& f) {
         // Each paragraph is 4000 bytes of text in 33 bytes of markup, so the part is 2000 × 4033
         // = 8,066,000 bytes. Neither that nor the 8 MB of text passes the 12 MiB ceiling
         // (12,582,912 bytes) alone; the two together do.
         return WordDocument(f, "text.docx", "<w:p><w:r><w:t>" + std::string(4000, 'x') + "</w:t></w:r></w:p>", 2000);
     },
     [](const TTempFolder&) { return TReadOptions{.Helper = {}, .WriteCeiling = 12u << 20, .OnProgress = {}}; },
     NcTooLarge, ""},
    {"a huge tag name is more than the parser may hold",
     [](const TTempFolder& f) { return WordDocument(f, "name.docx", "<w:p" + std::string(80u << 20, 'a') + "/>", 1); },
     Defaults, NcDocumentUnreadable, "memory"},
    {"broken XML", [](const TTempFolder& f) { return WordDocument(f, "broken.docx", "<w:p><w:r></w:p>", 1); }, Defaults,
     NcDocumentUnreadable, "mismatched tag"},
    {"a scanned PDF has no text layer", [](const TTempFolder&) { return Fixture("hand/scan.pdf"); }, Defaults,
     NcNoTextLayer, ""},
    {"an encrypted PDF asks for a password", [](const TTempFolder&) { return Fixture("hand/encrypted.pdf"); }, Defaults,
     NcEncrypted, "password"},
    {"a PDF without its helper", [](const TTempFolder&) { return Fixture("hand/pages.pdf"); },
     [](const TTempFolder&) {
         TReadOptions options;
         // A path where no program is, so starting the helper fails. The notice for that has a
         // code of its own, apart from the one for a document that cannot be read.
         options.Helper.Program = "/nonexistent/pdftotext";
         return options;
     },
     NcPdfHelperMissing, "poppler-utils"},
    {"a helper that runs too long is ended", [](const TTempFolder&) { return Fixture("hand/pages.pdf"); },
     [](const TTempFolder& f) { return Helper(f, "exec sleep 30"); }, NcDocumentUnreadable, "longer than"},
    {"a helper that dies", [](const TTempFolder&) { return Fixture("hand/pages.pdf"); },
     [](const TTempFolder& f) { return Helper(f, "echo some text; kill -SEGV $$"); }, NcDocumentUnreadable, "died"},
    {"a helper that spins is ended at its processor time", [](const TTempFolder&) { return Fixture("hand/pages.pdf"); },
     [](const TTempFolder& f) {
         TReadOptions options = Helper(f, "while :; do :; done");
         // Raised from 500 ms, so that the second of processor time is used up long before the
         // time limit and the message names the right bound.
         options.Helper.TimeLimit = std::chrono::seconds(60);
         return options;
     },
     NcDocumentUnreadable, "processor time"},
    {"a helper that writes without end meets the write budget",
     [](const TTempFolder&) { return Fixture("hand/pages.pdf"); },
     [](const TTempFolder& f) {
         // exec puts yes in the place of the shell, so the process that was started is itself the
         // one that writes, and no child is left over when it is ended.
         TReadOptions options = Helper(f, "exec yes Rechnung");
         options.Helper.TimeLimit = std::chrono::seconds(60);
         // Small enough to be met while the second of processor time set by Helper, which still
         // holds here, is not yet used up.
         options.WriteCeiling = 4u << 20;
         return options;
     },
     NcTooLarge, ""},
    {"a helper that fails", [](const TTempFolder&) { return Fixture("hand/pages.pdf"); },
     [](const TTempFolder& f) { return Helper(f, "echo 'Syntax Error: broken xref' >&2; exit 1"); },
     NcDocumentUnreadable, "broken xref"},
};

} // namespace

// Each refusal has to be complete: no text, no file left half written, and a single notice, so
// that one fault in a document is not reported twice.
TEST(DocumentText, HostileDocumentsGetTheirNoticeAndLeaveNothing) {
    for (const THostileCase& c : HostileCases) {
        SCOPED_TRACE(c.Name);
        // A new folder for each row, apart from the one ReadDocument extracts into; the documents
        // and scripts made here therefore do not show up in Files.
        TTempFolder scratch;
        // C++ leaves open which of the two arguments is evaluated first, so a row's Options must
        // not count on what its Make has written, nor the other way round.
        const TDocumentText text = ReadDocument(c.Make(scratch), c.Options(scratch));
        EXPECT_FALSE(text.Written) << text.Shown();
        // The streamed part is evaluated only when the check fails, and then the set has a first
        // element; for an empty set begin() is not dereferenced.
        EXPECT_TRUE(text.Files.empty()) << *text.Files.begin();
        // An ASSERT, as the next lines index the first notice.
        ASSERT_EQ(text.Notices.size(), 1u) << text.Shown();
        EXPECT_EQ(text.Notices[0].Code, c.Code) << text.Shown();
        EXPECT_NE(text.Notices[0].Message.find(c.Detail), std::string::npos) << text.Shown();
    }
}

// One document keeps the reader itself busy, the other keeps it waiting for a helper. The stop has
// to get through in both, and leave neither text nor files nor a notice.
TEST(DocumentText, AStopEndsTheReadingInsideALongDocument) {
    TTempFolder scratch;
    struct TStopCase {
        const char* Name;
        std::string Document;
        TPdfHelper Helper;
    };
    TPdfHelper sleeper;
    // Its files it may not write: it is known by what it runs.
    sleeper.Program = FakeHelper(scratch, "echo first line; exec sleep 613.25");
    // Far longer than a test should take, so that the stop ends the helper and not the time limit,
    // which would also bring a notice.
    sleeper.TimeLimit = std::chrono::minutes(10);
    // The first document is 40,000 paragraphs of 1033 bytes, 41,320,000 bytes of markup, enough
    // that the reading is still under way when the stop comes.
    const TStopCase cases[] = {
        {"a word-processing document of 40 MB",
         WordDocument(scratch, "long.docx", "<w:p><w:r><w:t>" + std::string(1000, 'x') + "</w:t></w:r></w:p>", 40000),
         {}},
        {"a PDF whose helper would take ten minutes", Fixture("hand/pages.pdf"), sleeper},
    };
    for (const TStopCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::atomic<int> asked = 0;
        TReadOptions options;
        options.Helper = c.Helper;
        // The first asks come before the document is begun; the stop comes once it is being read.
        options.OnProgress = [&] { return ++asked > 3; };
        const TDocumentText text = ReadDocument(c.Document, options);
        EXPECT_TRUE(text.Aborted);
        EXPECT_FALSE(text.Written);
        EXPECT_TRUE(text.Files.empty()) << *text.Files.begin();
        // A stop is the caller's wish and no fault of the document, so nothing is reported;
        // Aborted alone tells of it.
        EXPECT_TRUE(text.Notices.empty()) << text.Shown();
    }
    // The helper was ended, and waited for: no process runs it, not even as a zombie.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        // Linux keeps the arguments of a process here, each ended by a zero byte, so the program
        // and its argument are not separated by a space.
        const std::string commandLine = ReadBytes(entry.path().string() + "/cmdline");
        // The zero byte is added as a character on purpose. Written into one literal, the digits
        // after it would be read as part of an octal escape, and a plain C string would end there.
        // The odd duration keeps other sleeps on the machine from matching.
        EXPECT_EQ(commandLine.find(std::string("sleep") + '\0' + "613.25"), std::string::npos) << entry.path();
    }
}

namespace {

// Grants memory up to a limit and counts what was asked for; room is always there.
class TCountingAdmission final : public TArchiveAdmission {
public:
    explicit TCountingAdmission(std::uint64_t limit) : FLimit(limit) {}
    bool ReadAlone() override { return true; }
    bool TakeMemory(std::uint64_t bytes) override {
        // A request that reaches the limit exactly is granted; one that is refused leaves Taken as
        // it was.
        if (Taken + bytes > FLimit)
            return false;
        Taken += bytes;
        return true;
    }
    // What is given back is not subtracted, so Taken is the sum of what was granted over the whole
    // reading, not what is held at one moment, and the limit applies to that sum.
    void GiveMemoryBack(std::uint64_t) override {}
    bool GrowthIsOwn() override { return true; }
    TRoomToWrite RoomAlone() override { return {4096, std::uint64_t{1} << 40}; }
    bool TakeRoom(std::uint64_t) override { return true; }
    void GiveRoomBack(std::uint64_t) override {}
    std::uint64_t Taken = 0;

private:
    std::uint64_t FLimit;
};

// A workbook whose shared strings hold `strings` strings of 100 bytes, the last cell naming the last.
std::string Workbook(const TTempFolder& folder, std::size_t strings) {
    const std::string S = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const std::string R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string shared = "<sst " + S + ">";
    // Each string is 92 letters and a number. Counting from 1000000 keeps the number at seven
    // digits, so the strings are equally long, 99 characters, yet differ.
    for (std::size_t i = 0; i < strings; ++i)
        shared += "<si><t>" + std::string(92, 'a') + std::to_string(1000000 + i) + "</t></si>";
    shared += "</sst>";
    const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // The sheet and the strings do not have their usual names, so they are found through the
    // workbook's relationships. The cell's type s makes its value an index into the shared
    // strings, counted from 0: strings - 1 is the last one, and strings has to be at least 1, or
    // the subtraction wraps round.
    return MakeZip(folder / "strings.xlsx",
                   {{"[Content_Types].xml", "<Types/>"},
                    {"xl/workbook.xml", "<workbook " + S + " xmlns:r=\"" + R +
                                            "\"><sheets><sheet name=\"S\" r:id=\"r1\"/></sheets></workbook>"},
                    {"xl/_rels/workbook.xml.rels", rels + "<Relationship Id=\"r1\" Type=\"" + R +
                                                       "/worksheet\" Target=\"sheet.xml\"/><Relationship "
                                                       "Id=\"r2\" Type=\"" +
                                                       R + "/sharedStrings\" Target=\"strings.xml\"/></Relationships>"},
                    {"xl/strings.xml", shared},
                    {"xl/sheet.xml", "<worksheet " + S + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>" +
                                         std::to_string(strings - 1) + "</v></c></row></sheetData></worksheet>"}});
}

} // namespace

TEST(DocumentText, WhatADocumentHoldsInMemoryIsTakenFromWhatTheExtractionsShare) {
    TTempFolder scratch;
    const std::string workbook = Workbook(scratch, 100000); // 10 MB of shared strings
    TCountingAdmission plenty(std::uint64_t{1} << 30);
    TReadOptions options;
    options.Admission = &plenty;
    const TDocumentText text = ReadDocument(workbook, options);
    // Index 99,999 gives 1000000 + 99999 = 1099999. Reading the last string shows that the strings
    // were held up to the end, so the amounts checked next are those of the full table.
    ASSERT_TRUE(text.Has(std::string(92, 'a') + "1099999", "sheet S, cell A1")) << text.Shown();
    // The characters alone are 100,000 × 99 = 9,900,000 bytes, less than the 10,485,760 asked for
    // here, so what is taken has to cover more than the bare text.
    EXPECT_GE(plenty.Taken, 10u << 20);
    EXPECT_LE(plenty.Taken, 64u << 20);

    // Refused, the reading ends: the document is not read.
    TCountingAdmission scarce(4u << 20);
    options.Admission = &scarce;
    const TDocumentText refused = ReadDocument(workbook, options);
    EXPECT_FALSE(refused.Written);
    EXPECT_TRUE(refused.Files.empty());
    ASSERT_EQ(refused.Notices.size(), 1u) << refused.Shown();
    EXPECT_NE(refused.Notices[0].Message.find("memory"), std::string::npos) << refused.Shown();
}

TEST(DocumentKind, ADocumentIsKnownByWhatItHoldsNotByItsName) {
    TTempFolder scratch;
    // Each call writes over the same file, which does no harm because the bytes are returned and
    // the path is not kept.
    const auto zipOf = [&](const TMembers& members) { return ReadBytes(MakeZip(scratch / "sniffed.zip", members)); };
    // Stored and not deflated, so the PDF's bytes stand in the ZIP as they are, with their
    // signature close to the start, where a search for it could find them.
    const auto storedZipOf = [&](const std::string& name, const std::string& bytes) {
        WriteWithLibzip(scratch / "stored.zip", {{name, bytes, ZIP_CM_STORE}});
        return ReadBytes(scratch / "stored.zip");
    };
    const auto tarOf = [&](const std::string& name, const std::string& bytes) {
        WriteTar(scratch / "plain.tar", {{.Name = name, .Data = bytes}});
        const std::string tar = ReadBytes(scratch / "plain.tar");
        // Without the blocks that end it, its last bytes are the PDF's.
        return tar.substr(0, tar.find_last_not_of('\0') + 1);
    };
    const std::string pdf = ReadBytes(Fixture("hand/pages.pdf"));
    struct TCase {
        const char* Name;
        std::string Bytes;
        TDocumentKind Kind;
    };
    // The rows with bytes before the signature belong together: the whole PDF after them is known
    // as one, but not the half without its end, nor a sentence that merely names the signature.
    // The ZIP rows take away one mark of a document at a time.
    const TCase cases[] = {
        {"a PDF", pdf, TDocumentKind::Pdf},
        {"a PDF after a few bytes of something else", "junk\r\n" + pdf, TDocumentKind::Pdf},
        {"a text that names the signature near its start", "See %PDF-1.4 in the manual.\nMore text.\n",
         TDocumentKind::None},
        {"a PDF cut short after bytes of something else", "junk\r\n" + pdf.substr(0, pdf.size() / 2),
         TDocumentKind::None},
        {"word processing", ReadBytes(Fixture("hand/letter.docx")), TDocumentKind::WordProcessing},
        {"a spreadsheet", ReadBytes(Fixture("lo/sheet.xlsx")), TDocumentKind::Spreadsheet},
        {"a presentation", ReadBytes(Fixture("lo/slides.pptx")), TDocumentKind::Presentation},
        {"an OpenDocument text", ReadBytes(Fixture("lo/letter.odt")), TDocumentKind::OdfText},
        {"an OpenDocument spreadsheet", ReadBytes(Fixture("hand/sheet.ods")), TDocumentKind::OdfSpreadsheet},
        {"an OpenDocument presentation", ReadBytes(Fixture("lo/slides.odp")), TDocumentKind::OdfPresentation},
        {"an EPUB", ReadBytes(Fixture("hand/book.epub")), TDocumentKind::Epub},
        {"a package without a main part", zipOf({{"[Content_Types].xml", "<Types/>"}, {"a.xml", "<a/>"}}),
         TDocumentKind::None},
        {"a main part without a package", zipOf({{"word/document.xml", "<w:document/>"}}), TDocumentKind::None},
        {"a mimetype of no document read", zipOf({{"mimetype", "application/vnd.oasis.opendocument.graphics"}}),
         TDocumentKind::None},
        {"a plain ZIP", zipOf({{"notes.txt", "text"}}), TDocumentKind::None},
        {"a ZIP that stores a PDF as it is", storedZipOf("doc.pdf", pdf), TDocumentKind::None},
        {"a tar that holds a PDF", tarOf("doc.pdf", pdf), TDocumentKind::None},
        {"nothing", "", TDocumentKind::None},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SniffDocument(c.Bytes), c.Kind);
        // The same from a file, whatever it is called, and as the extraction reads what it is named.
        const std::string file = scratch / "named.txt";
        // The same name for each row, and one that fits none of the kinds, so a decision that
        // leaned on the name would go wrong here.
        WriteBytes(file, c.Bytes);
        // Still open while ReadDocument runs below; O_CLOEXEC keeps a helper program started there
        // from inheriting it.
        TUniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_EQ(SniffDocumentFile(fd.Get()), c.Kind);
        const TDocumentText text = ReadDocument(file);
        // The extraction has to agree with the sniffing in both directions: a text for each kind
        // but None, and none for an ordinary archive, whose members the consumer skips.
        EXPECT_EQ(text.Written, c.Kind != TDocumentKind::None) << text.Shown();
    }
}
