#include "findprinter.h"

#include "innerarchives.h"
#include "runreport.h"
#include "visibletext.h"
#include "writeall.h"

TFindPrinter::TFindPrinter(THitStyle style, int outFd, int errFd, bool progress, std::function<bool()> stopAsked)
    : FStyle(style), FOutFd(outFd), FErrFd(errFd), FStopAsked(std::move(stopAsked)) {
    if (progress)
        FProgress.emplace(errFd);
}

void TFindPrinter::FolderEntered(const std::string& folder, const TStringList&) {
    FInHand = folder;
    FProgressStale = true;
}

void TFindPrinter::ArchiveBegun(const std::string& folder, const std::string& archive) {
    FInHand = folder + archive;
    FProgressStale = true;
}

void TFindPrinter::Hit(const TSearchHit& hit) {
    ++FHits;
    if (FOutputError != 0)
        return;
    std::string line = hit.Folder + hit.Archive;
    if (FStyle.Verbose)
        line.append("\t")
            .append(EscapedField(ShownPlace(hit.Member, hit.Place)))
            .append("\t")
            .append(EscapedField(hit.Line));
    line += FStyle.NullEnds ? '\0' : '\n';
    if (FProgress) {
        FProgress->Erase(); // the output may be the same terminal
        FProgressStale = true;
    }
    FOutputError = WriteAll(FOutFd, line);
}

void TFindPrinter::ArchiveDone(bool dropped) {
    if (!dropped)
        ++FArchivesDone;
    FProgressStale = true;
}

void TFindPrinter::FolderDone() {
    ++FFoldersDone;
    FProgressStale = true;
}

void TFindPrinter::Notice(const TSearchNotice& notice) {
    Error(TRunReport::Line(notice));
}

bool TFindPrinter::MayGoOn() {
    ShowProgress();
    return FOutputError == 0 && !FStopAsked();
}

void TFindPrinter::Finish() {
    FProgress.reset();
}

void TFindPrinter::Error(const std::string& message) {
    if (FProgress) {
        FProgress->Erase();
        FProgressStale = true;
    }
    WriteAll(FErrFd, MessageLine(message)); // nowhere left to tell that the error output failed
}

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
