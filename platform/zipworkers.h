#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A few threads that run jobs handed over by one caller. The caller is held back while the jobs
// waiting or running hold more than a byte budget, so memory stays bounded however fast it hands
// jobs over. With no threads, Submit runs each job itself.
class TZipWorkers {
public:
    TZipWorkers(unsigned threads, std::size_t byteBudget);
    ~TZipWorkers(); // finishes the jobs already handed over, then stops the threads
    TZipWorkers(const TZipWorkers&) = delete;
    TZipWorkers& operator=(const TZipWorkers&) = delete;

    // Hands over a job that holds `bytes` of memory until it ends. The job must not throw.
    void Submit(std::function<void()> job, std::size_t bytes);
    // Returns once every job handed over so far has ended.
    void Wait();

private:
    struct TJob {
        std::function<void()> Run;
        std::size_t Bytes = 0;
    };
    void Work();

    std::mutex FLock;
    std::condition_variable FJobReady;   // workers wait for a job or the stop
    std::condition_variable FRoomOrDone; // the caller waits for budget or for all jobs to end
    std::deque<TJob> FQueue;
    std::size_t FBytesHeld = 0;
    std::size_t FUnfinished = 0;
    std::size_t FIdle = 0; // workers waiting for a job: only they need waking
    std::size_t FByteBudget;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};
