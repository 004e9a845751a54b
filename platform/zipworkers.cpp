#include "zipworkers.h"

TZipWorkers::TZipWorkers(unsigned threads, std::size_t byteBudget) : FByteBudget(byteBudget) {
    FThreads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        FThreads.emplace_back([this] { Work(); });
}

TZipWorkers::~TZipWorkers() {
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FJobReady.notify_all();
    for (std::thread& thread : FThreads)
        thread.join();
}

void TZipWorkers::Submit(std::function<void()> job, std::size_t bytes) {
    if (FThreads.empty()) {
        job();
        return;
    }
    {
        std::unique_lock lock(FLock);
        // One job alone may exceed the budget; it then waits until nothing else is held.
        FRoomOrDone.wait(lock, [&] { return FBytesHeld == 0 || FBytesHeld + bytes <= FByteBudget; });
        FBytesHeld += bytes;
        ++FUnfinished;
        FQueue.push_back({std::move(job), bytes});
        if (FIdle == 0)
            return; // a busy worker takes the job when it is done with its own
    }
    FJobReady.notify_one();
}

void TZipWorkers::Wait() {
    std::unique_lock lock(FLock);
    FRoomOrDone.wait(lock, [&] { return FUnfinished == 0; });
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
            job = std::move(FQueue.front());
            FQueue.pop_front();
        }
        job.Run();
        job.Run = nullptr; // frees what the job held before the budget is given back
        {
            std::lock_guard lock(FLock);
            FBytesHeld -= job.Bytes;
            --FUnfinished;
        }
        FRoomOrDone.notify_all();
    }
}
