/*
 * Reads word-processing documents and presentations by finding their parts through relationships
 * and sending each through the block handler to the writer. The writer's place is set before each
 * part is read, because it holds for the lines that follow. Parts that the package does not hold
 * are passed over, except the main one, and the first failed read ends the whole.
 */
#include "ooxmltext.h"

#include "blocktext.h"
#include "documenttext.h"
#include "ooxmlparts.h"
#include "packageparts.h"

#include <string>
#include <utility>
#include <vector>

namespace {

const TBlockRules WordRules{
    .Lines = {"p"},
    .Joins = {},
    // Deleted text and field codes are no part of what a reader sees; a drawing's fallback
    // repeats its text box.
    .Skips = {"delText", "instrText", "Fallback", "pPr", "rPr"},
    .TextIn = {"t"},
    .Tabs = {"tab", "ptab"},
    .Breaks = {"br", "cr"},
    .Hyphens = {"noBreakHyphen"},
    .Spaces = {},
};

// Unlike in a word-processing document, a paragraph has no line of its own here: it is joined into
// the line of its text body.
const TBlockRules SlideRules{
    .Lines = {"txBody"},
    .Joins = {"p"},
    .Skips = {"Fallback"},
    .TextIn = {"t"},
    .Tabs = {},
    .Breaks = {"br"},
    .Hyphens = {},
    .Spaces = {},
};

TArchiveStatus ReadBlocks(TPackageParts& parts, const std::string& part, const TBlockRules& rules,
                          TDocumentTextWriter& writer) {
    // A handler for each part, so that no open block or skip carries over from one to the next.
    TBlockTextHandler handler(rules, writer);
    if (TArchiveStatus read = parts.Read(part, handler); !read.Ok())
        return read;
    // Ends what the part left in hand while its own place still holds.
    return writer.EndLine();
}

} // namespace

TArchiveStatus ReadWordProcessing(TPackageParts& parts, TDocumentTextWriter& writer) {
    TArchiveResult<std::string> body = MainPart(parts, "officeDocument", "word/document.xml");
    if (!body.Ok())
        return std::move(body).Problem();
    writer.Place("paragraph", true);
    if (TArchiveStatus read = ReadBlocks(parts, body.Value(), WordRules, writer); !read.Ok())
        return read;
    // Notes, headers and comments hang on the body part, so its relationships are asked for and
    // not the package's.
    TArchiveResult<std::vector<TRelationship>> rels = parts.Relationships(body.Value());
    if (!rels.Ok())
        return std::move(rels).Problem();
    static constexpr std::pair<std::string_view, std::string_view> Others[] = {
        {"footnotes", "footnote, paragraph"}, {"endnotes", "endnote, paragraph"}, {"header", "header, paragraph"},
        {"footer", "footer, paragraph"},      {"comments", "comment, paragraph"},
    };
    // The order of this table is the order of the text, whatever order the relationships have.
    // Each part sets its counted place anew, so two headers both begin with "header, paragraph 1".
    for (const auto& [type, label] : Others)
        for (const TRelationship& rel : rels.Value()) {
            if (rel.Type != type || !parts.Find(rel.Target))
                continue;
            writer.Place(label, true);
            if (TArchiveStatus read = ReadBlocks(parts, rel.Target, WordRules, writer); !read.Ok())
                return read;
        }
    return {};
}

TArchiveStatus ReadPresentation(TPackageParts& parts, TDocumentTextWriter& writer) {
    TArchiveResult<std::string> presentation = MainPart(parts, "officeDocument", "ppt/presentation.xml");
    if (!presentation.Ok())
        return std::move(presentation).Problem();
    TArchiveResult<std::vector<TListedPart>> slides = ListedParts(parts, presentation.Value(), "sldId");
    if (!slides.Ok())
        return std::move(slides).Problem();
    std::size_t number = 0;
    for (const TListedPart& slide : slides.Value()) {
        // Numbers count the slides that were found: one whose part is absent is not in the list
        // and leaves no gap.
        writer.Place("slide " + std::to_string(++number), false);
        if (TArchiveStatus read = ReadBlocks(parts, slide.Part, SlideRules, writer); !read.Ok())
            return read;
    }
    return {};
}
