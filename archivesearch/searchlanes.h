#pragma once

#include "admissionledger.h"
#include "archivesearcher.h"
#include "byserial.h"
#include "extractorsharing.h"
#include "searchevents.h"
#include "searchsettings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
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
// reads each archive's outcome and notices from its job. Which archive a lane takes, and what its
// extractor may have beside the others, the lanes ask a TAdmissionLedger under one lock; a lane
// waits only when the ledger says so.
class TSearchLanes {
public:
    // One archive handed over, and what became of it.
    class TJob {
    public:
        const std::string& Path() const { return FPath; }
        const TSearchSettings& Settings() const { return *FSettings; }
        const TSharedSettings& SharedSettings() const { return FSettings; }

    private:
        friend class TSearchLanes;
        TJob(std::string path, TSharedSettings settings) : FPath(std::move(path)), FSettings(std::move(settings)) {}

        // Set under the lanes' lock as the job is handed over, before any other thread sees it;
        // read-only after that.
        TAdmissionLedger::TJobId FId;
        const std::string FPath;
        const TSharedSettings FSettings;
        // The ledger's word that its work is not wanted, written under the lanes' lock and read
        // without it by the job's own threads, which look often and stop.
        std::atomic<bool> FDropped = false;
        // Set under the lanes' lock; once it is, FNotices and the outcome change no more and are
        // read without the lock.
        std::atomic<bool> FDone = false;
        // Guarded by the lanes' lock until FDone.
        std::vector<TSearchNotice> FNotices;
        // Written by the lane that has the job in hand; read by the run's thread once it saw FDone.
        TLevelOutcome FOutcome = TLevelOutcome::Dropped;
        TSearchHit FHit;
        std::exception_ptr FError;
    };
    using TJobRef = std::shared_ptr<TJob>;

    // `scratch` must outlive this. At most `maxLanes` lanes (at least one) are started. With
    // `listMatches`, a hit carries every matching line (TSearchHit::Matches). Makes the first
    // lane's folder; throws EScratchFolder when it cannot.
    TSearchLanes(TScratchFolder& scratch, unsigned maxLanes, bool listMatches = false);
    ~TSearchLanes(); // drops what is still waiting or in hand and ends the lanes
    TSearchLanes(const TSearchLanes&) = delete;
    TSearchLanes& operator=(const TSearchLanes&) = delete;

    unsigned MaxLanes() const { return FMaxLanes; }
    // Queues the archives at `paths`, in that order, each searched with `settings` once a lane
    // takes it.
    std::vector<TJobRef> Submit(std::vector<std::string> paths, const TSharedSettings& settings);
    // Drops `job` and searches its archive again, before any other, with `settings`.
    TJobRef Redo(const TJobRef& job, TSharedSettings settings);
    // Every archive in hand or waiting is dropped; nothing more is searched.
    void Stop();

    // Waits at most `timeout` for `job` to be done, and for every lane started to have made its
    // folder; true when both are. The notices given since `noticesSeen` are added to `notices`
    // meanwhile, and `noticesSeen` moves past them; so is the notice of a lane that could not make
    // its folder, once.
    bool WaitFor(const TJob& job, std::chrono::milliseconds timeout, std::size_t& noticesSeen,
                 std::vector<TSearchNotice>& notices);
    // What a job that is done came to; its error, if the search failed, is rethrown.
    TLevelOutcome Outcome(const TJob& job) const;
    // Where the text was found, after a Hit; taken once, since a listing may be large.
    TSearchHit TakeHit(TJob& job) const { return std::move(job.FHit); }

private:
    class TLane;
    void Lane(std::size_t number, std::unique_ptr<TScratchFolder> folder);
    void Work(TLane& lane);
    bool ReadAlone(TJob& job);
    bool TakeMemory(TJob& job, std::uint64_t bytes);
    void GiveMemoryBack(TJob& job, std::uint64_t bytes);
    bool GrowthIsOwn(TJob& job);
    bool TakeRoom(TJob& job, std::uint64_t bytes);
    void GiveRoomBack(TJob& job, std::uint64_t bytes);
    TRoomToWrite RoomAlone(const TJob& job) const;
    void LookAtRoom();
    // Waits, with the lock held in `lock`, for as long as the ledger's decision says; true when
    // what was asked is granted.
    bool Granted(std::unique_lock<std::mutex>& lock, TAdmissionLedger::TDecision decision);
    // Which threads that wait are to be told what the ledger decided.
    struct TWakes {
        bool JobsDone = false;
        bool Answered = false;
        bool WakeLane = false; // an idle lane, for the jobs that may be taken
        bool Any() const { return JobsDone || Answered || WakeLane; }
    };
    // Does what the ledger decided for others, with the lock held, and says whom to wake.
    TWakes Publish();
    // With the lock held or not.
    void Wake(const TWakes& wakes);
    bool Dropped(const TJob& job) const { return job.FDropped; }
    // Adds the notices of `job` since `noticesSeen` to `notices`: under the lock, or once it is done.
    static void TakeNotices(const TJob& job, std::size_t& noticesSeen, std::vector<TSearchNotice>& notices);

    // Set up by the constructor, read-only after that.
    TScratchFolder& FScratch;
    const unsigned FMaxLanes;
    const bool FListMatches; // lanes test with a TMatchListTest, not a TFirstHitTest
    const unsigned FProcessors;
    // The ledger's SpareProcessors, written under the lock and read without it by the extractors,
    // which ask before every member they hand over.
    std::atomic<unsigned> FSpareProcessors = 0;
    // What the processors that the lanes leave free unpack for them: one big archive among small
    // ones, say. Declared before the lanes, which use it; it has its own lock.
    TInflatePool FPool;
    TZipMaster::TSharing FSharing; // of every lane's extractors; set up by the constructor

    mutable std::mutex FLock;
    // Guarded by FLock, but for the ledger's Counted, which reads only what never changes.
    TAdmissionLedger FLedger;
    TBySerial<TJobRef> FJobs;                     // the jobs the ledger has not done with
    std::unique_ptr<TScratchFolder> FFirstFolder; // the first lane's, until the lane starts
    std::size_t FIdle = 0;                        // lanes without a job
    std::size_t FWaiting = 0;                     // of them, those that wait to be woken
    // Lanes told to wake that have not yet woken, at most: while one is on its way, no other is woken.
    std::size_t FWoken = 0;
    // The serial of the job the run's thread waits for, if it waits.
    static constexpr std::uint64_t NoJobAwaited = ~std::uint64_t{0};
    std::uint64_t FAwaited = NoJobAwaited;
    std::size_t FStarting = 0;               // lanes not yet past making their folders
    std::vector<TSearchNotice> FLaneNotices; // of lanes that could not start, until told
    // No lane is starting and none has a notice to tell: written under the lock, read without it
    // by the run's thread, which then needs no lock for a job that is done.
    std::atomic<bool> FLanesSettled = true;
    void LanesChanged() { FLanesSettled = FStarting == 0 && FLaneNotices.empty(); }
    bool FEnding = false;
    // The room to write in the scratch folder's file system is looked at as a lane begins a job,
    // but at most every RoomLookInterval: asking the file system for every archive would cost more
    // than it tells.
    static constexpr std::chrono::milliseconds RoomLookInterval{50};
    std::chrono::steady_clock::time_point FRoomLookedAt{};
    std::condition_variable FJobQueued; // idle lanes wait for a job, or for the end
    std::condition_variable FJobDone;   // the run's thread waits for a job, or for a lane to start
    std::condition_variable FAdmission; // lanes wait for the answers to what they ask for

    // Started and joined by the run's thread only.
    std::vector<std::thread> FLanes;
};
