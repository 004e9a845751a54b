#pragma once

#include "archivesearcher.h"
#include "firsthittest.h"
#include "runreport.h"
#include "scratchfolder.h"
#include "searchevents.h"
#include "stringlist.h"
#include "uniquefd.h"

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// One search run, with no window: walks a folder tree, takes every archive that the archive mask
// selects, has the members that fit the member filters extracted into a private scratch folder,
// tests them against the search text and tells every step to `TSearchEvents`. Problems that do not
// end the run are told as notices and gathered in Notices(). Everything runs on the caller's
// thread, apart from the extractor's own inflating threads.
class TArchiveSearch {
public:
    // `events` must outlive this.
    explicit TArchiveSearch(TSearchEvents& events);
    ~TArchiveSearch();
    TArchiveSearch(const TArchiveSearch&) = delete;
    TArchiveSearch& operator=(const TArchiveSearch&) = delete;

    // What is searched for. These may change during a run (from the events, which run on the
    // run's thread) and apply from the next archive.
    void SetText(std::string text) { FSettings.Text = std::move(text); }
    void SetCaseSensitive(bool value) { FSettings.CaseSensitive = value; }
    void SetMemberFilters(TStringList filters) { FSettings.MemberFilters = std::move(filters); }
    // Which files are archives (";" between patterns, default "*.zip") and whether subfolders are
    // walked; read when a walk starts. Members whose names fit the mask are looked into as archives
    // too, from the next archive.
    void SetArchiveMask(std::string mask);
    void SetSubfolders(bool value) { FSubfolders = value; }

    // The steps of a run, for a caller that shows each: BeginRun makes the scratch folder (first
    // removing what crashed runs left) and starts the extractor; it throws EScratchFolder when
    // none can be made. SearchTree walks `folder`: pre-order, subfolders by name without regard to
    // case, each folder listed once and entered at most once, stopping when MayGoOn says so. It
    // throws EScratchFolderMoved when the scratch folder was moved, and EInOutError when the
    // system runs out of file handles or memory; a folder that cannot be entered is a notice. It
    // returns false when `folder` itself could not be listed, so nothing at all was searched.
    // EndRun stops the extractor and removes the scratch folder; it may be called at any time.
    void BeginRun();
    bool SearchTree(const std::string& folder);
    void EndRun();
    // The three steps; EndRun also when an error ends the run. Returns what SearchTree returned.
    bool Run(const std::string& folder);

    bool Running() const { return FSearcher != nullptr; }
    // The scratch folder of the run under way, for messages; empty between runs.
    std::string ScratchPath() const;
    // The run's notices, kept until the next BeginRun.
    const TRunReport& Notices() const { return FNotices; }

private:
    struct TWalkFolder {
        std::string Path;
        TUniqueFd Handle; // the open folder, while the walk is below it; closed in a deep walk
        TStringList Subfolders;
        std::size_t Next = 0;
    };
    bool MarkVisited(int folderFd, const std::string& folder);
    bool VisitFolder(int parentFd, const std::string& name, const std::string& folder,
                     std::vector<TWalkFolder>& pending);
    bool SearchZipFiles(const std::string& folder, const TStringList& archives);
    void Notify(const TSearchNotice& notice);

    TSearchEvents& FEvents;
    TSearchSettings FSettings;
    std::string FArchiveMask = "*.zip";
    bool FSubfolders = false;
    TRunReport FNotices;
    TFirstHitTest FFirstHitTest;
    std::string FArchiveInHand;                                        // for the extractor's notices
    std::set<std::pair<unsigned long, unsigned long>> FVisitedFolders; // (device, inode) of this walk
    std::unique_ptr<TScratchFolder> FScratch;
    std::unique_ptr<TArchiveSearcher> FSearcher; // declared after FScratch: it is ended first
};
