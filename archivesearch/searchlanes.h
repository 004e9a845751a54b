#pragma once

#include "archivesearcher.h"
#include "extractorsharing.h"
#include "searchevents.h"
#include "searchsettings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TScratchFolder;

// How many archives a run may search at once: one per processor this process may use, at most 16,
// and fewer when the process may not open enough files for so many.
unsigned SearchLaneCount();

// Searches several archives of a run at once, each on a lane of its own: a thread with its own
// folder inside the run's scratch folder, its own extractor and its own test. Lanes take the
// archives in the order they are handed over and are started as they are needed; the run's thread
// reads each archive's outcome and notices from its job.
//
// Together the lanes keep the bounds that one archive at a time keeps, and give the same answers:
// every archive may write what it could alone, but all of them together no more than the scratch
// folder's file system has room for; the files read whole and the directories of large archives
// take their memory from one allowance; an archive that libarchive reads is read while no other
// archive is. An archive that holds nothing yet waits only for one read alone; one that cannot
// have what it asks for beside the others is put back, and searched again once it is the oldest
// archive not done. The oldest gets what it asks for as soon as the archives after it let go,
// since those never wait holding anything.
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
        std::atomic<bool> FCancelled = false; // it is not wanted any more
        std::atomic<bool> FPutBack = false;   // it is searched again later
        // Set by the lane, under the lanes' lock.
        bool FDone = false;
        bool FAdmitted = false; // something was granted to it, which it holds
        std::uint64_t FMemoryHeld = 0;
        std::atomic<std::uint64_t> FRoomHeld = 0; // given back by the inflating threads too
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
    void Lane(std::size_t number, std::unique_ptr<TScratchFolder> folder);
    void Work(TLane& lane);
    TJobRef NextJob(); // with the lock held
    bool ReadAlone(TJob& job);
    bool TakeMemory(TJob& job, std::uint64_t bytes);
    bool TakeRoom(TJob& job, std::uint64_t bytes);
    void GiveRoomBack(TJob& job, std::uint64_t bytes);
    TRoomToWrite RoomAlone(const TJob& job) const;
    void LookAtRoom();
    // Waits until `granted` holds, with the lock held in `lock`; false when the job was dropped.
    template <class Granted> bool WaitUntil(std::unique_lock<std::mutex>& lock, TJob& job, Granted granted);
    void Admit(TJob& job);
    bool PutBack(TJob& job);
    bool Dropped(const TJob& job) const { return FStopped || job.FCancelled || job.FPutBack; }
    bool Alone(const TJob& job) const { return FAloneHolder == &job; }
    bool Oldest(const TJob& job) const { return job.FSeq == *FUnfinished.begin(); }
    void AdmissionChanged();

    TScratchFolder& FScratch;
    unsigned FMaxLanes;
    std::unique_ptr<TScratchFolder> FFirstFolder; // the first lane's, until the lane starts
    TZipMaster::TSharing FSharing;                // of every lane's extractors
    std::atomic<bool> FStopped = false;
    // What the processors that the lanes leave free unpack for them: one big archive among small
    // ones, say. Declared before the lanes, which use it.
    const unsigned FProcessors;
    TInflatePool FPool;

    mutable std::mutex FLock;
    std::condition_variable FJobQueued; // idle lanes wait for a job, or for the end
    std::condition_variable FJobDone;   // the run's thread waits for a job
    std::condition_variable FAdmission; // lanes wait for what they ask for
    std::deque<TJobRef> FQueue;
    std::atomic<std::size_t> FQueued = 0;          // its size, for the pool
    std::map<std::uint64_t, TJobRef> FPutBackJobs; // searched again once they are the oldest
    std::uint64_t FNextSeq = 0;
    std::multiset<std::uint64_t> FUnfinished; // the places of the jobs not yet done
    std::size_t FIdle = 0;                    // lanes waiting for a job
    std::atomic<std::size_t> FAtWork = 0;     // lanes searching, and not waiting; read by the pool
    std::size_t FHolding = 0;                 // lanes whose job was granted something
    std::size_t FWaiting = 0;                 // lanes waiting for what they ask for
    std::set<std::pair<std::uint64_t, const TJob*>> FAloneWanted;
    const TJob* FAloneHolder = nullptr;
    std::uint64_t FMemoryHeld = 0;
    // The room to write in the scratch folder's file system as it was last looked at, with what the
    // jobs held then counted as free: asking the file system for every archive would cost more
    // than it tells, so it is asked at most every RoomLookInterval.
    static constexpr std::chrono::milliseconds RoomLookInterval{50};
    std::uint64_t FRoomTotal = 0;
    std::uint64_t FRoomBlock = 0;
    std::chrono::steady_clock::time_point FRoomLookedAt{};
    std::atomic<std::uint64_t> FRoomHeld = 0; // what the jobs took of it
    bool FEnding = false;
    std::vector<std::thread> FLanes;
};
