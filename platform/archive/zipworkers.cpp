#include "zipworkers.h"

TZipWorkers::TZipWorkers(unsigned threads, std::size_t byteBudget) : FByteBudget(byteBudget) {
    FThreads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        FThreads.emplace_back([this] { Work(); });
}

TZipWorkers::~TZipWorkers() {
    Wait();
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FJobReady.notify_all();
    for (std::thread& thread : FThreads)
        thread.join();
}

void TZipWorkers::SubmitTask(std::unique_ptr<TTask> task, std::size_t bytes) {
    {
        std::unique_lock lock(FLock);
        // Over the budget the caller does the job itself, which also paces its handing over.
        bool roomLeft = FBytesHeld == 0 || FBytesHeld + bytes <= FByteBudget;
        if (!FThreads.empty() && roomLeft) {
            FBytesHeld += bytes;
            ++FUnfinished;
            FQueue.push_back({std::move(task), bytes});
            if (FIdle == 0)
                return; // a busy worker takes the job when it is done with its own
            lock.unlock();
            FJobReady.notify_one();
            return;
        }
    }
    task->Run();
}

void TZipWorkers::Wait(const std::function<void()>& whileWaiting) {
    std::unique_lock lock(FLock);
    // Rather than sleep, the caller takes on the jobs that no worker has begun.
    while (!FQueue.empty()) {
        TJob job = TakeJob();
        lock.unlock();
        Run(job);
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

TZipWorkers::TJob TZipWorkers::TakeJob() {
    TJob job = std::move(FQueue.front());
    FQueue.pop_front();
    return job;
}

void TZipWorkers::Run(TJob& job) {
    job.Task->Run();
    job.Task.reset(); // frees what the job held before the budget is given back
    bool allDone = false;
    {
        std::lock_guard lock(FLock);
        FBytesHeld -= job.Bytes;
        allDone = --FUnfinished == 0;
    }
    if (allDone)
        FAllDone.notify_all();
}

void TZipWorkers::Work() {
    for (;;) {
        TJob job;
        {
            std::unique_lock lock(FLock);
            ++FIdle;
            FJobReady.wait(lock, [&] { return FStopping || !FQueue.empty(); });
            --FIdle;
            if (FQueue.empty())
                return;
            job = TakeJob();
        }
        Run(job);
    }
}
