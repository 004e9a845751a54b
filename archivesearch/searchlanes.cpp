#include "searchlanes.h"

#include "firsthittest.h"
#include "openfilelimit.h"
#include "scratchfolder.h"

#include <algorithm>
#include <limits>
#include <malloc.h>
#include <mutex>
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
// The most that the members the lanes unpack whole may hold together, and what one lane may hold
// of it at least.
constexpr std::uint64_t WholeBuffersTogether = 64u << 20;
constexpr std::uint64_t LeastWholeBufferLimit = 4u << 20;
// What the members handed to the inflating threads may hold together.
constexpr std::size_t InflateBytesTogether = 48u << 20;
// What the archives read at once may hold together of the memory they tell of, their files read
// whole and their directories; what one asks for at a time below SmallMemory is not counted.
constexpr std::uint64_t MemoryTogether = 256u << 20;
constexpr std::uint64_t SmallMemory = 1u << 20;

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    return std::max(std::thread::hardware_concurrency(), 1u);
}

// Archive images and whole members of a few MiB are taken and freed all the time, on many threads
// at once. Above glibc's moving mmap threshold each is a mapping of its own, and unmapping one
// interrupts every processor that runs a lane, to flush its TLB. Below a fixed 32 MiB, glibc's own
// ceiling for that threshold, they are reused from the lanes' arenas instead, and each arena keeps
// up to 8 MiB free rather than giving back, and faulting in again, every buffer freed at its top.
void KeepBuffersInArenas() {
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 8 << 20);
    });
#endif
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
          FSearcher(
              *FFolder, FTest, [this] { return FLanes.Dropped(*FCurrent); },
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
        try {
            job.FOutcome = FSearcher.Search(job.FPath, job.FSettings);
            if (job.FOutcome == TLevelOutcome::Hit)
                job.FHit = FTest.LastHit();
        } catch (...) {
            job.FOutcome = TLevelOutcome::Dropped;
            job.FError = std::current_exception();
        }
    }

    bool ReadAlone() override { return FLanes.ReadAlone(*FCurrent); }
    bool TakeMemory(std::uint64_t bytes) override { return FLanes.TakeMemory(*FCurrent, bytes); }
    TRoomToWrite RoomAlone() override { return FLanes.RoomAlone(*FCurrent); }
    bool TakeRoom(std::uint64_t bytes) override { return FLanes.TakeRoom(*FCurrent, bytes); }
    void GiveRoomBack(std::uint64_t bytes) override { FLanes.GiveRoomBack(*FCurrent, bytes); }

private:
    TSearchLanes& FLanes;
    std::unique_ptr<TScratchFolder> FFolder;
    // Set on the lane's thread before its job begins; the inflating threads read it meanwhile.
    TJob* FCurrent = nullptr;
    TFirstHitTest FTest;
    TArchiveSearcher FSearcher;
};

TSearchLanes::TSearchLanes(TScratchFolder& scratch, unsigned maxLanes)
    : FScratch(scratch), FMaxLanes(std::max(maxLanes, 1u)), FFirstFolder(scratch.CreateInside("1")),
      FProcessors(UsableProcessors()), FPool(FProcessors - 1, InflateBytesTogether, [this] {
          // While archives wait for a lane, the processors free will take those.
          const std::size_t atWork = FAtWork.load(std::memory_order_relaxed);
          if (FQueued.load(std::memory_order_relaxed) > 0 || atWork >= FProcessors)
              return 0u;
          return static_cast<unsigned>(FProcessors - atWork);
      }) {
    if (!FFirstFolder)
        throw EScratchFolder("Cannot Create Directory {" + scratch.Path() + "/1}");
    KeepBuffersInArenas();
    FSharing.Pool = &FPool;
    FSharing.MemberBufferLimit = std::clamp<std::uint64_t>(WholeBuffersTogether / FMaxLanes, LeastWholeBufferLimit,
                                                           TZipMaster::DefaultWholeBufferLimit);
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

TSearchLanes::TJobRef TSearchLanes::Submit(std::string path, TSearchSettings settings) {
    std::unique_lock lock(FLock);
    TJobRef job(new TJob(FNextSeq++, std::move(path), std::move(settings)));
    FUnfinished.insert(job->FSeq);
    FQueue.push_back(job);
    FQueued = FQueue.size();
    if (FIdle > 0) {
        lock.unlock();
        FJobQueued.notify_one();
        return job;
    }
    // Every lane is busy: one more is started while there may be more.
    if (FLanes.size() < FMaxLanes)
        FLanes.emplace_back([this, number = FLanes.size() + 1, folder = std::move(FFirstFolder)]() mutable {
            Lane(number, std::move(folder));
        });
    return job;
}

TSearchLanes::TJobRef TSearchLanes::Redo(const TJobRef& job, TSearchSettings settings) {
    TJobRef again(new TJob(job->FSeq, job->FPath, std::move(settings)));
    {
        std::lock_guard lock(FLock);
        job->FCancelled = true;
        FUnfinished.insert(again->FSeq);
        FQueue.push_front(again);
        FQueued = FQueue.size();
        AdmissionChanged();
    }
    FJobQueued.notify_all();
    return again;
}

// One lane's thread, from the making of its folder to its removal: making and removing a folder
// may wait on the disk, which the lanes do side by side. Without a folder, the lanes there are
// take the jobs.
void TSearchLanes::Lane(std::size_t number, std::unique_ptr<TScratchFolder> folder) {
    if (!folder)
        folder = FScratch.CreateInside(std::to_string(number));
    if (!folder)
        return;
    TLane lane(*this, std::move(folder));
    Work(lane);
}

void TSearchLanes::Stop() {
    std::lock_guard lock(FLock);
    FStopped = true;
    AdmissionChanged();
}

// Wakes the lanes waiting for what they ask for; call with the lock held.
void TSearchLanes::AdmissionChanged() {
    if (FWaiting > 0)
        FAdmission.notify_all();
}

// The job a lane takes next, null when none may be taken now: one put back, once it is the oldest,
// before those never begun. With the lock held.
TSearchLanes::TJobRef TSearchLanes::NextJob() {
    if (FEnding || FAloneHolder || !FAloneWanted.empty())
        return nullptr;
    if (!FPutBackJobs.empty() && FPutBackJobs.begin()->first == *FUnfinished.begin()) {
        TJobRef job = std::move(FPutBackJobs.begin()->second);
        FPutBackJobs.erase(FPutBackJobs.begin());
        // What it did the first time does not count.
        job->FPutBack = false;
        job->FOutcome = TLevelOutcome::Dropped;
        job->FHit = {};
        job->FError = nullptr;
        job->FNotices.clear();
        return job;
    }
    if (FQueue.empty())
        return nullptr;
    TJobRef job = std::move(FQueue.front());
    FQueue.pop_front();
    FQueued = FQueue.size();
    return job;
}

void TSearchLanes::Work(TLane& lane) {
    std::unique_lock lock(FLock);
    for (;;) {
        TJobRef job;
        ++FIdle;
        FJobQueued.wait(lock, [&] { return FEnding || (job = NextJob()) != nullptr; });
        --FIdle;
        if (!job)
            return;
        ++FAtWork;
        job->FAdmitted = false;
        const bool lookAtRoom = std::chrono::steady_clock::now() - FRoomLookedAt >= RoomLookInterval;
        lock.unlock();
        if (lookAtRoom)
            LookAtRoom();
        lane.Search(*job);
        lock.lock();
        --FAtWork;
        if (job->FAdmitted)
            --FHolding;
        FMemoryHeld -= job->FMemoryHeld;
        job->FMemoryHeld = 0;
        // Its files are gone: the search of an archive ends with the scratch folder emptied.
        FRoomHeld -= job->FRoomHeld.exchange(0);
        const bool wasAlone = Alone(*job);
        if (wasAlone)
            FAloneHolder = nullptr;
        if (job->FPutBack && !FStopped && !job->FCancelled) {
            FPutBackJobs.emplace(job->FSeq, job);
        } else {
            FUnfinished.erase(FUnfinished.find(job->FSeq));
            job->FDone = true;
            FJobDone.notify_all();
        }
        AdmissionChanged();
        // A job put back may be the oldest now.
        if (wasAlone || !FPutBackJobs.empty())
            FJobQueued.notify_all();
    }
}

// The job now holds what it was granted. With the lock held.
void TSearchLanes::Admit(TJob& job) {
    if (!job.FAdmitted) {
        job.FAdmitted = true;
        ++FHolding;
    }
}

// The job cannot have what it asks for beside the others while it holds something: it is dropped
// and searched again once it is the oldest. With the lock held.
bool TSearchLanes::PutBack(TJob& job) {
    job.FPutBack = true;
    return false;
}

template <class Granted> bool TSearchLanes::WaitUntil(std::unique_lock<std::mutex>& lock, TJob& job, Granted granted) {
    --FAtWork;
    ++FWaiting;
    AdmissionChanged();
    FAdmission.wait(lock, [&] { return Dropped(job) || granted(); });
    --FWaiting;
    ++FAtWork;
    return !Dropped(job);
}

// No other job may hold anything meanwhile, nor begin; the oldest that asks goes first.
bool TSearchLanes::ReadAlone(TJob& job) {
    std::unique_lock lock(FLock);
    if (Dropped(job))
        return false;
    if (Alone(job))
        return true;
    const bool holding = job.FAdmitted;
    if (holding && !Oldest(job))
        return PutBack(job);
    const auto wanted = FAloneWanted.emplace(job.FSeq, &job).first;
    const std::size_t own = holding ? 1 : 0;
    const bool granted =
        WaitUntil(lock, job, [&] { return !FAloneHolder && FAloneWanted.begin() == wanted && FHolding == own; });
    FAloneWanted.erase(wanted);
    FJobQueued.notify_all(); // lanes waiting for no archive to want to be alone
    if (!granted) {
        AdmissionChanged();
        return false;
    }
    FAloneHolder = &job;
    Admit(job);
    return true;
}

// From what the archives read at once may hold together; the oldest job takes it whatever the
// others hold, and the others are put back when it does not fit.
bool TSearchLanes::TakeMemory(TJob& job, std::uint64_t bytes) {
    if (bytes < SmallMemory)
        return !Dropped(job);
    std::unique_lock lock(FLock);
    if (Dropped(job))
        return false;
    const auto fits = [&] { return bytes <= MemoryTogether - std::min(FMemoryHeld, MemoryTogether); };
    // An archive that waits to be read alone goes first, so that the lanes come to rest for it.
    const auto noneAlone = [&] { return !FAloneHolder && FAloneWanted.empty(); };
    const auto take = [&] {
        FMemoryHeld += bytes;
        job.FMemoryHeld += bytes;
        Admit(job);
        return true;
    };
    if (Alone(job) || (fits() && noneAlone()))
        return take();
    if (job.FAdmitted)
        return Oldest(job) ? take() : PutBack(job);
    // Holding nothing yet, it waits only for an archive read alone. Memory that does not fit beside
    // the others it takes once it is the oldest, and it is put back meanwhile, so that its lane
    // serves the others: the oldest may be waiting for a lane.
    if (!WaitUntil(lock, job, noneAlone))
        return false;
    return fits() || Oldest(job) ? take() : PutBack(job);
}

// From the room the jobs share; the oldest job waits for the others to give theirs back.
bool TSearchLanes::TakeRoom(TJob& job, std::uint64_t bytes) {
    std::unique_lock lock(FLock);
    if (Dropped(job))
        return false;
    const auto fits = [&] { return bytes <= FRoomTotal - std::min<std::uint64_t>(FRoomHeld, FRoomTotal); };
    if (!Alone(job) && !fits()) {
        if (!Oldest(job))
            return PutBack(job);
        if (!WaitUntil(lock, job, fits))
            return false;
    }
    FRoomHeld += bytes;
    job.FRoomHeld += bytes;
    Admit(job);
    return true;
}

void TSearchLanes::GiveRoomBack(TJob& job, std::uint64_t bytes) {
    std::lock_guard lock(FLock);
    FRoomHeld -= bytes;
    job.FRoomHeld -= bytes;
    AdmissionChanged();
}

// Asks the file system how much room it has; what the jobs hold counts as free.
void TSearchLanes::LookAtRoom() {
    const TRoomToWrite room = FScratch.RoomToWrite();
    std::lock_guard lock(FLock);
    const std::uint64_t held = FRoomHeld;
    FRoomTotal = room.Room > std::numeric_limits<std::uint64_t>::max() - held ? room.Room : room.Room + held;
    FRoomBlock = room.Block;
    FRoomLookedAt = std::chrono::steady_clock::now();
    AdmissionChanged();
}

TRoomToWrite TSearchLanes::RoomAlone(const TJob& job) const {
    std::lock_guard lock(FLock);
    return {FRoomBlock, FRoomTotal - std::min<std::uint64_t>(FRoomTotal, job.FRoomHeld)};
}

bool TSearchLanes::WaitFor(const TJob& job, std::chrono::milliseconds timeout, std::size_t& noticesSeen,
                           std::vector<TSearchNotice>& notices) {
    std::unique_lock lock(FLock);
    // Looked at first: a wait with no time left still costs a system call.
    const bool done =
        job.FDone || (timeout.count() > 0 && FJobDone.wait_for(lock, timeout, [&job] { return job.FDone; }));
    // A job put back gives its notices again when it is searched again.
    if (!job.FPutBack && noticesSeen < job.FNotices.size()) {
        notices.insert(notices.end(), job.FNotices.begin() + static_cast<std::ptrdiff_t>(noticesSeen),
                       job.FNotices.end());
        noticesSeen = job.FNotices.size();
    }
    return done;
}

TLevelOutcome TSearchLanes::Outcome(const TJob& job) const {
    if (job.FError)
        std::rethrow_exception(job.FError);
    return job.FOutcome;
}
