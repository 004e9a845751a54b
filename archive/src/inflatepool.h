#pragma once

#include "extractorsharing.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class TInflateJobs;

// Threads that unpack members for one extraction or for several at once, each extraction handing
// its jobs over through a TInflateJobs of its own. Jobs handed over may hold up to a byte budget of
// memory together; a job is handed over only while there is room in it and, when `spare` is set,
// while the pool works on fewer jobs than `spare` says processors are free. Otherwise the
// extraction runs the job itself, which also paces it: memory stays bounded however fast it hands
// jobs over, and threads never outnumber the processors that the extractions leave.
class TPoolThreads {
public:
    // Up to `threads`, each started when a job finds no thread idle.
    TPoolThreads(unsigned threads, std::size_t byteBudget, std::function<unsigned()> spare);
    ~TPoolThreads(); // its TInflateJobs must be gone
    TPoolThreads(const TPoolThreads&) = delete;
    TPoolThreads& operator=(const TPoolThreads&) = delete;

private:
    friend class TInflateJobs;
    struct TTask {
        virtual ~TTask() = default;
        virtual void Run() noexcept = 0;
    };
    struct TJob {
        std::unique_ptr<TTask> Task;
        std::size_t Bytes = 0;
        std::size_t Work = 0;
        TInflateJobs* Owner = nullptr;
    };
    bool HandOver(std::unique_ptr<TTask>& task, std::size_t bytes, std::size_t work, TInflateJobs& owner);
    TJob Dequeue(std::deque<TJob>::iterator queued);       // with FLock held
    bool TakeQueued(const TInflateJobs& owner, TJob& job); // with FLock held
    void Finish(TJob& job);
    void Work();

    std::size_t FByteBudget;
    unsigned FMaxThreads;
    std::function<unsigned()> FSpare;
    std::mutex FLock;
    std::condition_variable FJobReady; // threads wait for a job or the stop
    std::deque<TJob> FQueue;
    std::size_t FQueuedWork = 0; // of the jobs no thread has begun
    std::size_t FBytesHeld = 0;
    unsigned FTaken = 0; // jobs queued or running
    unsigned FIdle = 0;  // threads waiting for a job
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};

// The jobs of one extraction, handed over to a pool: its own, or one that several extractions
// share. Used by one thread.
class TInflateJobs {
public:
    // A pool of its own, with at most `threads`; with none, every job is run by the caller.
    TInflateJobs(unsigned threads, std::size_t byteBudget);
    // A share of `pool`, which must outlive this.
    explicit TInflateJobs(TInflatePool& pool);
    ~TInflateJobs(); // finishes the jobs already handed over
    TInflateJobs(const TInflateJobs&) = delete;
    TInflateJobs& operator=(const TInflateJobs&) = delete;

    // Hands over a job, any callable taken by move, that holds `bytes` of memory until it has run
    // and is destroyed; what the job owns (a budget reservation, say) goes with it. The job must
    // not throw. Runs it here when the pool takes no more. `work` is how many bytes it unpacks:
    // jobs that together do less than WakeWork wait for a thread that is awake, or for Wait,
    // rather than wake one, as waking a thread costs more than a small job.
    template <class Job> void Submit(Job job, std::size_t bytes, std::size_t work = WakeWork) {
        std::unique_ptr<TPoolThreads::TTask> task = std::make_unique<TTaskOf<Job>>(std::move(job));
        if (!FPool.HandOver(task, bytes, work, *this))
            task->Run();
    }
    // Returns once every job handed over so far has ended, running those not yet begun itself.
    // While it waits for jobs that the threads are running, `whileWaiting` (when set) is called
    // every TickInterval.
    void Wait(const std::function<void()>& whileWaiting = {});
    static constexpr std::chrono::milliseconds TickInterval{20};
    // A member smaller than this is better unpacked and written by the caller: handing it to a
    // thread and waiting for it costs more.
    static constexpr std::uint64_t SmallestJob = (4u << 10) + 1;
    static constexpr std::size_t WakeWork = 128u << 10;

private:
    friend class TPoolThreads;
    template <class Job> struct TTaskOf final : TPoolThreads::TTask {
        explicit TTaskOf(Job job) : FJob(std::move(job)) {}
        void Run() noexcept override { FJob(); }
        Job FJob;
    };

    std::unique_ptr<TPoolThreads> FOwnPool;
    TPoolThreads& FPool;
    std::size_t FUnfinished = 0;      // under the pool's lock
    std::condition_variable FAllDone; // the owner waits for its jobs to end
};
