#include "innerarchives.h"

#include "membername.h"
#include "noticecodes.h"
#include "scratchfolder.h"
#include "uniquefd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* LevelFoldersName = "/.nested";

} // namespace

std::string NestedName(const std::string& level, const std::string& member) {
    if (level.empty() || member.empty())
        return level.empty() ? member : level;
    return level + NestingSeparator + member;
}

std::string ShownPlace(const std::string& member, const std::string& place) {
    return NestedName(member, place);
}

TInnerArchiveSearch::TInnerArchiveSearch(TScratchFolder& scratch, TExtractionTest& test,
                                         std::function<bool()> stopAsked, TNoticeEvent onNotice)
    : FScratch(scratch), FTest(test), FStopAsked(std::move(stopAsked)), FOnNotice(std::move(onNotice)) {
    FZip.SetExtrOptions(ExtrDirNames);
    FZip.OnProgress = FStopAsked;
    FZip.OnMessage = [this](int code, const std::string& message) { Tell(code, message, FInHand); };
}

TInnerArchiveSearch::~TInnerArchiveSearch() = default;

TInnerArchiveSearch::TOutcome TInnerArchiveSearch::Search(const std::vector<TInnerArchive>& archives,
                                                          const TSearchSettings& settings, TLeft left) {
    FSettings = &settings;
    FBudgetLeft = left.Bytes;
    FTriesLeft = left.PasswordTries;
    FOpened = 0;
    FNoticesTold = 0;
    FNoticesLeftOut = 0;
    FLimitTold = false;
    // The threads are started once there is something to open, and kept for the run.
    FZip.BeginBatch();
    const TOutcome outcome = SearchLevel(archives, {}, 1);
    if (FNoticesLeftOut > 0 && outcome != TOutcome::Dropped)
        FOnNotice(FLeftOutCode,
                  std::to_string(FNoticesLeftOut) + " more problems in the archives inside it are not listed", {});
    return outcome;
}

// Copies of a broken or oversized archive inside another would give one notice each: after the
// first few, they are only counted, under the code of the first left out or of one that left a
// member untested. Running out of file handles is never left out: it is no notice but the end of
// the run.
void TInnerArchiveSearch::Tell(int code, const std::string& message, const std::string& inside) {
    if (code == NcOutOfHandles) {
        FOnNotice(code, message, inside);
        return;
    }
    if (FNoticesTold == MaxInnerNotices) {
        if (FNoticesLeftOut++ == 0 || code == NcScratchFull || code == NcDiskFull)
            FLeftOutCode = code;
        return;
    }
    ++FNoticesTold;
    FOnNotice(code, message, inside);
}

// True, after telling so once, when no more inner archives may be opened for this archive in
// the list: too many were, or the levels have written all that it may write. Documents are not
// counted: they hold no archives, so they cannot multiply.
bool TInnerArchiveSearch::LimitReached(bool document) {
    const bool tooMany = !document && FOpened >= MaxInnerArchives;
    if (!tooMany && FBudgetLeft > 0)
        return false;
    if (!FLimitTold)
        FOnNotice(NcTooLarge,
                  std::string(NoticeText(NcTooLarge)) + ": " +
                      (tooMany ? "more than " + std::to_string(MaxInnerArchives) + " archives inside it"
                               : "the archives inside it would write more than one archive may") +
                      "; the rest are not looked into",
                  {});
    FLimitTold = true;
    return true;
}

TInnerArchiveSearch::TOutcome TInnerArchiveSearch::SearchLevel(const std::vector<TInnerArchive>& archives,
                                                               const std::string& outer, int depth) {
    for (const TInnerArchive& archive : archives) {
        if (FStopAsked && FStopAsked())
            return TOutcome::Dropped;
        // A document read at the deepest level is one more level down, but no further.
        if (depth > MaxNestingDepth + (archive.Document ? 1 : 0))
            continue;
        if (LimitReached(archive.Document))
            return TOutcome::NoHit;
        FOpened += archive.Document ? 0 : 1;
        const std::string path = NestedName(outer, archive.StoredName);
        if (TOutcome outcome = SearchOne(archive, path, depth); outcome != TOutcome::NoHit)
            return outcome;
    }
    return TOutcome::NoHit;
}

// Extracts one inner archive into a level folder of its own, tests what fits the filters, then
// looks into the archives it holds; the level folder goes before this returns.
TInnerArchiveSearch::TOutcome TInnerArchiveSearch::SearchOne(const TInnerArchive& archive, const std::string& path,
                                                             int depth) {
    FInHand = NestingSeparator + path;
    const std::string folder = MakeLevelFolder();
    if (folder.empty()) {
        Tell(NcFolderUnusable, std::string(NoticeText(NcFolderUnusable)) + ": " + std::strerror(errno), FInHand);
        return TOutcome::NoHit;
    }
    FZip.SetExtrBaseDir(folder);
    FZip.SetWriteCeiling(FBudgetLeft);
    FZip.SetPasswords(FSettings->Passwords);
    FZip.SetPasswordTries(FTriesLeft);
    // At the last level, members that fit the mask are read only as the filters say.
    const std::unique_ptr<TLevelConsumer> consumer =
        FTest.LevelConsumer(*FSettings, path, depth < MaxNestingDepth, folder);
    FZip.SetZipFilename(archive.Path);
    FZip.Extract(*consumer);
    FBudgetLeft -= std::min(FBudgetLeft, FZip.BytesWritten());
    FTriesLeft -= std::min(FTriesLeft, FZip.PasswordTriesMade());
    TOutcome outcome = TOutcome::Dropped;
    if (!FZip.Aborted()) {
        const TLevelFiles files = consumer->Files(FZip.Complete());
        outcome = FTest.Test(files, folder, path);
        if (outcome == TOutcome::NoHit)
            outcome = SearchLevel(files.Inner, path, depth + 1);
    }
    RemoveLevelFolder(folder);
    return outcome;
}

// A new folder below ".nested" in the scratch folder, which no extracted name can reach: extracted
// names never begin with a dot. Empty on failure, with errno set.
std::string TInnerArchiveSearch::MakeLevelFolder() {
    const std::string levels = FScratch.HandlePath() + LevelFoldersName;
    if (mkdir(levels.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    std::string folder = levels + "/" + std::to_string(FLevelFolders++);
    if (mkdir(folder.c_str(), 0700) != 0)
        return {};
    return folder;
}

void TInnerArchiveSearch::RemoveLevelFolder(const std::string& folder) const {
    TUniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd)
        EmptyFolderAt(fd.Get());
    rmdir(folder.c_str());
}
