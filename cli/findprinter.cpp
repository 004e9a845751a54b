/*
 * Turns the events of a search into text on the output and the error output. Each archive event
 * asks the result form for its text, which Write gathers and Flush sends out, while the progress
 * line is erased first and drawn again later from MayGoOn. ArchiveBegun clears the tally that Hit
 * and Notice add to and ArchiveDone judges, so an archive's events must come in that order. After
 * a failed write FOutputError stays set, further output is dropped and MayGoOn returns false.
 */
#include "findprinter.h"

#include "noticeline.h"
#include "visibletext.h"
#include "writeall.h"

#include <sys/stat.h>

namespace {

// What the output to a file gathers before it is written.
constexpr std::size_t FileBlock = 64u << 10;

} // namespace

TFindPrinter::TFindPrinter(const TOutputStyle& style, int outFd, int errFd, bool progress,
                           std::function<bool()> stopAsked)
    : FStyle(style), FForm(MakeResultForm(style)), FOutFd(outFd), FErrFd(errFd), FStopAsked(std::move(stopAsked)) {
    if (progress)
        FProgress.emplace(errFd);
    // When fstat fails the output counts as no regular file, so each text is written at once.
    struct stat st {};
    FToFile = fstat(outFd, &st) == 0 && S_ISREG(st.st_mode);
}

void TFindPrinter::FolderEntered(const std::string& folder, const TStringList&) {
    FInHand = folder;
    FProgressStale = true;
}

void TFindPrinter::ArchiveBegun(const std::string& folder, const std::string& archive) {
    FArchive = folder + archive;
    FEnd = {};
    FInArchive = true;
    FInHand = FArchive;
    FProgressStale = true;
    Write(FForm->Begun(FArchive));
}

void TFindPrinter::Hit(const TSearchHit& hit) {
    FEnd.Hit = true;
    Write(FForm->Hit(FArchive, hit));
    if (WritesLines(FStyle))
        if (const std::string notice = LinesLeftOutNotice(FArchive, hit); !notice.empty())
            Error(notice);
}

void TFindPrinter::ArchiveDone(bool dropped) {
    FEnd.Dropped = dropped;
    Write(FForm->Done(FArchive, FEnd));
    // Asked only once Dropped is set, since the form judges the whole tally.
    if (FForm->Found(FEnd))
        ++FFound;
    // A dropped archive may count as found, yet the progress line does not count it as done.
    if (!dropped)
        ++FArchivesDone;
    FInArchive = false;
    FProgressStale = true;
}

void TFindPrinter::FolderDone() {
    ++FFoldersDone;
    FProgressStale = true;
}

void TFindPrinter::Notice(const TSearchNotice& notice) {
    // A notice that comes between archives is still told, but belongs to no archive's problem
    // count.
    if (FInArchive)
        ++FEnd.Problems;
    Error(NoticeLine(notice));
}

bool TFindPrinter::MayGoOn() {
    ShowProgress();
    return FOutputError == 0 && !(FStyle.Quiet && FFound > 0) && !FStopAsked();
}

void TFindPrinter::Finish() {
    Flush();
    FProgress.reset();
}

void TFindPrinter::Write(const std::string& text) {
    if (text.empty() || FOutputError != 0)
        return;
    if (FProgress) {
        FProgress->Erase(); // the output may be the same terminal
        FProgressStale = true;
    }
    FPending += text;
    if (!FToFile || FPending.size() >= FileBlock)
        Flush();
}

void TFindPrinter::Flush() {
    if (!FPending.empty() && FOutputError == 0)
        FOutputError = WriteAll(FOutFd, FPending);
    // Cleared after a failure too, so the same bytes are never written twice.
    FPending.clear();
}

void TFindPrinter::Error(const std::string& message) {
    if (FProgress) {
        FProgress->Erase();
        FProgressStale = true;
    }
    WriteAll(FErrFd, MessageLine(message)); // nowhere left to tell that the error output failed
}

// When a redraw is not yet due the line stays stale, so a later MayGoOn draws it.
void TFindPrinter::ShowProgress() {
    // Nothing to show before the walk reaches its first folder.
    if (!FProgress || !FProgressStale || FInHand.empty() || !FProgress->Due())
        return;
    const std::string head = std::to_string(FFoldersDone) + (FFoldersDone == 1 ? " folder, " : " folders, ") +
                             std::to_string(FArchivesDone) + (FArchivesDone == 1 ? " archive" : " archives") +
                             " done: ";
    FProgress->Draw(head, VisibleControls(FInHand));
    FProgressStale = false;
}
