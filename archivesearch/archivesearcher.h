#pragma once

#include "extractiontest.h"
#include "innerarchives.h"
#include "searchevents.h"
#include "searchsettings.h"
#include "zipmaster.h"

#include <functional>
#include <stdexcept>
#include <string>

class TScratchFolder;

// The scratch folder was renamed or replaced during a run: nothing more is extracted into it.
class EScratchFolderMoved : public std::runtime_error {
public:
    EScratchFolderMoved() : std::runtime_error("Directories Changed") {}
};

// Searches one archive after another through one scratch folder: extracts the fitting members,
// tests them with `test`, looks into the archives among them, and empties the scratch folder
// again.
class TArchiveSearcher {
public:
    using TOutcome = TLevelOutcome;

    // `scratch` and `test` must outlive this. `stopAsked` is asked often during an archive's
    // extraction; true drops the archive. `onNotice` gets the extractor's problems (code, message)
    // for the archive in hand, with the inner archive concerned, if any, as TInnerArchiveSearch
    // names it.
    TArchiveSearcher(TScratchFolder& scratch, TExtractionTest& test, std::function<bool()> stopAsked,
                     TInnerArchiveSearch::TNoticeEvent onNotice);
    ~TArchiveSearcher();
    TArchiveSearcher(const TArchiveSearcher&) = delete;
    TArchiveSearcher& operator=(const TArchiveSearcher&) = delete;

    // Searches the archive at `path`. A dropped archive leaves nothing behind and is never a hit.
    // Throws EScratchFolderMoved when the scratch folder is no longer where it was made, and
    // EInOutError (too many open files) when a member could not be read for want of file handles
    // and the archive is no hit without it: what the run would report could not be trusted.
    // Errors of the test pass out unchanged.
    TOutcome Search(const std::string& path, const TSearchSettings& settings);
    // How its extractors share the machine with other searchers at work at the same time
    // (TZipMaster::SetSharing).
    void SetSharing(const TZipMaster::TSharing& sharing);

private:
    TOutcome SearchExtracted(const TSearchSettings& settings, const TLevelFiles& files);
    void EmptyTempDir(const TLevelFiles& files);
    void Notice(int code, const std::string& message, const std::string& inside);

    TScratchFolder& FScratch;
    TExtractionTest& FTest;
    TInnerArchiveSearch::TNoticeEvent FOnNotice;
    bool FOutOfHandles = false; // the archive in hand met NcOutOfHandles
    TZipMaster FZipMaster;
    TInnerArchiveSearch FInnerSearch;
};

// Searches the one archive at `archive` with `test`, in a scratch folder of its own in the
// scratch folders' place (MakeScratchFolder), which is gone when this returns. `onNotice` may be
// empty. Throws EScratchFolder when no scratch folder can be made; see TArchiveSearcher::Search.
TLevelOutcome SearchOneArchive(const std::string& archive, const TSearchSettings& settings, TExtractionTest& test,
                               const std::function<bool()>& stopAsked,
                               const TInnerArchiveSearch::TNoticeEvent& onNotice);
