#pragma once

#include "runreport.h"
#include "scratchfolder.h"
#include "searchevents.h"
#include "searchlanes.h"
#include "stringlist.h"
#include "uniquefd.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// An archive a run took, and its place in the walk's order.
struct TArchivePlace {
    std::string Folder;      // with a final "/"
    std::string Archive;     // its file name alone
    std::uint64_t Order = 0; // from 0, in the order the walk took the archives

    bool operator==(const TArchivePlace&) const = default;
};

// One search run, with no window: walks a folder tree, takes every archive that the archive mask
// selects, has the members that fit the member filters extracted into a private scratch folder,
// tests them against the search text and tells every step to `TSearchEvents`. Problems that do not
// end the run are told as notices and gathered in Notices(). The walk and every event run on the
// caller's thread; several archives are searched at once on lanes of their own (TSearchLanes),
// ahead of what has been told. What is told, and when MayGoOn is asked, are as if the archives
// were searched one after another in the walk's order: an archive is told only once every one
// before it has been, a stop holds from where the telling is (the archive in hand is finished
// when its outcome is known or comes within StopGrace, and dropped otherwise), and settings
// changed by the events apply from the archive that is begun next.
class TArchiveSearch {
public:
    // `events` must outlive this.
    explicit TArchiveSearch(TSearchEvents& events);
    ~TArchiveSearch();
    TArchiveSearch(const TArchiveSearch&) = delete;
    TArchiveSearch& operator=(const TArchiveSearch&) = delete;

    // What is searched for. These may change during a run (from the events, which run on the
    // run's thread) and apply from the next archive.
    void SetText(std::string text) { Change(FSettings.Text, std::move(text)); }
    void SetCaseSensitive(bool value) { Change(FSettings.CaseSensitive, value); }
    void SetMemberFilters(TStringList filters) { Change(FSettings.MemberFilters, std::move(filters)); }
    // Tried in turn on encrypted members (null: none); see TSearchSettings::Passwords.
    void SetPasswords(TPasswords passwords) { Change(FSettings.Passwords, std::move(passwords)); }
    // Which files are archives (";" between patterns, default "*.zip") and whether subfolders are
    // walked; read when a walk starts. Members whose names fit the mask are looked into as archives
    // too, from the next archive.
    void SetArchiveMask(std::string mask);
    void SetSubfolders(bool value) { FSubfolders = value; }
    // Whether each hit carries every matching line of the archive (TSearchHit::Matches) rather than
    // the first alone; read when a run begins.
    void SetListMatches(bool value) { FListMatches = value; }

    // The steps of a run, for a caller that shows each: BeginRun makes the scratch folder (first
    // removing what crashed runs left) and gets the lanes ready; it throws EScratchFolder when
    // none can be made. SearchTree walks `folder`: pre-order, subfolders by name without regard to
    // case, each folder listed once and entered at most once, stopping when MayGoOn says so. It
    // throws EScratchFolderMoved when the scratch folder was moved, and EInOutError when the
    // system runs out of file handles or memory; a folder that cannot be entered is a notice. It
    // returns false when `folder` itself could not be listed, so nothing at all was searched.
    // EndRun stops the lanes and removes the scratch folder; it may be called at any time.
    void BeginRun();
    bool SearchTree(const std::string& folder);
    // Searches `archives` again, as the walk that found them told them, each keeping its place in
    // its order (TSearchHit::Order): a folder's FolderEntered with those of its archives, each
    // archive, then its FolderDone. Between BeginRun and EndRun, like SearchTree.
    void SearchArchives(const std::vector<TArchivePlace>& archives);
    void EndRun();
    // The three steps; EndRun also when an error ends the run. Returns what SearchTree returned.
    bool Run(const std::string& folder);

    bool Running() const { return FLanes != nullptr; }
    // The scratch folder of the run under way, for messages; empty between runs.
    std::string ScratchPath() const;
    // The run's notices, kept until the next BeginRun.
    const TRunReport& Notices() const { return FNotices; }
    // The archives of the last SearchTree or SearchArchives, in the walk's order, that were no
    // hit and had encrypted members that a password may yet open (PasswordMayOpen): none was
    // given, none fitted, or their tries ran out. Kept until the next search.
    const std::vector<TArchivePlace>& LockedArchives() const { return FLocked; }
    // Some archive of the run could not be tested in full: a member that had to be written found
    // the scratch folder full. Its answer is not known, so "none found" would not be true.
    bool SomeUntested() const { return FSomeUntested; }

private:
    struct TWalkFolder {
        std::string Path;
        TUniqueFd Handle; // the open folder, while the walk is below it; closed in a deep walk
        TStringList Subfolders;
        std::size_t Next = 0;
    };
    // What is yet to be told, in the walk's order: a folder entered, an archive handed to the
    // lanes, the end of a folder, or a problem of the walk.
    struct TReport {
        enum class TKind { FolderEntered, Archive, FolderDone, Notice } Kind;
        bool AsksFirst = false; // MayGoOn is asked before it is told: a subfolder's first report
        std::string Folder{};   // with a final "/"
        TStringList Archives{};
        std::string Archive{};
        std::uint64_t Order = 0;
        TSearchLanes::TJobRef Job{};
        std::uint64_t SettingsVersion = 0; // of the settings the job was handed over with
        TSearchNotice Problem{};
        bool Begun = false; // ArchiveBegun was told
        std::size_t NoticesSeen = 0;
        bool Locked = false; // a notice told of members that a password may yet open
    };
    // Reports queued at most, so that a walk ahead of a slow archive holds little.
    static constexpr std::size_t MaxReportsAhead = 4096;
    // Lanes that leave the disk idle while they unpack, and the largest archive then read ahead.
    static constexpr unsigned FewLanes = 4;
    static constexpr std::uint64_t ReadAheadMost = 16u << 20;
    // How often events go through while an archive is waited for.
    static constexpr std::chrono::milliseconds EventInterval{20};
    // How long a stop waits for the archive in hand to be done before dropping it: short enough
    // that a stop inside a long archive is felt at once.
    static constexpr std::chrono::milliseconds StopGrace{250};
    // How often the run's thread looks that the scratch folder is still where it was made, before
    // an archive is told: the lanes look around every archive, but they run ahead.
    static constexpr std::chrono::milliseconds PlaceLookInterval{5};

    template <class T> void Change(T& setting, T value) {
        if (setting != value) {
            setting = std::move(value);
            ++FSettingsVersion;
        }
    }
    const TSharedSettings& SharedSettings();
    bool MarkVisited(int folderFd, const std::string& folder);
    bool VisitFolder(int parentFd, const std::string& name, const std::string& folder,
                     std::vector<TWalkFolder>& pending, bool asksFirst);
    void QueueArchives(const std::string& folder, const TStringList& archives, const std::vector<std::uint64_t>& orders,
                       bool asksFirst);
    void Queue(TReport report);
    bool GoesOn();
    void Stop();
    std::size_t MaxArchivesAhead() const;
    void TellReady(std::size_t archivesLeft, std::size_t reportsLeft);
    bool TellArchive(TReport& report, bool wait);
    bool FinishInHand(TReport& report);
    // Throws EScratchFolderMoved when the scratch folder moved: always with `now`, else at most every
    // PlaceLookInterval.
    void LookThatScratchStays(bool now);
    void TellOutcome(const TReport& report);
    void Notify(const TSearchNotice& notice);

    TSearchEvents& FEvents;
    TSearchSettings FSettings;
    std::uint64_t FSettingsVersion = 0;
    TSharedSettings FShared; // FSettings as they were at FSharedVersion
    std::uint64_t FSharedVersion = 0;
    std::string FArchiveMask = "*.zip";
    bool FSubfolders = false;
    bool FListMatches = false;
    TRunReport FNotices;
    bool FSomeUntested = false;
    std::set<std::pair<unsigned long, unsigned long>> FVisitedFolders; // (device, inode) of this walk
    std::deque<TReport> FReports;
    std::size_t FArchivesQueued = 0; // archives among FReports
    std::uint64_t FNextOrder = 0;    // of the next archive the walk finds
    std::vector<TArchivePlace> FLocked;
    bool FStopped = false;                                // MayGoOn said no: nothing more is told, nor searched
    bool FPdfHelperMissingTold = false;                   // the missing PDF helper is told once a run
    bool FFolderOpen = false;                             // FolderEntered was told, and its FolderDone not yet
    std::chrono::steady_clock::time_point FPlaceLookedAt; // by the run's thread, see PlaceLookInterval
    std::unique_ptr<TScratchFolder> FScratch;
    std::unique_ptr<TSearchLanes> FLanes; // declared after FScratch: it is ended first
};
