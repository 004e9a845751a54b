#include "inflatepool.h"

#include <algorithm>
#include <limits>

TInflatePool::TInflatePool(unsigned threads, std::size_t byteBudget, std::function<unsigned()> spare)
    : FThreads(std::make_unique<TPoolThreads>(threads, byteBudget, std::move(spare))) {}

TInflatePool::~TInflatePool() = default;

TPoolThreads::TPoolThreads(unsigned threads, std::size_t byteBudget, std::function<unsigned()> spare)
    : FByteBudget(byteBudget), FMaxThreads(threads), FSpare(std::move(spare)) {}

TPoolThreads::~TPoolThreads() {
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FJobReady.notify_all();
    for (std::thread& thread : FThreads)
        thread.join();
}

bool TPoolThreads::HandOver(std::unique_ptr<TTask>& task, std::size_t bytes, std::size_t work, TInflateJobs& owner) {
    if (FMaxThreads == 0)
        return false;
    // Asked before the lock: it may take a lock of its own.
    const unsigned spare = FSpare ? FSpare() : std::numeric_limits<unsigned>::max();
    std::unique_lock lock(FLock);
    const bool roomLeft = FBytesHeld == 0 || FBytesHeld + bytes <= FByteBudget;
    if (!roomLeft || FTaken >= spare)
        return false;
    FBytesHeld += bytes;
    ++FTaken;
    ++owner.FUnfinished;
    FQueue.push_back({std::move(task), bytes, work, &owner});
    FQueuedWork += work;
    // Small jobs wait until they are worth a wake-up, or until the pool takes no more.
    if (FQueuedWork < TInflateJobs::WakeWork && FTaken < spare)
        return true;
    if (FIdle == 0) {
        if (FThreads.size() < FMaxThreads)
            FThreads.emplace_back([this] { Work(); });
        return true; // a busy thread takes the job when it is done with its own
    }
    lock.unlock();
    FJobReady.notify_one();
    return true;
}

TPoolThreads::TJob TPoolThreads::Dequeue(std::deque<TJob>::iterator queued) {
    TJob job = std::move(*queued);
    FQueue.erase(queued);
    FQueuedWork -= job.Work;
    return job;
}

// The first job of `owner` that no thread has begun.
bool TPoolThreads::TakeQueued(const TInflateJobs& owner, TJob& job) {
    const auto queued =
        std::find_if(FQueue.begin(), FQueue.end(), [&owner](const TJob& each) { return each.Owner == &owner; });
    if (queued == FQueue.end())
        return false;
    job = Dequeue(queued);
    return true;
}

void TPoolThreads::Finish(TJob& job) {
    job.Task->Run();
    job.Task.reset(); // frees what the job held before the budget is given back
    TInflateJobs& owner = *job.Owner;
    bool ownerDone = false;
    {
        std::lock_guard lock(FLock);
        FBytesHeld -= job.Bytes;
        --FTaken;
        ownerDone = --owner.FUnfinished == 0;
        // Notified under the lock: the owner may be gone as soon as it sees its count at 0.
        if (ownerDone)
            owner.FAllDone.notify_all();
    }
}

void TPoolThreads::Work() {
    for (;;) {
        TJob job;
        {
            std::unique_lock lock(FLock);
            ++FIdle;
            FJobReady.wait(lock, [&] { return FStopping || !FQueue.empty(); });
            --FIdle;
            if (FQueue.empty())
                return;
            job = Dequeue(FQueue.begin());
        }
        Finish(job);
    }
}

TInflateJobs::TInflateJobs(unsigned threads, std::size_t byteBudget)
    : FOwnPool(std::make_unique<TPoolThreads>(threads, byteBudget, nullptr)), FPool(*FOwnPool) {}

TInflateJobs::TInflateJobs(TInflatePool& pool) : FPool(*pool.FThreads) {}

TInflateJobs::~TInflateJobs() {
    Wait();
}

void TInflateJobs::Wait(const std::function<void()>& whileWaiting) {
    std::unique_lock lock(FPool.FLock);
    // Rather than sleep, the caller takes on its jobs that no thread has begun.
    TPoolThreads::TJob job;
    while (FPool.TakeQueued(*this, job)) {
        lock.unlock();
        FPool.Finish(job);
        lock.lock();
    }
    while (!FAllDone.wait_for(lock, TickInterval, [&] { return FUnfinished == 0; })) {
        if (!whileWaiting)
            continue;
        lock.unlock();
        whileWaiting();
        lock.lock();
    }
}
