#pragma once

#include "extractiontest.h"
#include "memberpolicy.h"
#include "searchsettings.h"
#include "zipmaster.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TScratchFolder;

// Archives inside an archive are looked into this many levels below the archive in the list.
inline constexpr int MaxNestingDepth = 4;
// At most this many archives inside one archive in the list are opened, at all levels together:
// copies of copies would otherwise multiply without end.
inline constexpr std::size_t MaxInnerArchives = 4096;
// The notices of the inner archives of one archive in the list that are told one by one; the rest
// are counted in one more.
inline constexpr std::size_t MaxInnerNotices = 20;

// Joins the names of the levels a member lies in: "mid.zip › inner.zip › notes.txt".
inline constexpr const char* NestingSeparator = " \u203A ";

// The member `member` of the level `level` by the names of the levels it lies in; a document's
// text, which has no name of its own (""), is named by its level, the document.
std::string NestedName(const std::string& level, const std::string& member);
// How a hit or a matching line names where it is: the member, and in a document the place.
std::string ShownPlace(const std::string& member, const std::string& place);

// Looks into the archives found inside one archive in the list, depth first, each level extracted
// into a folder of its own below the scratch folder's hidden ".nested" folder and removed once
// searched, and tested with the same TExtractionTest as the archive in the list. Every level draws
// on what is left of the outer archive's write ceiling and of its tries of passwords, and every
// level stops when the run is stopped.
class TInnerArchiveSearch {
public:
    using TOutcome = TLevelOutcome;
    // `inside` names the inner archive a notice is about, through the levels from the archive in
    // the list: " › mid.zip › inner.zip".
    using TNoticeEvent = std::function<void(int code, const std::string& message, const std::string& inside)>;

    // `scratch` and `test` must outlive this.
    TInnerArchiveSearch(TScratchFolder& scratch, TExtractionTest& test, std::function<bool()> stopAsked,
                        TNoticeEvent onNotice);
    ~TInnerArchiveSearch();
    TInnerArchiveSearch(const TInnerArchiveSearch&) = delete;
    TInnerArchiveSearch& operator=(const TInnerArchiveSearch&) = delete;

    // What the archive in the list left to the archives inside it.
    struct TLeft {
        std::uint64_t Bytes = 0;         // of its write ceiling
        std::uint64_t PasswordTries = 0; // of wrong passwords (TZipMaster::PasswordTries)
    };
    // Searches `archives`, written by the extraction of the archive in the list.
    TOutcome Search(const std::vector<TInnerArchive>& archives, const TSearchSettings& settings, TLeft left);
    // As TArchiveSearcher::SetSharing; before the first Search.
    void SetSharing(const TZipMaster::TSharing& sharing) { FZip.SetSharing(sharing); }

private:
    TOutcome SearchLevel(const std::vector<TInnerArchive>& archives, const std::string& outer, int depth);
    TOutcome SearchOne(const TInnerArchive& archive, const std::string& path, int depth);
    void Tell(int code, const std::string& message, const std::string& inside);
    bool LimitReached(bool document);
    std::string MakeLevelFolder();
    void RemoveLevelFolder(const std::string& folder) const;

    TScratchFolder& FScratch;
    TExtractionTest& FTest;
    std::function<bool()> FStopAsked;
    TNoticeEvent FOnNotice;
    TZipMaster FZip;
    const TSearchSettings* FSettings = nullptr;
    std::uint64_t FBudgetLeft = 0;
    std::uint64_t FTriesLeft = 0;
    std::size_t FOpened = 0;
    std::size_t FNoticesTold = 0;
    std::size_t FNoticesLeftOut = 0;
    int FLeftOutCode = 0;
    bool FLimitTold = false;
    std::size_t FLevelFolders = 0;
    std::string FInHand; // the inner archive being opened, for its notices
};
