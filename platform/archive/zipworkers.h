#pragma once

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

// A few threads that run jobs handed over by one caller. Jobs handed over may hold up to a byte
// budget of memory; beyond it, and when there are no threads, the caller runs the job itself, so
// memory stays bounded however fast it hands jobs over.
class TZipWorkers {
public:
    TZipWorkers(unsigned threads, std::size_t byteBudget);
    ~TZipWorkers(); // finishes the jobs already handed over, then stops the threads
    TZipWorkers(const TZipWorkers&) = delete;
    TZipWorkers& operator=(const TZipWorkers&) = delete;

    // Hands over a job, any callable taken by move, that holds `bytes` of memory until it has run
    // and is destroyed; what the job owns (a budget reservation, say) goes with it. The job must
    // not throw.
    template <class Job> void Submit(Job job, std::size_t bytes) {
        SubmitTask(std::make_unique<TTaskOf<Job>>(std::move(job)), bytes);
    }
    // Returns once every job handed over so far has ended, running those not yet begun itself.
    // While it waits for jobs that the threads are running, `whileWaiting` (when set) is called
    // every TickInterval.
    void Wait(const std::function<void()>& whileWaiting = {});
    static constexpr std::chrono::milliseconds TickInterval{20};
    // A member smaller than this is better unpacked and written by the caller: handing it to a
    // thread and waiting for it costs more.
    static constexpr std::uint64_t SmallestJob = (4u << 10) + 1;

private:
    struct TTask {
        virtual ~TTask() = default;
        virtual void Run() noexcept = 0;
    };
    template <class Job> struct TTaskOf final : TTask {
        explicit TTaskOf(Job job) : FJob(std::move(job)) {}
        void Run() noexcept override { FJob(); }
        Job FJob;
    };
    struct TJob {
        std::unique_ptr<TTask> Task;
        std::size_t Bytes = 0;
    };
    void SubmitTask(std::unique_ptr<TTask> task, std::size_t bytes);
    TJob TakeJob(); // with FLock held and a job queued
    void Run(TJob& job);
    void Work();

    std::mutex FLock;
    std::condition_variable FJobReady; // workers wait for a job or the stop
    std::condition_variable FAllDone;  // the caller waits for every job to end
    std::deque<TJob> FQueue;
    std::size_t FBytesHeld = 0;
    std::size_t FUnfinished = 0;
    std::size_t FIdle = 0; // workers waiting for a job: only they need waking
    std::size_t FByteBudget;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};
