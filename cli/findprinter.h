#pragma once

#include "progressline.h"
#include "searchevents.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// How hits are written.
struct THitStyle {
    bool NullEnds = false; // each hit ends with NUL instead of a newline
    bool Verbose = false;  // path, tab, member, tab, matching line; both fields escaped
};

// Tells a search run's hits on the output and its notices on the error output as they come, each
// line written whole at once so a pipe sees it at once. On a terminal the error output also shows
// a progress line, erased before any other line is written there. Asks the search to stop once
// `stopAsked` says so or the output can no longer be written.
class TFindPrinter : public TSearchEvents {
public:
    // `progress`: whether `errFd` shows the progress line (it must then be a terminal).
    TFindPrinter(THitStyle style, int outFd, int errFd, bool progress, std::function<bool()> stopAsked);

    void FolderEntered(const std::string& folder, const TStringList& archives) override;
    void ArchiveBegun(const std::string& folder, const std::string& archive) override;
    void Hit(const TSearchHit& hit) override;
    void ArchiveDone(bool dropped) override;
    void FolderDone() override;
    void Notice(const TSearchNotice& notice) override;
    bool MayGoOn() override;

    // Writes "glimber-find: " + `message` as one line of the error output (MessageLine).
    void Error(const std::string& message);
    // Erases the progress line for good; call when the run is over.
    void Finish();

    std::size_t HitCount() const { return FHits; }
    // The errno value of the write that failed on the output, 0 while none did.
    int OutputError() const { return FOutputError; }

private:
    void ShowProgress();

    THitStyle FStyle;
    int FOutFd, FErrFd;
    std::optional<TProgressLine> FProgress;
    std::function<bool()> FStopAsked;
    std::size_t FHits = 0, FFoldersDone = 0, FArchivesDone = 0;
    int FOutputError = 0;
    std::string FInHand; // the archive or folder the progress line names
    bool FProgressStale = true;
};
