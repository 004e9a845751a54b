#pragma once

#include "searchrecorder.h"

#include <string>
#include <vector>

// A recorder that also keeps everything told, in the order told, as one line per event, so that two
// runs, or a run and what a one-after-another search would tell, compare as a whole. MayGoOn is
// logged where a run asks it between archives; while an archive is in hand it is asked as often as
// the archive takes, so there it is only counted.
class TEventLog : public TRecorder {
public:
    void FolderEntered(const std::string& folder, const TStringList& archives) override {
        Log.push_back("entered " + folder + " with " + std::to_string(archives.size()));
        TRecorder::FolderEntered(folder, archives);
    }
    void ArchiveBegun(const std::string& folder, const std::string& archive) override {
        Log.push_back("begun " + folder + archive);
        FInArchive = true;
        TRecorder::ArchiveBegun(folder, archive);
    }
    void Hit(const TSearchHit& hit) override {
        Log.push_back("hit " + hit.Archive + " in " + hit.Member);
        TRecorder::Hit(hit);
    }
    void ArchiveDone(bool dropped) override {
        Log.push_back(dropped ? "dropped" : "done");
        FInArchive = false;
        TRecorder::ArchiveDone(dropped);
    }
    void FolderDone() override {
        Log.push_back("folder done");
        TRecorder::FolderDone();
    }
    void Notice(const TSearchNotice& notice) override {
        Log.push_back("notice " + std::to_string(notice.Code) + " " + notice.Path);
        TRecorder::Notice(notice);
    }
    bool MayGoOn() override {
        ++Asked;
        if (!FInArchive)
            Log.push_back("asked");
        const bool goOn = TRecorder::MayGoOn();
        Refused = Refused || !goOn;
        return goOn;
    }

    // Forgets the last run, keeping the hooks.
    void Clear() {
        Log.clear(), Rows.clear(), Begun.clear(), Hits.clear(), Notices.clear();
        Done = Dropped = FoldersDone = 0;
        Asked = 0, Refused = false, FInArchive = false;
    }
    bool InArchive() const { return FInArchive; }

    std::vector<std::string> Log;
    int Asked = 0;
    bool Refused = false;

private:
    bool FInArchive = false;
};
