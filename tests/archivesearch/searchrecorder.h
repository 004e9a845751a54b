/*
 * Turns the callbacks of a running search into vectors and counters that a test can compare
 * afterwards. Where a folder or an archive begins, the record is updated first and the test's hook
 * is called after it, so the hook already sees the new state.
 */
#pragma once

#include "searchevents.h"

#include <functional>
#include <string>
#include <vector>

using Rows = std::vector<std::string>;

// Records what the search tells, as the window's rows: "[folder/]" before the first hit of each
// folder, then the archive names.
class TRecorder : public TSearchEvents {
public:
    void FolderEntered(const std::string& folder, const TStringList&) override {
        FFolderShown = false, Folder = folder;
        if (OnEntered)
            OnEntered(folder);
    }
    void ArchiveBegun(const std::string& folder, const std::string& archive) override {
        Begun.push_back(folder + archive);
        if (OnBegun)
            OnBegun(archive);
    }
    void Hit(const TSearchHit& hit) override {
        // FolderEntered clears the flag, so a folder without hits leaves no heading row, while two
        // hits in one folder give three rows: heading, archive, archive.
        if (!FFolderShown)
            Rows.push_back("[" + hit.Folder + "]");
        FFolderShown = true;
        Rows.push_back(hit.Archive);
        Hits.push_back(hit);
    }
    void ArchiveDone(bool dropped) override {
        ++Done;
        Dropped += dropped ? 1 : 0;
    }
    void FolderDone() override { ++FoldersDone; }
    void Notice(const TSearchNotice& notice) override { Notices.push_back(notice); }
    // An unset GoOn means yes; calling an empty std::function would throw.
    bool MayGoOn() override { return !GoOn || GoOn(); }

    ::Rows Rows, Begun;
    std::vector<TSearchHit> Hits;
    std::vector<TSearchNotice> Notices;
    std::string Folder;
    int Done = 0, Dropped = 0, FoldersDone = 0;
    std::function<void(const std::string&)> OnEntered, OnBegun;
    std::function<bool()> GoOn;

private:
    bool FFolderShown = false;
};
