/*
 * Gathers a document's text into lines and writes them with a second file that tells where the
 * lines stand. Text goes from the line in hand (FLine) to a buffer (FOut) and from there to the
 * file, and each write is drawn from the budget first. A place set by Place gets its record only
 * when a line with something in it follows, so it has to be set before the text it is for. Commit
 * ends the work and has to come last, since whatever is still buffered reaches the files there.
 */
#include "documenttext.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::size_t FlushAt = 64u << 10;
constexpr std::uint64_t ReservationStep = 1u << 20;
constexpr std::size_t MaxLabel = 200;

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

bool AllBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), Blank);
}

// Cut at a character's start, never inside one.
std::string CutLabel(std::string_view label) {
    std::string cut(label.substr(0, MaxLabel));
    // A three-byte character whose first byte is the 199th has two bytes within the 200: the loop
    // drops the second, the step after it the first, and 198 bytes stay.
    if (label.size() > MaxLabel)
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80)
            cut.pop_back();
    if (label.size() > MaxLabel && !cut.empty() && static_cast<unsigned char>(cut.back()) >= 0xC0)
        cut.pop_back();
    // A record is split at tabs and ends with its line, so neither may stand in a label.
    std::replace_if(
        cut.begin(), cut.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return cut;
}

} // namespace

TArchiveResult<TDocumentTextWriter> TDocumentTextWriter::Create(const TFolderHandle* folder, const std::string& leaf,
                                                                const std::string& placesLeaf, TWriteBudget* budget) {
    // Without files each later call finds FText empty and returns success at once.
    if (!folder)
        return TDocumentTextWriter(std::nullopt, std::nullopt, nullptr);
    TArchiveResult<TOutputFile> text = TOutputFile::Create(*folder, leaf);
    if (!text.Ok())
        return std::move(text).Problem();
    TArchiveResult<TOutputFile> places = TOutputFile::Create(*folder, placesLeaf);
    if (!places.Ok())
        return std::move(places).Problem();
    return TDocumentTextWriter(std::move(text).Value(), std::move(places).Value(), budget);
}

void TDocumentTextWriter::Place(std::string_view label, bool counted) {
    std::string cut = CutLabel(label);
    // The same plain place goes on under its old record. A counted one needs a new record even
    // with the same label, because its count starts again at the record's first line.
    if (cut == FLabel && counted == FCounted && !counted)
        return;
    FLabel = std::move(cut);
    FCounted = counted;
    FPlaceTold = false;
}

TArchiveStatus TDocumentTextWriter::Text(std::string_view text) {
    if (!FText)
        return {};
    const std::size_t from = FLine.size();
    FLine.append(text);
    std::replace_if(
        FLine.begin() + static_cast<std::ptrdiff_t>(from), FLine.end(), [](char c) { return c == '\n' || c == '\r'; },
        ' ');
    // A character split between two pieces is whole once the second comes.
    ShowAsRead(from - std::min<std::size_t>(from, 2));
    if (FLine.size() < FlushAt)
        return {};
    // One blank stands for a long run of them: memory stays small, and the words around the run
    // stay apart.
    if (AllBlank(FLine)) {
        FLine.resize(1);
        return {};
    }
    // A long line goes out in pieces: its place is told with its first piece.
    if (!FLineShown && !FPlaceTold) {
        // FLines counts ended lines, so the line in hand is FLines + 1, and the first line of a
        // file is 1.
        FPlacesOut += std::to_string(FLines + 1) + (FCounted ? "\t#\t" : "\t=\t") + FLabel + '\n';
        FPlaceTold = true;
    }
    FOut += FLine;
    FLine.clear();
    FLineShown = true;
    return Flush(false);
}

// Spaces that do not break a line read as spaces, and a soft hyphen or a zero-width space, which
// show nothing, as nothing: "Smith&nbsp;&amp; Sons" is found as it is typed.
void TDocumentTextWriter::ShowAsRead(std::size_t from) {
    static constexpr std::pair<std::string_view, std::string_view> Shown[] = {
        {"\u00A0", " "}, {"\u202F", " "}, {"\u2007", " "}, {"\u00AD", ""}, {"\u200B", ""}};
    // The search goes on right behind what was put in. Where that is nothing, it looks at the same
    // spot again and so finds the second of two soft hyphens in a row.
    for (const auto& [character, shown] : Shown)
        for (std::size_t at = FLine.find(character, from); at != std::string::npos;
             at = FLine.find(character, at + shown.size()))
            FLine.replace(at, character.size(), shown);
}

TArchiveStatus TDocumentTextWriter::EndLine() {
    if (!FText)
        return {};
    // Only a line with no piece out yet may be dropped as blank. Once a piece is in FOut the line
    // has to be ended, whatever the rest holds, or the next line would run into it.
    if (!FLineShown && AllBlank(FLine)) {
        FLine.clear();
        return {};
    }
    if (!FLineShown && !FPlaceTold) {
        FPlacesOut += std::to_string(FLines + 1) + (FCounted ? "\t#\t" : "\t=\t") + FLabel + '\n';
        FPlaceTold = true;
    }
    ++FLines;
    FOut += FLine;
    FOut += '\n';
    FLine.clear();
    FLineShown = false;
    return Flush(false);
}

TArchiveStatus TDocumentTextWriter::Draw(std::uint64_t bytes) {
    FWritten += bytes;
    // The budget is asked in steps of 1 MiB: the first 64 KiB reserve a whole step, and no more is
    // asked for until FWritten passes it.
    while (FBudget && FWritten > FReserved) {
        TArchiveResult<TWriteBudget::TReservation> more = FBudget->Reserve(ReservationStep);
        if (!more.Ok())
            return std::move(more).Problem();
        FReservations.push_back(std::move(more).Value());
        FReserved += ReservationStep;
    }
    return {};
}

TArchiveStatus TDocumentTextWriter::Flush(bool all) {
    if (all || FOut.size() >= FlushAt) {
        // Drawn before written, so that bytes the budget refuses do not reach the file.
        if (TArchiveStatus drawn = Draw(FOut.size()); !drawn.Ok())
            return drawn;
        if (TArchiveStatus written = FText->Write(FOut.data(), FOut.size()); !written.Ok())
            return written;
        FOut.clear();
    }
    if (all || FPlacesOut.size() >= FlushAt) {
        if (TArchiveStatus drawn = Draw(FPlacesOut.size()); !drawn.Ok())
            return drawn;
        if (TArchiveStatus written = FPlaces->Write(FPlacesOut.data(), FPlacesOut.size()); !written.Ok())
            return written;
        FPlacesOut.clear();
    }
    return {};
}

TArchiveStatus TDocumentTextWriter::Commit() {
    if (!FText)
        return {};
    if (TArchiveStatus ended = EndLine(); !ended.Ok())
        return ended;
    if (TArchiveStatus flushed = Flush(true); !flushed.Ok())
        return flushed;
    if (TArchiveStatus text = FText->Commit(); !text.Ok())
        return text;
    if (TArchiveStatus places = FPlaces->Commit(); !places.Ok())
        return places;
    // The reservations are kept only when both files are committed; each earlier return leaves
    // them unkept.
    for (TWriteBudget::TReservation& kept : FReservations)
        kept.Keep();
    FText.reset();
    FPlaces.reset();
    return {};
}
