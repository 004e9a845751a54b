#pragma once

#include "archiveresult.h"
#include "outputfiles.h"
#include "writebudget.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Writes a document's text as the finder reads it: one line for each paragraph, cell, text frame
// or block, in UTF-8, and beside it, in a hidden file, where each line stands. A line that holds
// nothing but blanks is left out. What is written is drawn from the write budget as it grows, so
// a document that unpacks to more text than the archive may write stops with NcTooLarge; memory
// stays small however long a line is.
//
// The places file holds one record for each line where the place changes: "<first line>\t=\t<label>"
// for a place of its own ("slide 3"), or "<first line>\t#\t<label>" for a counted one, where each
// line from the first on is the label and its count ("paragraph 1", "paragraph 2", ...).
class TDocumentTextWriter {
public:
    // Into `folder`, as `leaf` and `placesLeaf`, drawing on `budget`; both null: nothing is
    // written (a member only checked), and every call succeeds.
    static TArchiveResult<TDocumentTextWriter> Create(const TFolderHandle* folder, const std::string& leaf,
                                                      const std::string& placesLeaf, TWriteBudget* budget);
    TDocumentTextWriter(TDocumentTextWriter&&) noexcept = default;
    TDocumentTextWriter& operator=(TDocumentTextWriter&&) = delete;

    // The place of the lines from the next one on; `counted` as above. Tabs and line breaks in
    // the label become blanks, and a long label is cut.
    void Place(std::string_view label, bool counted);
    // Adds to the line in hand; a line break in it (CR, LF) becomes a blank, as within a line, and
    // so does a space that does not break (U+00A0, U+202F, U+2007); a soft hyphen (U+00AD) and a
    // zero-width space (U+200B) are left out.
    TArchiveStatus Text(std::string_view text);
    // Ends the line in hand, when it holds anything but blanks.
    TArchiveStatus EndLine();
    // Ends the line in hand and closes both files for good.
    TArchiveStatus Commit();

    std::uint64_t Lines() const { return FLines; }

private:
    TDocumentTextWriter(std::optional<TOutputFile> text, std::optional<TOutputFile> places, TWriteBudget* budget)
        : FText(std::move(text)), FPlaces(std::move(places)), FBudget(budget) {}
    void ShowAsRead(std::size_t from);
    TArchiveStatus Flush(bool all);
    TArchiveStatus Draw(std::uint64_t bytes);

    std::optional<TOutputFile> FText, FPlaces;
    TWriteBudget* FBudget;
    std::vector<TWriteBudget::TReservation> FReservations;
    std::uint64_t FReserved = 0, FWritten = 0;
    std::string FLine;       // the line in hand, not yet known to hold more than blanks
    bool FLineShown = false; // part of the line in hand is in FOut already
    std::string FOut;        // text waiting to be written
    std::string FPlacesOut;  // records waiting to be written
    std::string FLabel;      // the place of the lines to come
    bool FCounted = false;
    bool FPlaceTold = true;   // the place has its record
    std::uint64_t FLines = 0; // lines written so far
};
