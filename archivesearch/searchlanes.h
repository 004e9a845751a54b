#pragma once

#include "archivesearcher.h"
#include "searchevents.h"
#include "searchsettings.h"
#include "zipworkers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class TScratchFolder;

// How many archives a run may search at once: one per processor this process may use (at most
// 16), and no more than the scratch folder's file system has room for, each archive taking as much
// as one archive may write. `roomToWrite` is that file system's RoomToWrite.
unsigned SearchLaneCount(std::uint64_t roomToWrite);

// Searches several archives of a run at once, each on a lane of its own: a thread with its own
// folder inside the run's scratch folder, its own extractor and its own test. Lanes take the
// archives in the order they are handed over and are started as they are needed; the run's thread
// reads each archive's outcome and notices from its job. Together the lanes stay within the bounds
// that one archive at a time keeps: each archive may write its share of the free space, and holds
// less in memory at once; an archive whose directory may take much memory waits until it fits
// beside the others, and one that libarchive reads is read while no other archive is. The oldest
// archive not yet done never waits for memory, so that every wait ends.
class TSearchLanes {
public:
    // One archive handed over, and what became of it.
    class TJob {
    public:
        const std::string& Path() const { return FPath; }
        const TSearchSettings& Settings() const { return FSettings; }

    private:
        friend class TSearchLanes;
        TJob(std::uint64_t seq, std::string path, TSearchSettings settings)
            : FSeq(seq), FPath(std::move(path)), FSettings(std::move(settings)) {}

        std::uint64_t FSeq; // in the order handed over; a job searched again keeps its place
        std::string FPath;
        TSearchSettings FSettings;
        std::atomic<bool> FCancelled = false;
        // Set by the lane, under the lanes' lock.
        bool FDone = false;
        std::uint64_t FMemoryHeld = 0;
        TLevelOutcome FOutcome = TLevelOutcome::Dropped;
        TSearchHit FHit;
        std::exception_ptr FError;
        std::vector<TSearchNotice> FNotices;
    };
    using TJobRef = std::shared_ptr<TJob>;

    // `scratch` must outlive this. At most `maxLanes` lanes (at least one) are started. Makes the
    // first lane's folder; throws EScratchFolder when it cannot.
    TSearchLanes(TScratchFolder& scratch, unsigned maxLanes);
    ~TSearchLanes(); // drops what is still waiting or in hand and ends the lanes
    TSearchLanes(const TSearchLanes&) = delete;
    TSearchLanes& operator=(const TSearchLanes&) = delete;

    unsigned MaxLanes() const { return FMaxLanes; }
    // Queues the archive at `path`, searched with `settings` once a lane takes it.
    TJobRef Submit(std::string path, TSearchSettings settings);
    // Drops `job` and searches its archive again, before any other, with `settings`.
    TJobRef Redo(const TJobRef& job, TSearchSettings settings);
    // Every archive in hand or waiting is dropped; nothing more is searched.
    void Stop();

    // Waits at most `timeout` for `job` to be done; true when it is. The notices given since
    // `noticesSeen` are added to `notices` meanwhile, and `noticesSeen` moves past them.
    bool WaitFor(const TJob& job, std::chrono::milliseconds timeout, std::size_t& noticesSeen,
                 std::vector<TSearchNotice>& notices);
    // What a job that is done came to; its error, if the search failed, is rethrown.
    TLevelOutcome Outcome(const TJob& job) const;
    // Where the text was found, after a Hit.
    const TSearchHit& Hit(const TJob& job) const { return job.FHit; }

private:
    class TLane;
    void StartLane(std::unique_ptr<TScratchFolder> folder);
    void Work(TLane& lane);
    void ReadAlone(TJob& job);
    void TakeMemory(TJob& job, std::uint64_t bytes);
    bool Dropped(const TJob& job) const { return FStopped || job.FCancelled; }
    bool Alone(const TJob& job) const { return FAloneHolder == &job; }
    void AdmissionChanged();

    TScratchFolder& FScratch;
    unsigned FMaxLanes;
    std::unique_ptr<TScratchFolder> FFirstFolder; // the first lane's, until the lane starts
    TZipMaster::TSharing FSharing;                // of every lane's extractors
    std::uint64_t FWholeBufferLimit;
    std::atomic<bool> FStopped = false;
    // What the processors that the lanes leave free unpack for them: one big archive among small
    // ones, say. Declared before the lanes, which use it.
    const unsigned FProcessors;
    TInflatePool FPool;

    mutable std::mutex FLock;
    std::condition_variable FJobQueued; // idle lanes wait for a job, or for the end
    std::condition_variable FJobDone;   // the run's thread waits for a job
    std::condition_variable FAdmission; // lanes wait to read an archive
    std::deque<TJobRef> FQueue;
    std::atomic<std::size_t> FQueued = 0; // its size, for the pool
    std::uint64_t FNextSeq = 0;
    std::multiset<std::uint64_t> FUnfinished; // the places of the jobs not yet done
    std::size_t FIdle = 0;                    // lanes waiting for a job
    std::atomic<std::size_t> FRunning = 0;    // lanes searching, and not waiting to read; read by the pool
    std::size_t FWaiting = 0;                 // lanes waiting to read
    std::set<std::pair<std::uint64_t, const TJob*>> FAloneWanted;
    const TJob* FAloneHolder = nullptr;
    std::uint64_t FMemoryHeld = 0;
    bool FEnding = false;
    std::vector<std::unique_ptr<TLane>> FLanes;
};
