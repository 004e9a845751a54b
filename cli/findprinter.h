#pragma once

#include "outputstyle.h"
#include "progressline.h"
#include "resultform.h"
#include "searchevents.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Tells a search run's results on the output, in the form `style` asks for, and its notices on the
// error output as they come, each step's text written whole at once so a pipe sees it at once; to
// a file, which nobody reads as it grows, the output is written in blocks, flushed by Finish. On
// a terminal the error output also shows a progress line, erased before any other line is written
// there. Asks the search to stop once `stopAsked` says so, the output can no longer be written, or,
// with --quiet, an archive was found.
class TFindPrinter : public TSearchEvents {
public:
    // `progress`: whether `errFd` shows the progress line (it must then be a terminal).
    TFindPrinter(const TOutputStyle& style, int outFd, int errFd, bool progress, std::function<bool()> stopAsked);

    void FolderEntered(const std::string& folder, const TStringList& archives) override;
    void ArchiveBegun(const std::string& folder, const std::string& archive) override;
    void Hit(const TSearchHit& hit) override;
    void ArchiveDone(bool dropped) override;
    void FolderDone() override;
    void Notice(const TSearchNotice& notice) override;
    bool MayGoOn() override;

    // Writes "glimber-find: " + `message` as one line of the error output (MessageLine).
    void Error(const std::string& message);
    // Writes what is left of the output and erases the progress line for good; call when the run
    // is over.
    void Finish();

    // The archives found: with a hit, or with -L searched without one.
    std::size_t Found() const { return FFound; }
    // The errno value of the write that failed on the output, 0 while none did.
    int OutputError() const { return FOutputError; }

private:
    void Write(const std::string& text);
    void Flush();
    void ShowProgress();

    TOutputStyle FStyle;
    std::unique_ptr<TResultForm> FForm;
    int FOutFd, FErrFd;
    std::optional<TProgressLine> FProgress;
    std::function<bool()> FStopAsked;
    std::size_t FFound = 0, FFoldersDone = 0, FArchivesDone = 0;
    int FOutputError = 0;
    bool FToFile = false; // the output is a regular file: written in blocks
    std::string FPending; // of the output, not yet written
    std::string FArchive; // the full path of the archive begun, while it is in hand
    TArchiveEnd FEnd;     // of that archive, so far
    bool FInArchive = false;
    std::string FInHand; // the archive or folder the progress line names
    bool FProgressStale = true;
};
