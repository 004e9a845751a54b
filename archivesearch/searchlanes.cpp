#include "searchlanes.h"

#include "filesearch.h"
#include "firsthittest.h"
#include "inouterror.h"
#include "matchlisting.h"
#include "openfilelimit.h"
#include "scratchfolder.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <utility>

namespace {

constexpr unsigned MostLanes = 16;
// The file handles a lane may hold at once (its archive and the one inside it, the folders its
// extractions keep open, the files being written and read), and those the walk and the program
// keep beside the lanes.
constexpr std::uint64_t FileHandlesPerLane = 64;
constexpr std::uint64_t ReservedFileHandles = 64;
// The memory of a whole run, however many processors there are, in four shares: what the program
// holds beside the search (its code, libraries, the walk); the members the lanes hold whole, packed
// and unpacked, a lane's own share at least LeastWholeBufferLimit each way; what waits for or sits
// in the inflating threads; and what the archives in hand tell of as they are opened (directories,
// images, decoders), which the ledger counts.
constexpr std::uint64_t RunMemory = 256u << 20;
constexpr std::uint64_t ProgramMemory = 40u << 20;
constexpr std::uint64_t WholeBuffersTogether = 96u << 20;
constexpr std::uint64_t LeastWholeBufferLimit = 3u << 20;
constexpr std::size_t InflateBytesTogether = 32u << 20;
constexpr std::uint64_t ArchiveMemoryTogether = RunMemory - ProgramMemory - WholeBuffersTogether - InflateBytesTogether;
static_assert(LeastWholeBufferLimit * 2 * MostLanes <= WholeBuffersTogether);

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    return std::max(std::thread::hardware_concurrency(), 1u);
}

// As many lanes as the files the process may open allow: each lane holds its archive, its folders
// and the files being written, and the walk and the program keep some of their own.
unsigned LanesForOpenFiles() {
    const std::uint64_t limit = OpenFileLimit();
    if (limit <= ReservedFileHandles + FileHandlesPerLane)
        return 1;
    return static_cast<unsigned>(
        std::min<std::uint64_t>((limit - ReservedFileHandles) / FileHandlesPerLane, MostLanes));
}

} // namespace

unsigned SearchLaneCount() {
    return std::min({UsableProcessors(), MostLanes, LanesForOpenFiles()});
}

// One lane: its folder, extractor and test, and the thread that runs them. It answers its
// extractors' questions for the job in hand.
class TSearchLanes::TLane : public TArchiveAdmission {
public:
    TLane(TSearchLanes& lanes, std::unique_ptr<TScratchFolder> folder)
        : FLanes(lanes), FFolder(std::move(folder)), FTest([this] { return FLanes.Dropped(*FCurrent); }),
          FListing([this] { return FLanes.Dropped(*FCurrent); },
                   [this](TMemberMatches&& member) { FListed.push_back(std::move(member)); }),
          FSearcher(
              *FFolder, lanes.FListMatches ? static_cast<TExtractionTest&>(FListing) : FTest,
              [this] { return FLanes.Dropped(*FCurrent); },
              [this](int code, const std::string& message, const std::string& inside) {
                  std::lock_guard lock(FLanes.FLock);
                  // What a job does once it is dropped does not count.
                  if (!FLanes.Dropped(*FCurrent))
                      FCurrent->FNotices.push_back({code, message, FCurrent->FPath + inside});
              }) {
        TZipMaster::TSharing sharing = lanes.FSharing;
        sharing.Admission = this;
        FSearcher.SetSharing(sharing);
    }

    void Search(TJob& job) {
        FCurrent = &job;
        if (FLanes.Dropped(job))
            return;
        FListed.clear();
        try {
            job.FOutcome = FSearcher.Search(job.FPath, *job.FSettings);
            if (FLanes.FListMatches)
                TakeListing(job);
            else if (job.FOutcome == TLevelOutcome::Hit)
                job.FHit = FTest.LastHit();
        } catch (...) {
            job.FOutcome = TLevelOutcome::Dropped;
            job.FError = std::current_exception();
        }
    }

    bool ReadAlone() override { return FLanes.ReadAlone(*FCurrent); }
    bool TakeMemory(std::uint64_t bytes) override { return FLanes.TakeMemory(*FCurrent, bytes); }
    void GiveMemoryBack(std::uint64_t bytes) override { FLanes.GiveMemoryBack(*FCurrent, bytes); }
    bool GrowthIsOwn() override { return FLanes.GrowthIsOwn(*FCurrent); }
    TRoomToWrite RoomAlone() override { return FLanes.RoomAlone(*FCurrent); }
    bool TakeRoom(std::uint64_t bytes) override { return FLanes.TakeRoom(*FCurrent, bytes); }
    void GiveRoomBack(std::uint64_t bytes) override { FLanes.GiveRoomBack(*FCurrent, bytes); }

private:
    // A listing never ends an archive as a hit: an archive is one when a member was listed.
    void TakeListing(TJob& job) {
        if (job.FOutcome != TLevelOutcome::NoHit || FListed.empty())
            return;
        job.FOutcome = TLevelOutcome::Hit;
        const TMemberMatches& first = FListed.front();
        job.FHit.Member = first.Member;
        if (!first.Lines.empty()) {
            const TLineExcerpt& line = first.Lines.front().Excerpt;
            job.FHit.Line = line.Line;
            job.FHit.CutBefore = line.CutBefore;
            job.FHit.CutAfter = line.CutAfter;
        }
        job.FHit.Matches = std::move(FListed);
        FListed.clear();
    }

    TSearchLanes& FLanes;
    std::unique_ptr<TScratchFolder> FFolder;
    // Set on the lane's thread before its job begins; the inflating threads read it meanwhile.
    TJob* FCurrent = nullptr;
    TFirstHitTest FTest;
    TMatchListTest FListing;             // instead of FTest in a run that lists matches
    std::vector<TMemberMatches> FListed; // by FListing, for the job in hand
    TArchiveSearcher FSearcher;
};

TSearchLanes::TSearchLanes(TScratchFolder& scratch, unsigned maxLanes, bool listMatches)
    : FScratch(scratch), FMaxLanes(std::max(maxLanes, 1u)), FListMatches(listMatches), FProcessors(UsableProcessors()),
      FPool(FProcessors - 1, InflateBytesTogether, [this] { return FSpareProcessors.load(std::memory_order_relaxed); }),
      FLedger({.MemoryTogether = ArchiveMemoryTogether, .Processors = FProcessors}),
      FFirstFolder(scratch.CreateInside("1")) {
    if (!FFirstFolder)
        throw EScratchFolder("Cannot Create Directory {" + scratch.Path() + "/1}");
    FSpareProcessors = FLedger.SpareProcessors();
    FSharing.Pool = &FPool;
    // A member held whole may be held twice, packed and unpacked.
    FSharing.MemberBufferLimit = std::clamp<std::uint64_t>(WholeBuffersTogether / (2 * FMaxLanes),
                                                           LeastWholeBufferLimit, TZipMaster::DefaultWholeBufferLimit);
}

TSearchLanes::~TSearchLanes() {
    Stop();
    {
        std::lock_guard lock(FLock);
        FEnding = true;
    }
    FJobQueued.notify_all();
    for (std::thread& lane : FLanes)
        lane.join();
}

// The run's thread hands over every archive, several at once under one lock when it can: what
// needs no lock is done before the lock is taken.
std::vector<TSearchLanes::TJobRef> TSearchLanes::Submit(std::vector<std::string> paths,
                                                        const TSharedSettings& settings) {
    std::vector<TJobRef> jobs;
    jobs.reserve(paths.size());
    for (std::string& path : paths)
        jobs.emplace_back(new TJob(std::move(path), settings));
    std::unique_lock lock(FLock);
    for (const TJobRef& job : jobs) {
        job->FId = FLedger.Submit();
        FJobs.Add(job->FId.Serial, job);
    }
    // The jobs that no idle lane takes start a lane each while there may be more.
    for (std::size_t waiting = jobs.size(); waiting > FIdle && FLanes.size() < FMaxLanes; --waiting) {
        ++FStarting;
        LanesChanged();
        FLanes.emplace_back([this, number = FLanes.size() + 1, folder = std::move(FFirstFolder)]() mutable {
            Lane(number, std::move(folder));
        });
    }
    const TWakes wakes = Publish();
    // The lane woken takes the lock at once.
    lock.unlock();
    Wake(wakes);
    return jobs;
}

TSearchLanes::TJobRef TSearchLanes::Redo(const TJobRef& job, TSharedSettings settings) {
    TJobRef again(new TJob(job->FPath, std::move(settings)));
    std::unique_lock lock(FLock);
    again->FId = FLedger.Redo(job->FId);
    FJobs.Add(again->FId.Serial, again);
    const TWakes wakes = Publish();
    lock.unlock();
    Wake(wakes);
    return again;
}

void TSearchLanes::Stop() {
    std::lock_guard lock(FLock);
    FLedger.Stop();
    Wake(Publish());
}

TSearchLanes::TWakes TSearchLanes::Publish() {
    const TAdmissionLedger::TNews& news = FLedger.News();
    // Most asks decide nothing for others.
    if (news.Empty())
        return {};
    for (const TAdmissionLedger::TJobId id : news.Dropped)
        (*FJobs.Find(id.Serial))->FDropped = true;
    for (const TAdmissionLedger::TJobId id : news.Done) {
        (*FJobs.Find(id.Serial))->FDone = true;
        FJobs.Remove(id.Serial);
    }
    // The run's thread waits for one job at a time: the others done do not concern it yet.
    const bool jobsDone = std::any_of(news.Done.begin(), news.Done.end(),
                                      [this](TAdmissionLedger::TJobId id) { return id.Serial == FAwaited; });
    const bool answered = news.Answered;
    FLedger.ForgetNews();
    // Stored only when it changes: every extractor reads it, before every member it hands over.
    if (const unsigned spare = FLedger.SpareProcessors(); spare != FSpareProcessors.load(std::memory_order_relaxed))
        FSpareProcessors.store(spare, std::memory_order_relaxed);
    // Idle lanes are woken one at a time: the lane woken wakes the next once it has taken its job,
    // while there are more. A wake-up costs its waker more than handing over a small archive, and
    // the run's thread, which hands them all over, would otherwise pay for one an archive.
    // Only a lane that waits needs waking: an idle one that does not yet looks for a job before it
    // waits.
    const bool wakeLane = FWaiting > 0 && FWoken == 0 && FLedger.JobsToTake() > 0;
    FWoken += wakeLane ? 1 : 0;
    return {.JobsDone = jobsDone, .Answered = answered, .WakeLane = wakeLane};
}

void TSearchLanes::Wake(const TWakes& wakes) {
    if (wakes.JobsDone)
        FJobDone.notify_all();
    if (wakes.Answered)
        FAdmission.notify_all();
    if (wakes.WakeLane)
        FJobQueued.notify_one();
}

// One lane's thread, from the making of its folder to its removal: making and removing a folder
// may wait on the disk, which the lanes do side by side. Without a folder, the lanes there are
// take the jobs, and the run is told.
void TSearchLanes::Lane(std::size_t number, std::unique_ptr<TScratchFolder> folder) {
    const std::string name = std::to_string(number);
    // Named for top -H, perf and a debugger (at most 15 bytes).
    pthread_setname_np(pthread_self(), ("lane " + name).c_str());
    int error = 0;
    if (!folder) {
        folder = FScratch.CreateInside(name);
        error = errno;
    }
    {
        std::lock_guard lock(FLock);
        --FStarting;
        if (!folder) {
            const int code = EInOutError::CodeFromErrno(error, TPathKind::Folder);
            FLaneNotices.push_back(
                {code,
                 "Cannot Create Directory (" + EInOutError::MessageFor(code) + "), fewer archives are searched at once",
                 JoinPath(FScratch.Path(), name), true});
        }
        LanesChanged();
        FJobDone.notify_all();
    }
    if (!folder)
        return;
    TLane lane(*this, std::move(folder));
    Work(lane);
}

// A lane ends its job and takes the next under one lock; what the ledger decided for others is
// told once, outside the lock, which the threads woken would otherwise wait for at once.
void TSearchLanes::Work(TLane& lane) {
    std::unique_lock lock(FLock);
    for (;;) {
        std::optional<TAdmissionLedger::TJobId> taken;
        ++FIdle;
        while (!FEnding && !(taken = FLedger.TakeJob())) {
            // The end of the job before is told before the lane sleeps.
            if (const TWakes wakes = Publish(); wakes.Any()) {
                lock.unlock();
                Wake(wakes);
                lock.lock();
                continue;
            }
            ++FWaiting;
            FJobQueued.wait(lock);
            --FWaiting;
            // Woken, or by chance: either way the lane on its way lets another be woken.
            FWoken -= FWoken > 0 ? 1 : 0;
        }
        --FIdle;
        if (!taken)
            return;
        // Kept alive by FJobs until the ledger is done with it, after the lane is.
        TJob* const job = FJobs.Find(taken->Serial)->get();
        const TWakes wakes = Publish();
        const bool lookAtRoom = std::chrono::steady_clock::now() - FRoomLookedAt >= RoomLookInterval;
        lock.unlock();
        Wake(wakes);
        if (lookAtRoom)
            LookAtRoom();
        lane.Search(*job);
        lock.lock();
        FLedger.End(job->FId);
        // A job put back is searched afresh once it is the oldest: what it did the first time does
        // not count. The run's thread reads its outcome only once it is done.
        if (FLedger.SearchedAgain(job->FId)) {
            job->FDropped = false;
            job->FOutcome = TLevelOutcome::Dropped;
            job->FHit = {};
            job->FError = nullptr;
            job->FNotices.clear();
        }
    }
}

bool TSearchLanes::Granted(std::unique_lock<std::mutex>& lock, TAdmissionLedger::TDecision decision) {
    Wake(Publish());
    TAdmissionLedger::TAnswer answer = decision.Answer;
    if (answer == TAdmissionLedger::TAnswer::Waits)
        FAdmission.wait(lock,
                        [&] { return (answer = FLedger.Answer(decision.Ticket)) != TAdmissionLedger::TAnswer::Waits; });
    return answer == TAdmissionLedger::TAnswer::Granted;
}

bool TSearchLanes::ReadAlone(TJob& job) {
    std::unique_lock lock(FLock);
    return Granted(lock, FLedger.ReadAlone(job.FId));
}

bool TSearchLanes::TakeMemory(TJob& job, std::uint64_t bytes) {
    // Asked for most archives, by every lane: what is not counted needs no lock.
    if (!FLedger.Counted(bytes))
        return !Dropped(job);
    std::unique_lock lock(FLock);
    return Granted(lock, FLedger.TakeMemory(job.FId, bytes));
}

void TSearchLanes::GiveMemoryBack(TJob& job, std::uint64_t bytes) {
    if (!FLedger.Counted(bytes))
        return;
    std::lock_guard lock(FLock);
    FLedger.GiveMemoryBack(job.FId, bytes);
    Wake(Publish());
}

bool TSearchLanes::GrowthIsOwn(TJob& job) {
    std::unique_lock lock(FLock);
    return Granted(lock, FLedger.Outgrew(job.FId));
}

bool TSearchLanes::TakeRoom(TJob& job, std::uint64_t bytes) {
    std::unique_lock lock(FLock);
    return Granted(lock, FLedger.TakeRoom(job.FId, bytes));
}

void TSearchLanes::GiveRoomBack(TJob& job, std::uint64_t bytes) {
    std::lock_guard lock(FLock);
    FLedger.GiveRoomBack(job.FId, bytes);
    Wake(Publish());
}

// Asks the file system how much room it has; the ledger counts what the jobs hold as free.
void TSearchLanes::LookAtRoom() {
    const TRoomToWrite room = FScratch.RoomToWrite();
    std::lock_guard lock(FLock);
    FLedger.RoomLookedAt(room);
    FRoomLookedAt = std::chrono::steady_clock::now();
    Wake(Publish());
}

TRoomToWrite TSearchLanes::RoomAlone(const TJob& job) const {
    std::lock_guard lock(FLock);
    return FLedger.RoomAlone(job.FId);
}

bool TSearchLanes::WaitFor(const TJob& job, std::chrono::milliseconds timeout, std::size_t& noticesSeen,
                           std::vector<TSearchNotice>& notices) {
    // Asked for every archive, mostly once it is done: the lanes want the lock meanwhile.
    if (job.FDone.load(std::memory_order_acquire) && FLanesSettled.load(std::memory_order_acquire)) {
        TakeNotices(job, noticesSeen, notices);
        return true;
    }
    std::unique_lock lock(FLock);
    const auto done = [&] { return job.FDone && FStarting == 0; };
    // Looked at first: a wait with no time left still costs a system call.
    bool isDone = done();
    if (!isDone && timeout.count() > 0) {
        FAwaited = job.FId.Serial;
        isDone = FJobDone.wait_for(lock, timeout, done);
        FAwaited = NoJobAwaited;
    }
    // A job put back gives its notices again when it is searched again.
    if (!FLedger.SearchedAgain(job.FId))
        TakeNotices(job, noticesSeen, notices);
    if (!FLaneNotices.empty()) {
        notices.insert(notices.end(), FLaneNotices.begin(), FLaneNotices.end());
        FLaneNotices.clear();
        LanesChanged();
    }
    return isDone;
}

void TSearchLanes::TakeNotices(const TJob& job, std::size_t& noticesSeen, std::vector<TSearchNotice>& notices) {
    if (noticesSeen >= job.FNotices.size())
        return;
    notices.insert(notices.end(), job.FNotices.begin() + static_cast<std::ptrdiff_t>(noticesSeen), job.FNotices.end());
    noticesSeen = job.FNotices.size();
}

TLevelOutcome TSearchLanes::Outcome(const TJob& job) const {
    if (job.FError)
        std::rethrow_exception(job.FError);
    return job.FOutcome;
}
