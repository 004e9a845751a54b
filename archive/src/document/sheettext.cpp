/*
 * Turns the workbook of an OOXML package into text, one line per cell, placed by sheet and cell
 * reference. ReadSpreadsheet finds the workbook part, its sheets and its relationships, then reads
 * the shared strings in full before any sheet, because cells name those strings by index. Each
 * sheet then streams through a TSheetHandler of its own straight to the writer, so only the shared
 * strings stay in memory, counted against the document's budget. A problem met on the way ends the
 * whole reading.
 */
#include "ooxmltext.h"

#include "cellplace.h"
#include "documentmemory.h"
#include "documenttext.h"
#include "ooxmlparts.h"
#include "packageparts.h"

#include <charconv>
#include <string>
#include <utility>
#include <vector>

namespace {

// The most that a workbook's shared strings may hold, text and index together: they are what a
// sheet's cells name, and are held while the sheets stream.
constexpr std::size_t MaxSharedStrings = 64u << 20;
// What one cell's value (<v>) may hold: a number, or a formula's text.
constexpr std::size_t MaxValue = 1u << 20;

// The workbook's shared strings, one after another, each a run of its <si>'s text outside
// phonetic runs.
class TSharedStringsHandler final : public TXmlHandler {
public:
    // The memory must outlive this handler, whose destructor gives back everything it took.
    explicit TSharedStringsHandler(TDocumentMemory& memory) : FMemory(memory) {}
    ~TSharedStringsHandler() override { FMemory.GiveBack(FTaken); }
    TSharedStringsHandler(const TSharedStringsHandler&) = delete;
    TSharedStringsHandler& operator=(const TSharedStringsHandler&) = delete;

    void Start(std::string_view name, const char* const*) override {
        if (name == "si")
            FInItem = true;
        else if (name == "rPh")
            ++FPhonetic;
        else if (name == "t" && FInItem && FPhonetic == 0)
            FInText = true;
    }
    void End(std::string_view name) override {
        // An empty <si> is recorded too, with the same end as the one before; skipping it would
        // shift the index of every later string.
        if (name == "si" && FInItem) {
            FInItem = false;
            Ends.push_back(Strings.size());
            Check();
        } else if (name == "rPh") {
            --FPhonetic;
        } else if (name == "t") {
            FInText = false;
        }
    }
    // The text of one string may come in several calls and from several <t> runs; appending joins
    // them.
    void Text(std::string_view text) override {
        if (FInText) {
            Strings.append(text);
            Check();
        }
    }

    std::string Strings;           // every string, one after another
    std::vector<std::size_t> Ends; // where each ends in Strings

    // The string at `index`, or an empty one past the end. With "ab" and "cde", Strings is "abcde"
    // and Ends is {2, 5}, so At(1) starts at 2 and takes 3 bytes. The view holds only while
    // Strings is unchanged.
    std::string_view At(std::size_t index) const {
        if (index >= Ends.size())
            return {};
        const std::size_t begin = index == 0 ? 0 : Ends[index - 1];
        return std::string_view(Strings).substr(begin, Ends[index] - begin);
    }

private:
    // What the strings hold, as they grow, is taken from the document's memory.
    void Check() {
        // Capacity is counted rather than size, as that is what the containers really hold. Only
        // the growth since the last call is taken, and FTaken moves only once that succeeded, so
        // the destructor returns the exact amount.
        const std::size_t holding = Strings.capacity() + Ends.capacity() * sizeof(std::size_t);
        if (holding > FTaken) {
            if (holding > MaxSharedStrings || !FMemory.Take(holding - FTaken)) {
                StopReading({NcDocumentUnreadable, "its shared strings need more memory than is allowed"});
                return;
            }
            FTaken = holding;
        }
    }
    TDocumentMemory& FMemory;
    std::size_t FTaken = 0; // of the document's memory
    bool FInItem = false, FInText = false;
    int FPhonetic = 0;
};

// One sheet's cells, streamed: each cell with a value is a line, placed by its reference.
class TSheetHandler final : public TXmlHandler {
public:
    TSheetHandler(std::string sheet, const TSharedStringsHandler& shared, TDocumentTextWriter& writer)
        : FSheet(std::move(sheet)), FShared(shared), FWriter(writer) {}

    void Start(std::string_view name, const char* const* attributes) override {
        if (name == "row") {
            StartRow(attributes);
        } else if (name == "c") {
            StartCell(attributes);
        } else if (FInCell && name == "v") {
            FInValue = true;
            FValue.clear();
        } else if (FInCell && name == "is") {
            FInInline = true;
        } else if (FInInline && name == "rPh") {
            ++FPhonetic;
        } else if (FInInline && name == "t" && FPhonetic == 0) {
            FInInlineText = true;
        }
    }
    void End(std::string_view name) override {
        if (name == "v") {
            FInValue = false;
        } else if (name == "t") {
            FInInlineText = false;
        } else if (name == "rPh") {
            --FPhonetic;
        } else if (name == "is") {
            FInInline = false;
        } else if (name == "c" && FInCell) {
            EndCell();
        }
    }
    void Text(std::string_view text) override {
        // A longer value is cut at MaxValue and the rest ignored, without ending the reading.
        if (FInValue && FValue.size() < MaxValue)
            FValue.append(text.substr(0, MaxValue - FValue.size()));
        else if (FInInlineText)
            Put(text);
    }

private:
    void StartRow(const char* const* attributes) {
        // A row without "r" follows the one before: after row 5 comes 6. A number that cannot be
        // read leaves this default in place, since from_chars does not touch its result on
        // failure.
        std::uint64_t number = FRow + 1;
        if (const char* r = XmlAttribute(attributes, "r"))
            std::from_chars(r, r + std::char_traits<char>::length(r), number);
        FRow = number;
        // Columns start over, so that a first cell without a reference lands in column 1.
        FColumn = 0;
    }
    void StartCell(const char* const* attributes) {
        FInCell = true;
        // The same rule for cells: after one in column 3, a cell without a reference is in column
        // 4 of the current row.
        std::uint64_t column = FColumn + 1, row = FRow;
        if (const char* r = XmlAttribute(attributes, "r"))
            ParseCellReference(r, column, row);
        FColumn = column;
        const char* type = XmlAttribute(attributes, "t");
        // A cell that names no type holds a number.
        FType = type ? type : "n";
        // Clears the last cell's value, which a cell without <v> would otherwise repeat.
        FValue.clear();
        // The place is set before the cell's content, because inline text goes to the writer as it
        // arrives and not in EndCell.
        FWriter.Place(CellPlace(FSheet, column, row), false);
    }
    void EndCell() {
        FInCell = false;
        if (FType == "s") {
            std::size_t index = 0;
            const auto [end, error] = std::from_chars(FValue.data(), FValue.data() + FValue.size(), index);
            // The whole value has to be a number: "12" names string 12, while "12x" or an empty
            // value puts nothing.
            if (error == std::errc() && end == FValue.data() + FValue.size())
                Put(FShared.At(index));
        } else if (FType == "b") {
            // A boolean is stored as 1 or 0 and written as a word; any other value is passed on as
            // it stands.
            Put(FValue == "1" ? "TRUE" : FValue == "0" ? "FALSE" : FValue);
        } else if (FType != "inlineStr") {
            // Numbers, errors and formula results are written as stored. Inline strings are left
            // out here, as Text has already written them.
            Put(FValue);
        }
        if (TArchiveStatus ended = FWriter.EndLine(); !ended.Ok())
            StopReading(std::move(ended).Problem());
    }
    void Put(std::string_view text) {
        if (TArchiveStatus put = FWriter.Text(text); !put.Ok())
            StopReading(std::move(put).Problem());
    }

    std::string FSheet;
    const TSharedStringsHandler& FShared;
    TDocumentTextWriter& FWriter;
    std::uint64_t FRow = 0, FColumn = 0;
    std::string FType;
    std::string FValue;
    bool FInCell = false, FInValue = false, FInInline = false, FInInlineText = false;
    int FPhonetic = 0;
};

} // namespace

TArchiveStatus ReadSpreadsheet(TPackageParts& parts, TDocumentTextWriter& writer) {
    TArchiveResult<std::string> workbook = MainPart(parts, "officeDocument", "xl/workbook.xml");
    if (!workbook.Ok())
        return std::move(workbook).Problem();
    TArchiveResult<std::vector<TListedPart>> sheets = ListedParts(parts, workbook.Value(), "sheet");
    if (!sheets.Ok())
        return std::move(sheets).Problem();
    TArchiveResult<std::vector<TRelationship>> rels = parts.Relationships(workbook.Value());
    if (!rels.Ok())
        return std::move(rels).Problem();
    TSharedStringsHandler shared(parts.Memory());
    // Only the first such relationship with a part in the package is read. A workbook without one
    // is no problem: `shared` stays empty and At gives empty strings.
    for (const TRelationship& rel : rels.Value())
        if (rel.Type == "sharedStrings" && parts.Find(rel.Target)) {
            if (TArchiveStatus read = parts.Read(rel.Target, shared); !read.Ok())
                return read;
            break;
        }
    for (const TListedPart& sheet : sheets.Value()) {
        // A new handler per sheet starts rows and columns from zero again.
        TSheetHandler handler(sheet.Name, shared, writer);
        if (TArchiveStatus read = parts.Read(sheet.Part, handler); !read.Ok())
            return read;
    }
    return {};
}
