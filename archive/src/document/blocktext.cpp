/*
 * Turns XML start, end and character events into lines of plain text, steered by the element names
 * in the rules. Counters of open elements carry the state from event to event: character data
 * reaches the writer only outside skipped elements, inside a line and, where the rules ask for it,
 * inside a text element. A problem of the writer stops the reader.
 */
#include "blocktext.h"

#include "xmlreader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace {

// Blanks that one <text:s/> stands for at most: more shows nothing more to a reader.
constexpr unsigned MaxSpaces = 100;

} // namespace

bool NameIn(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

void TBlockTextHandler::Start(std::string_view name, const char* const* attributes) {
    if (FSkipping > 0 || NameIn(FRules.Skips, name)) {
        // Once skipping, every start counts whatever its name, so End can find the way out by
        // depth alone.
        ++FSkipping;
        return;
    }
    if (NameIn(FRules.Lines, name)) {
        EndLine();
        ++FLines;
        return;
    }
    if (FLines == 0)
        return;
    if (NameIn(FRules.TextIn, name))
        ++FTextIn;
    if (NameIn(FRules.Joins, name)) {
        // The blank waits for text, so the first piece of a line and empty pieces add none.
        FJoinPending = FLineHasText;
    } else if (NameIn(FRules.Tabs, name)) {
        Put("\t");
    } else if (NameIn(FRules.Breaks, name)) {
        Put(" ");
    } else if (NameIn(FRules.Hyphens, name)) {
        Put("-");
    } else if (!FRules.Spaces.empty() && name == FRules.Spaces) {
        const char* count = XmlAttribute(attributes, "c");
        unsigned blanks = 1;
        // A count that does not parse leaves the 1; "0" also gives one blank and "500" gives 100.
        if (count)
            std::from_chars(count, count + std::strlen(count), blanks);
        Put(std::string(std::min(std::max(blanks, 1u), MaxSpaces), ' '));
    }
}

void TBlockTextHandler::End(std::string_view name) {
    if (FSkipping > 0) {
        --FSkipping;
        return;
    }
    if (NameIn(FRules.Lines, name)) {
        EndLine();
        FLines = std::max(FLines - 1, 0);
        return;
    }
    if (FLines > 0 && NameIn(FRules.TextIn, name))
        FTextIn = std::max(FTextIn - 1, 0);
}

void TBlockTextHandler::Text(std::string_view text) {
    if (FSkipping == 0 && FLines > 0 && (FRules.TextIn.empty() || FTextIn > 0))
        Put(text);
}

void TBlockTextHandler::Put(std::string_view text) {
    if (FJoinPending) {
        // Cleared first, as Put calls itself for the blank and would otherwise never return.
        FJoinPending = false;
        Put(" ");
    }
    if (TArchiveStatus put = FWriter.Text(text); !put.Ok())
        StopReading(std::move(put).Problem());
    FLineHasText = true;
}

void TBlockTextHandler::EndLine() {
    FJoinPending = false;
    FLineHasText = false;
    if (TArchiveStatus ended = FWriter.EndLine(); !ended.Ok())
        StopReading(std::move(ended).Problem());
}
