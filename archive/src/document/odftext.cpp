#include "odftext.h"

#include "blocktext.h"
#include "cellplace.h"
#include "documenttext.h"
#include "packageparts.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Inline content of a paragraph that reads as text, wherever the paragraph is.
const TBlockRules TextRules{
    .Lines = {"p", "h"},
    .Joins = {},
    // Deleted text of tracked changes, and a presentation's speaker notes, are not what a reader sees.
    .Skips = {"tracked-changes", "notes"},
    .TextIn = {},
    .Tabs = {"tab"},
    .Breaks = {"line-break"},
    .Hyphens = {},
    .Spaces = "s",
};

// A slide's text frames (and its table cells), each a line whose paragraphs follow each other.
const TBlockRules SlideRules{
    .Lines = {"text-box", "custom-shape", "rect", "ellipse", "circle", "polygon", "regular-polygon", "path", "caption",
              "measure", "table-cell"},
    .Joins = {"p", "h", "list-item"},
    .Skips = {"tracked-changes", "notes", "desc"},
    .TextIn = {"p", "h"},
    .Tabs = {"tab"},
    .Breaks = {"line-break"},
    .Hyphens = {},
    .Spaces = "s",
};

std::uint64_t Repeated(const char* const* attributes, std::string_view name) {
    std::uint64_t count = 1;
    if (const char* value = XmlAttribute(attributes, name))
        std::from_chars(value, value + std::strlen(value), count);
    return std::max<std::uint64_t>(count, 1);
}

// A presentation's pages, each its slide's place, read with the rules of a slide.
class TPresentationHandler final : public TXmlHandler {
public:
    explicit TPresentationHandler(TDocumentTextWriter& writer) : FWriter(writer), FBlocks(SlideRules, writer) {}
    void Start(std::string_view name, const char* const* attributes) override {
        if (name == "page")
            FWriter.Place("slide " + std::to_string(++FSlide), false);
        FBlocks.Start(name, attributes);
    }
    void End(std::string_view name) override { FBlocks.End(name); }
    void Text(std::string_view text) override { FBlocks.Text(text); }

private:
    TDocumentTextWriter& FWriter;
    TBlockTextHandler FBlocks;
    std::uint64_t FSlide = 0;
};

// A spreadsheet's cells: a cell that holds text is a line, its paragraphs following each other.
// Repeated rows and cells are counted, not unrolled: a repeated cell's text is told once, at the
// first of them.
class TSpreadsheetHandler final : public TXmlHandler {
public:
    explicit TSpreadsheetHandler(TDocumentTextWriter& writer) : FWriter(writer) {}

    void Start(std::string_view name, const char* const* attributes) override {
        if (FSkipping > 0 || name == "tracked-changes" || name == "annotation") {
            ++FSkipping;
        } else if (name == "table") {
            const char* sheet = XmlAttribute(attributes, "name");
            FSheet = sheet ? sheet : "";
            FRow = 0;
        } else if (name == "table-row") {
            FRowsRepeated = Repeated(attributes, "number-rows-repeated");
            ++FRow;
            FColumn = 0;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            FColumnsRepeated = Repeated(attributes, "number-columns-repeated");
            ++FColumn;
            FInCell = true;
            FCellHasText = false;
            FWriter.Place(CellPlace(FSheet, FColumn, FRow), false);
        } else if (FInCell && (name == "p" || name == "h")) {
            if (FCellHasText)
                Put(" ");
        } else if (FInCell && name == "s") {
            Put(" ");
        } else if (FInCell && name == "tab") {
            Put("\t");
        } else if (FInCell && name == "line-break") {
            Put(" ");
        }
    }
    void End(std::string_view name) override {
        if (FSkipping > 0) {
            --FSkipping;
        } else if (name == "table-row") {
            FRow += FRowsRepeated - 1;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            FInCell = false;
            FColumn += FColumnsRepeated - 1;
            if (TArchiveStatus ended = FWriter.EndLine(); !ended.Ok())
                StopReading(std::move(ended).Problem());
        }
    }
    void Text(std::string_view text) override {
        if (FInCell && FSkipping == 0)
            Put(text);
    }

private:
    void Put(std::string_view text) {
        FCellHasText = true;
        if (TArchiveStatus put = FWriter.Text(text); !put.Ok())
            StopReading(std::move(put).Problem());
    }

    TDocumentTextWriter& FWriter;
    std::string FSheet;
    std::uint64_t FRow = 0, FColumn = 0, FRowsRepeated = 1, FColumnsRepeated = 1;
    int FSkipping = 0;
    bool FInCell = false, FCellHasText = false;
};

} // namespace

TArchiveStatus ReadOpenDocument(TDocumentKind kind, TPackageParts& parts, TDocumentTextWriter& writer) {
    TArchiveStatus read;
    if (kind == TDocumentKind::OdfSpreadsheet) {
        TSpreadsheetHandler handler(writer);
        read = parts.Read("content.xml", handler);
    } else if (kind == TDocumentKind::OdfPresentation) {
        TPresentationHandler handler(writer);
        read = parts.Read("content.xml", handler);
    } else {
        writer.Place("paragraph", true);
        TBlockTextHandler handler(TextRules, writer);
        read = parts.Read("content.xml", handler);
    }
    if (!read.Ok())
        return read;
    return writer.EndLine();
}
