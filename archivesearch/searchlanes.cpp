#include "searchlanes.h"

#include "firsthittest.h"
#include "scratchfolder.h"
#include "zipbudget.h"

#include <algorithm>
#include <limits>
#include <sched.h>
#include <thread>
#include <utility>

namespace {

constexpr unsigned MostLanes = 16;
// The most that the lanes' whole members and archive images may hold together, and what one lane
// may hold of it at least.
constexpr std::uint64_t WholeBuffersTogether = 64u << 20;
constexpr std::uint64_t LeastWholeBufferLimit = 4u << 20;
// What the members handed to the inflating threads may hold together.
constexpr std::size_t InflateBytesTogether = 48u << 20;
// The memory an archive's directory may take, ours and the lists made from it, against the size of
// its file; an archive no larger than SmallArchive takes too little to count.
constexpr std::uint64_t DirectoryMemoryPerFileByte = 3;
constexpr std::uint64_t SmallArchive = 1u << 20;
// What the directories of the archives read at once may take together.
constexpr std::uint64_t DirectoryMemoryTogether = 256u << 20;

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    return std::max(std::thread::hardware_concurrency(), 1u);
}

std::uint64_t DirectoryMemory(std::uint64_t fileSize) {
    if (fileSize <= SmallArchive)
        return 0;
    return fileSize > std::numeric_limits<std::uint64_t>::max() / DirectoryMemoryPerFileByte
               ? std::numeric_limits<std::uint64_t>::max()
               : fileSize * DirectoryMemoryPerFileByte;
}

} // namespace

unsigned SearchLaneCount(std::uint64_t roomToWrite) {
    const std::uint64_t roomFor = roomToWrite / DefaultWriteCeiling;
    return static_cast<unsigned>(
        std::clamp<std::uint64_t>(std::min<std::uint64_t>(UsableProcessors(), roomFor), 1, MostLanes));
}

// One lane: its folder, extractor and test, and the thread that runs them.
class TSearchLanes::TLane : public TArchiveAdmission {
public:
    TLane(TSearchLanes& lanes, std::unique_ptr<TScratchFolder> folder)
        : FLanes(lanes), FFolder(std::move(folder)), FTest([this] { return FLanes.Dropped(*FCurrent); }),
          FSearcher(
              *FFolder, FTest, [this] { return FLanes.Dropped(*FCurrent); },
              [this](int code, const std::string& message, const std::string& inside) {
                  std::lock_guard lock(FLanes.FLock);
                  FCurrent->FNotices.push_back({code, message, FCurrent->FPath + inside});
              }) {
        TZipMaster::TSharing sharing = lanes.FSharing;
        sharing.Admission = this;
        FSearcher.SetSharing(sharing, lanes.FWholeBufferLimit);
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

    void ReadAlone() override { FLanes.ReadAlone(*FCurrent); }
    void ReadZip(std::uint64_t fileSize) override { FLanes.TakeMemory(*FCurrent, DirectoryMemory(fileSize)); }

    std::thread Thread; // started once the lane is complete, joined before it goes

private:
    TSearchLanes& FLanes;
    std::unique_ptr<TScratchFolder> FFolder;
    TJob* FCurrent = nullptr; // set on the lane's thread, before anything reads it
    TFirstHitTest FTest;
    TArchiveSearcher FSearcher;
};

TSearchLanes::TSearchLanes(TScratchFolder& scratch, unsigned maxLanes)
    : FScratch(scratch), FMaxLanes(std::max(maxLanes, 1u)), FFirstFolder(scratch.CreateInside("1")),
      FProcessors(UsableProcessors()), FPool(FProcessors - 1, InflateBytesTogether, [this] {
          // While archives wait for a lane, the processors free will take those.
          const std::size_t atWork = FRunning.load(std::memory_order_relaxed);
          if (FQueued.load(std::memory_order_relaxed) > 0 || atWork >= FProcessors)
              return 0u;
          return static_cast<unsigned>(FProcessors - atWork);
      }) {
    if (!FFirstFolder)
        throw EScratchFolder("Cannot Create Directory {" + scratch.Path() + "/1}");
    FSharing.Pool = &FPool;
    FSharing.FreeSpaceShare = FMaxLanes;
    FWholeBufferLimit = std::clamp<std::uint64_t>(WholeBuffersTogether / FMaxLanes, LeastWholeBufferLimit,
                                                  TZipMaster::DefaultWholeBufferLimit);
}

TSearchLanes::~TSearchLanes() {
    Stop();
    {
        std::lock_guard lock(FLock);
        FEnding = true;
    }
    FJobQueued.notify_all();
    for (const std::unique_ptr<TLane>& lane : FLanes)
        lane->Thread.join();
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
    if (FLanes.size() < FMaxLanes) {
        const std::size_t started = FLanes.size();
        lock.unlock();
        std::unique_ptr<TScratchFolder> folder =
            started == 0 ? std::move(FFirstFolder) : FScratch.CreateInside(std::to_string(started + 1));
        if (folder)
            StartLane(std::move(folder)); // else the lanes there are take it
    }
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
    FJobQueued.notify_one();
    return again;
}

void TSearchLanes::StartLane(std::unique_ptr<TScratchFolder> folder) {
    auto lane = std::make_unique<TLane>(*this, std::move(folder));
    TLane& started = *lane;
    std::lock_guard lock(FLock);
    FLanes.push_back(std::move(lane));
    started.Thread = std::thread([this, &started] { Work(started); });
}

void TSearchLanes::Stop() {
    std::lock_guard lock(FLock);
    FStopped = true;
    AdmissionChanged();
}

// Wakes the lanes waiting to read; call with the lock held.
void TSearchLanes::AdmissionChanged() {
    if (FWaiting > 0)
        FAdmission.notify_all();
}

void TSearchLanes::Work(TLane& lane) {
    std::unique_lock lock(FLock);
    for (;;) {
        ++FIdle;
        // While an archive is read alone, or waits to be, no other is begun.
        FJobQueued.wait(lock, [this] { return FEnding || (!FQueue.empty() && !FAloneHolder && FAloneWanted.empty()); });
        --FIdle;
        if (FEnding)
            return;
        TJobRef job = std::move(FQueue.front());
        FQueue.pop_front();
        FQueued = FQueue.size();
        ++FRunning;
        lock.unlock();
        lane.Search(*job);
        lock.lock();
        --FRunning;
        FMemoryHeld -= job->FMemoryHeld;
        const bool wasAlone = Alone(*job);
        if (wasAlone)
            FAloneHolder = nullptr;
        FUnfinished.erase(FUnfinished.find(job->FSeq));
        job->FDone = true;
        AdmissionChanged();
        FJobDone.notify_all();
        if (wasAlone)
            FJobQueued.notify_all();
    }
}

// Returns once no other lane searches, or is ready to, and no older job waits to be alone; for
// the rest of the job.
void TSearchLanes::ReadAlone(TJob& job) {
    std::unique_lock lock(FLock);
    if (Alone(job))
        return;
    --FRunning;
    ++FWaiting;
    const auto wanted = FAloneWanted.emplace(job.FSeq, &job).first;
    AdmissionChanged();
    FAdmission.wait(lock,
                    [&] { return Dropped(job) || (!FAloneHolder && FRunning == 0 && FAloneWanted.begin() == wanted); });
    FAloneWanted.erase(wanted);
    if (!Dropped(job))
        FAloneHolder = &job;
    --FWaiting;
    ++FRunning;
    AdmissionChanged();
    FJobQueued.notify_all(); // the lanes waiting for FAloneWanted to empty
}

// Returns once `bytes` more fit beside what the other jobs hold, or at once for the oldest job
// not done or for one read alone; held for the rest of the job.
void TSearchLanes::TakeMemory(TJob& job, std::uint64_t bytes) {
    if (bytes == 0)
        return;
    std::unique_lock lock(FLock);
    auto mayTake = [&] {
        if (Dropped(job) || Alone(job))
            return true;
        // An archive waiting to be read alone goes first, so that the lanes come to rest for it.
        if (FAloneHolder || !FAloneWanted.empty())
            return false;
        return bytes <= DirectoryMemoryTogether - std::min(FMemoryHeld, DirectoryMemoryTogether) ||
               job.FSeq == *FUnfinished.begin();
    };
    if (!mayTake()) {
        --FRunning;
        ++FWaiting;
        AdmissionChanged();
        FAdmission.wait(lock, mayTake);
        --FWaiting;
        ++FRunning;
    }
    FMemoryHeld += bytes;
    job.FMemoryHeld += bytes;
}

bool TSearchLanes::WaitFor(const TJob& job, std::chrono::milliseconds timeout, std::size_t& noticesSeen,
                           std::vector<TSearchNotice>& notices) {
    std::unique_lock lock(FLock);
    // Looked at first: a wait with no time left still costs a system call.
    const bool done =
        job.FDone || (timeout.count() > 0 && FJobDone.wait_for(lock, timeout, [&job] { return job.FDone; }));
    notices.insert(notices.end(), job.FNotices.begin() + static_cast<std::ptrdiff_t>(noticesSeen), job.FNotices.end());
    noticesSeen = job.FNotices.size();
    return done;
}

TLevelOutcome TSearchLanes::Outcome(const TJob& job) const {
    if (job.FError)
        std::rethrow_exception(job.FError);
    return job.FOutcome;
}
