#pragma once

#include <atomic>
#include <chrono>
#include <functional>

// Lets the caller of an extraction stop it: its callback is asked between members and, during
// long work, every TickInterval at most, always on the extracting thread. Once it says stop,
// Stopped() is true for good, on every thread.
class TExtractProgress {
public:
    static constexpr std::chrono::milliseconds TickInterval{20};

    explicit TExtractProgress(std::function<bool()> onProgress) : FOnProgress(std::move(onProgress)) {}

    // Between members: asks the callback every time.
    bool BetweenMembers() { return Ask(); }
    // Inside long work: asks the callback when TickInterval has passed since it was last asked.
    bool During() {
        if (FStopped.load(std::memory_order_relaxed) || !FOnProgress)
            return FStopped.load(std::memory_order_relaxed);
        return std::chrono::steady_clock::now() - FLastAsked >= TickInterval ? Ask() : false;
    }
    bool Stopped() const { return FStopped.load(std::memory_order_relaxed); }

private:
    bool Ask() {
        if (!FStopped.load(std::memory_order_relaxed) && FOnProgress) {
            FLastAsked = std::chrono::steady_clock::now();
            if (FOnProgress())
                FStopped.store(true, std::memory_order_relaxed);
        }
        return FStopped.load(std::memory_order_relaxed);
    }

    std::function<bool()> FOnProgress;
    std::chrono::steady_clock::time_point FLastAsked = std::chrono::steady_clock::now();
    std::atomic<bool> FStopped = false;
};
