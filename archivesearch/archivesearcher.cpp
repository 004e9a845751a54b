#include "archivesearcher.h"

#include "inouterror.h"
#include "memberpolicy.h"
#include "scratchfolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

TArchiveSearcher::TArchiveSearcher(TScratchFolder& scratch, TExtractionTest& test, std::function<bool()> stopAsked,
                                   TInnerArchiveSearch::TNoticeEvent onNotice)
    : FScratch(scratch), FTest(test), FOnNotice(std::move(onNotice)),
      FInnerSearch(scratch, test, stopAsked, [this](int code, const std::string& message, const std::string& inside) {
          Notice(code, message, inside);
      }) {
    FZipMaster.SetExtrOptions(ExtrDirNames);
    FZipMaster.SetExtrBaseDir(FScratch.HandlePath());
    FZipMaster.OnMessage = [this](int code, const std::string& message) { Notice(code, message, {}); };
    FZipMaster.OnProgress = std::move(stopAsked);
}

// Running out of file handles is not told as the archive's problem: it ends the run (Search).
void TArchiveSearcher::Notice(int code, const std::string& message, const std::string& inside) {
    if (code == NcOutOfHandles)
        FOutOfHandles = true;
    else
        FOnNotice(code, message, inside);
}

void TArchiveSearcher::SetSharing(const TZipMaster::TSharing& sharing) {
    FZipMaster.SetSharing(sharing);
    FInnerSearch.SetSharing(sharing);
}

TArchiveSearcher::~TArchiveSearcher() {
    FZipMaster.EndBatch();
}

TArchiveSearcher::TOutcome TArchiveSearcher::Search(const std::string& path, const TSearchSettings& settings) {
    // The inflating threads start with the first archive, so a run that meets none starts none.
    FZipMaster.BeginBatch();
    FOutOfHandles = false;
    FTest.Begin(settings);
    const std::unique_ptr<TLevelConsumer> consumer = FTest.LevelConsumer(settings, {}, true, FScratch.HandlePath());
    FZipMaster.SetPasswords(settings.Passwords);
    FZipMaster.SetZipFilename(path);
    FZipMaster.Extract(*consumer);
    const TLevelFiles files = consumer->Files(FZipMaster.Complete());
    const TOutcome outcome = FZipMaster.Aborted() ? TOutcome::Dropped : SearchExtracted(settings, files);
    EmptyTempDir(files);
    if (FOutOfHandles && outcome == TOutcome::NoHit)
        throw EInOutError::FromErrno(EMFILE, path);
    return outcome;
}

// Tests the files extracted from the archive in hand, then, without a hit, looks into the
// archives among them.
TArchiveSearcher::TOutcome TArchiveSearcher::SearchExtracted(const TSearchSettings& settings,
                                                             const TLevelFiles& files) {
    TOutcome outcome = FTest.Test(files, FScratch.HandlePath(), {});
    if (outcome == TOutcome::NoHit && !files.Inner.empty()) {
        const std::uint64_t ceiling = FZipMaster.WriteCeiling();
        const std::uint64_t tries = FZipMaster.PasswordTries();
        outcome = FInnerSearch.Search(files.Inner, settings,
                                      {.Bytes = ceiling - std::min(ceiling, FZipMaster.BytesWritten()),
                                       .PasswordTries = tries - std::min(tries, FZipMaster.PasswordTriesMade())});
    }
    return outcome;
}

// Every file below the scratch folder goes, through the handle held on it, while its folders stay
// for the next archive. A scratch folder no longer found where it was made ends the run.
void TArchiveSearcher::EmptyTempDir(const TLevelFiles& files) {
    if (!FScratch.StillInPlace())
        throw EScratchFolderMoved();
    if (!files.Complete || !FScratch.RemoveFiles(files.All, FZipMaster.FoldersMade()))
        FScratch.EmptyFiles();
}

TLevelOutcome SearchOneArchive(const std::string& archive, const TSearchSettings& settings, TExtractionTest& test,
                               const std::function<bool()>& stopAsked,
                               const TInnerArchiveSearch::TNoticeEvent& onNotice) {
    const std::unique_ptr<TScratchFolder> scratch = MakeScratchFolder();
    TArchiveSearcher searcher(
        *scratch, test, stopAsked, onNotice ? onNotice : [](int, const std::string&, const std::string&) {});
    return searcher.Search(archive, settings);
}
