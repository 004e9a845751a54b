// The inflating threads that several extractions share: each extraction gets its own jobs done,
// and what the threads hold stays within the budget and the processors left spare.
#include "inflatepool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Holds the jobs that reach a pool thread until opened; opening twice is harmless.
class TGate {
public:
    // The flag is set under the lock, so it cannot change between a waiter's check and its sleep,
    // which would lose the wake-up. The lock is released before notifying, so that woken threads
    // do not run straight into it.
    void Open() {
        {
            std::lock_guard lock(FLock);
            FOpen = true;
        }
        FOpened.notify_all();
    }
    // The condition is checked before sleeping and after each wake-up, so a thread that comes
    // after Open passes at once and a spurious wake-up lets nobody through.
    void Pass() {
        std::unique_lock lock(FLock);
        FOpened.wait(lock, [this] { return FOpen; });
    }

private:
    std::mutex FLock;
    std::condition_variable FOpened;
    bool FOpen = false;
};

// Bytes that a job holds for as long as it lives, counted together with every other job's.
class TBytesHeld {
public:
    TBytesHeld(std::atomic<std::size_t>& held, std::atomic<std::size_t>& most, std::size_t bytes)
        : FHeld(&held), FBytes(bytes) {
        // fetch_add returns the sum before the addition, so now is the total this very addition
        // led to, whatever other threads do next.
        const std::size_t now = held.fetch_add(bytes) + bytes;
        std::size_t seen = most.load();
        // Raises most to now unless it is higher already. A failed exchange loads the current
        // value into seen: with now 90 and seen 70, another thread's 100 makes the exchange fail,
        // seen becomes 100 and the loop ends.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
    }
    // Takes the count over and leaves the source null, so the bytes are subtracted once however
    // often the job is moved on its way to a thread. Without a copy constructor, the job that
    // captures it can be moved but not copied.
    TBytesHeld(TBytesHeld&& other) noexcept : FHeld(std::exchange(other.FHeld, nullptr)), FBytes(other.FBytes) {}
    TBytesHeld& operator=(TBytesHeld&&) = delete;
    ~TBytesHeld() {
        if (FHeld)
            FHeld->fetch_sub(FBytes);
    }

private:
    std::atomic<std::size_t>* FHeld;
    std::size_t FBytes;
};

// For the cases where the processors spare must not be what holds a job back.
constexpr unsigned NoLimit = std::numeric_limits<unsigned>::max();

} // namespace

// Each owner's thread submits to its own TInflateJobs over one pool of three threads. Afterwards
// the thread noted for each job shows who ran it: a pool thread or its own owner will do, another
// owner will not.
TEST(InflatePool, EachOfSeveralExtractionsSharingAPoolGetsAllAndOnlyItsOwnJobsDoneByWait) {
    constexpr int Owners = 6, Rounds = 4, JobsPerRound = 150;
    TInflatePool pool(3, 1u << 20);
    std::vector<std::thread::id> ownerThreads(Owners);
    // For every owner's job: how often it ran, and on which thread.
    std::vector<std::vector<std::atomic<int>>> runs(Owners);
    std::vector<std::vector<std::thread::id>> ranOn(Owners, std::vector<std::thread::id>(Rounds * JobsPerRound));
    // Atomics cannot be copied, so each row is built at its full size and moved into place.
    for (auto& counts : runs)
        counts = std::vector<std::atomic<int>>(Rounds * JobsPerRound);
    // No owner goes on until all have started. They are therefore alive at the same time and their
    // thread ids differ, which the comparison at the end rests on, since the id of an ended thread
    // may be used again.
    std::latch allStarted(Owners);
    std::vector<std::thread> owners;
    for (int owner = 0; owner < Owners; ++owner) {
        owners.emplace_back([&, owner] {
            ownerThreads[owner] = std::this_thread::get_id();
            allStarted.arrive_and_wait();
            TInflateJobs workers(pool);
            for (int round = 0; round < Rounds; ++round) {
                const int first = round * JobsPerRound;
                // The sizes run from 0 to 6 << 12 = 24,576 bytes, so a round asks for more than
                // the 1 MiB budget when the owners submit together, and some jobs ask for nothing.
                for (int job = first; job < first + JobsPerRound; ++job)
                    workers.Submit(
                        [&, owner, job] {
                            ranOn[owner][job] = std::this_thread::get_id();
                            ++runs[owner][job];
                        },
                        static_cast<std::size_t>(job % 7) << 12);
                workers.Wait();
                // Checked right after Wait, not after the join: the jobs of a round have to be
                // done when Wait returns, once each.
                for (int job = first; job < first + JobsPerRound; ++job)
                    EXPECT_EQ(runs[owner][job].load(), 1) << "owner " << owner << " job " << job << " after Wait";
            }
        });
    }
    for (std::thread& owner : owners)
        owner.join();
    for (int owner = 0; owner < Owners; ++owner) {
        for (int job = 0; job < Rounds * JobsPerRound; ++job) {
            // Read after the joins, so the plain thread ids, each written by one job, are no
            // longer being written.
            for (int other = 0; other < Owners; ++other) {
                if (other != owner) {
                    ASSERT_NE(ranOn[owner][job], ownerThreads[other])
                        << "owner " << other << " ran job " << job << " of owner " << owner;
                }
            }
        }
    }
}

TEST(InflatePool, WaitRunsItsOwnQueuedJobsItselfAndWaitsForNoOtherExtractionsJob) {
    TInflatePool pool(1, 1u << 20);
    TGate gate;
    std::latch otherStarted(1);
    std::atomic<bool> otherDone = false;
    TInflateJobs other(pool);
    other.Submit(
        [&] {
            otherStarted.count_down();
            gate.Pass();
            otherDone = true;
        },
        1);
    otherStarted.wait(); // the pool's only thread is now busy with the other's job

    // Needs no lock: the pool's one thread is held at the gate, so the jobs that write here can
    // run on this thread alone.
    std::vector<std::thread::id> ranOn;
    {
        TInflateJobs own(pool);
        for (int job = 0; job < 5; ++job)
            own.Submit([&] { ranOn.push_back(std::this_thread::get_id()); }, 1);
        bool waitedForAThread = false;
        // The callback must not be called. Opening the gate in it lets the test end with a failure
        // instead of hanging.
        own.Wait([&] {
            waitedForAThread = true;
            gate.Open(); // ends the wait, which is wrong already
        });
        EXPECT_FALSE(waitedForAThread) << "Wait waited for a job of another extraction";
        // The gate is still closed, so the other's job cannot have ended; Wait came back while it
        // was running.
        EXPECT_FALSE(otherDone);
    }
    EXPECT_EQ(ranOn, std::vector<std::thread::id>(5, std::this_thread::get_id()));
    gate.Open();
    other.Wait();
    EXPECT_TRUE(otherDone);
}

TEST(InflatePool, WithoutThreadsOrSpareProcessorsEveryJobRunsOnTheThreadThatSubmitsIt) {
    struct Case {
        const char* name;
        unsigned threads;
        std::function<unsigned()> spare;
        bool ownPool;
    };
    const Case cases[] = {
        {"a shared pool without threads", 0, {}, false},
        {"a pool of its own without threads", 0, {}, true},
        {"no processor spare", 4, [] { return 0u; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TInflatePool pool(c.threads, 1u << 20, c.spare);
        std::unique_ptr<TInflateJobs> workers =
            c.ownPool ? std::make_unique<TInflateJobs>(c.threads, 1u << 20) : std::make_unique<TInflateJobs>(pool);
        int ran = 0;
        for (int job = 0; job < 50; ++job) {
            // The job writes to this local by reference. That works just because Submit has to run
            // the job before it returns, which is the very thing checked; ran is a plain int for
            // the same reason.
            bool here = false;
            workers->Submit(
                [&, caller = std::this_thread::get_id()] {
                    here = std::this_thread::get_id() == caller;
                    ++ran;
                },
                64);
            EXPECT_TRUE(here) << "job " << job << " ran, here, before Submit returned";
        }
        workers->Wait();
        EXPECT_EQ(ran, 50);
    }
}

// With the pool's threads held, nothing it took ends: what it takes is what the budget and the
// processors spare let it hold at once, and the rest runs on the submitting thread.
TEST(InflatePool, ThePoolTakesJobsOnlyWhileTheyFitTheBudgetAndTheProcessorsSpare) {
    // The index of a job in bytes is its number; taken lists those the pool accepts, whether they
    // run at once or are queued behind a busy thread.
    struct Case {
        const char* name;
        unsigned threads;
        std::size_t budget;
        unsigned spare;
        std::vector<std::size_t> bytes;
        std::set<int> taken;
    };
    // In the first row, 40 and 40 make 80; 30 more would make 110 and is refused; 20 makes exactly
    // 100 and is taken; then 10 no longer fits. In the last row one thread runs a job and two more
    // wait in the queue, and these three use up the processors spare.
    const Case cases[] = {
        {"a job that does not fit, and a smaller one after it that does",
         2,
         100,
         NoLimit,
         {40, 40, 30, 20, 10},
         {0, 1, 3}},
        {"jobs queued behind the busy thread count", 1, 100, NoLimit, {50, 50, 1}, {0, 1}},
        {"exactly the budget", 4, 100, NoLimit, {25, 25, 25, 25, 1}, {0, 1, 2, 3}},
        {"the processors spare", 4, 1u << 20, 2, {1, 1, 1, 1, 1}, {0, 1}},
        {"the processors spare, queued jobs included", 1, 1u << 20, 3, {1, 1, 1, 1, 1}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGate gate;
        TInflatePool pool(c.threads, c.budget, [&] { return c.spare; });
        const std::thread::id submitter = std::this_thread::get_id();
        std::vector<int> runs(c.bytes.size());
        std::set<int> ranHere;
        {
            TInflateJobs workers(pool);
            // Tells jobs run by Submit from queued ones that Wait later runs on this same thread,
            // and which the pool did take. It needs no atomic, as a job reads it just when it runs
            // on the submitting thread.
            bool submitting = true;
            for (int job = 0; job < static_cast<int>(c.bytes.size()); ++job)
                workers.Submit(
                    [&, job] {
                        if (std::this_thread::get_id() != submitter)
                            gate.Pass();
                        else if (submitting)
                            ranHere.insert(job);
                        ++runs[job];
                    },
                    c.bytes[job]);
            submitting = false;
            std::set<int> taken;
            for (int job = 0; job < static_cast<int>(c.bytes.size()); ++job)
                if (!ranHere.contains(job))
                    taken.insert(job);
            EXPECT_EQ(taken, c.taken);
            // Has to come before Wait and before workers is destroyed, as both wait for the jobs
            // that are held at the gate.
            gate.Open();
            workers.Wait();
        }
        EXPECT_EQ(runs, std::vector<int>(c.bytes.size(), 1));
    }
}

TEST(InflatePool, TheJobsHandedOverNeverHoldMoreThanTheBudgetTogether) {
    constexpr int Owners = 4, Jobs = 400;
    // With four owners the bound checked at the end is 256 KiB + 4 × 32 KiB = 384 KiB.
    constexpr std::size_t Budget = 256u << 10, Largest = 32u << 10;
    TInflatePool pool(4, Budget);
    std::atomic<std::size_t> held = 0, most = 0;
    std::atomic<std::size_t> checksum = 0;
    std::vector<std::thread> owners;
    for (int owner = 0; owner < Owners; ++owner) {
        owners.emplace_back([&, owner] {
            // Seeded with the owner's number, so each owner draws its own sizes and the same ones
            // in each run.
            std::mt19937 random(static_cast<unsigned>(owner));
            TInflateJobs workers(pool);
            for (int job = 0; job < Jobs; ++job) {
                const std::size_t bytes = std::uniform_int_distribution<std::size_t>(1, Largest)(random);
                // The job's bytes are counted from before it is handed over until it is destroyed.
                workers.Submit(
                    [token = TBytesHeld(held, most, bytes), data = std::string(bytes, 'z'), &checksum] {
                        std::size_t sum = 0;
                        for (char byte : data)
                            sum += static_cast<unsigned char>(byte);
                        checksum += sum;
                    },
                    bytes);
            }
            workers.Wait();
        });
    }
    for (std::thread& owner : owners)
        owner.join();
    // Zero says that the jobs were destroyed and not merely run, since a job's bytes are given
    // back by its destructor.
    EXPECT_EQ(held.load(), 0u);
    // Each owner may be running one job of its own, not handed over, beside those the pool holds.
    EXPECT_LE(most.load(), Budget + Owners * Largest);
    EXPECT_GT(checksum.load(), 0u);
}

TEST(InflatePool, DestroyingAnExtractionsWorkersWaitsForItsJobsOnTheThreads) {
    TInflatePool pool(2, 1u << 20);
    TGate gate;
    std::atomic<int> finished = 0;
    std::latch bothStarted(2);
    // Held by a pointer, so that another thread can start the destructor while this one still has
    // the gate to open.
    auto workers = std::make_unique<TInflateJobs>(pool);
    for (int job = 0; job < 2; ++job)
        workers->Submit(
            [&] {
                bothStarted.count_down();
                gate.Pass();
                ++finished;
            },
            1);
    bothStarted.wait(); // both on the pool's threads, none left for the destructor to run itself
    std::latch destroying(1);
    int finishedOnceDestroyed = -1;
    std::thread destroyer([&] {
        destroying.count_down();
        // Blocks until the jobs have ended, and they are waiting for the gate. Done on the test's
        // own thread, it would never get to opening it.
        workers.reset();
        // Read directly after the destructor: 2 means that it waited for both jobs, a smaller
        // number that it left some running. The join below makes the result readable for the test.
        finishedOnceDestroyed = finished.load();
    });
    destroying.wait();
    gate.Open();
    destroyer.join();
    EXPECT_EQ(finishedOnceDestroyed, 2);
}

// Waking a thread costs more than a small job: jobs that do little wait for Wait, or for enough of
// them to add up, or for the pool to take no more, before a sleeping thread is woken for them.
TEST(InflatePool, SmallJobsWakeAThreadOnlyOnceTheyAddUpOrFillThePool) {
    struct Case {
        const char* name;
        unsigned spare;
        std::vector<std::size_t> work;
        bool threadRuns; // a thread takes them before Wait
    };
    // An eighth of the work that is worth a wake-up: three such jobs stay below it, eight add up
    // to it.
    constexpr std::size_t Small = TInflateJobs::WakeWork / 8;
    const Case cases[] = {
        {"a few small jobs", NoLimit, {Small, Small, Small}, false},
        {"small jobs that add up", NoLimit, std::vector<std::size_t>(8, Small), true},
        {"one large job", NoLimit, {TInflateJobs::WakeWork}, true},
        {"small jobs that fill the processors spare", 2, {Small, Small}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TInflatePool pool(2, 1u << 20, [&] { return c.spare; });
        const std::thread::id submitter = std::this_thread::get_id();
        std::mutex lock;
        std::condition_variable ran;
        int onThreads = 0;
        TInflateJobs workers(pool);
        // A job's work is passed apart from its bytes. With 1 byte each, the budget is out of play
        // and the work or the processors spare decide.
        for (std::size_t work : c.work)
            workers.Submit(
                [&] {
                    // Jobs run by Submit or Wait on this thread say nothing about a thread having
                    // been woken, so they are not counted.
                    if (std::this_thread::get_id() == submitter)
                        return;
                    std::lock_guard held(lock);
                    ++onThreads;
                    ran.notify_all();
                },
                1, work);
        {
            std::unique_lock held(lock);
            // A thread woken takes them at once; without one, nothing comes.
            const auto wait = c.threadRuns ? std::chrono::seconds(30) : std::chrono::milliseconds(100);
            // The wait releases the lock, which the jobs need to count themselves. Where a thread
            // is expected it ends with the first job, and the 30 seconds pass only in a failure;
            // where none is expected the full 100 ms go by.
            ran.wait_for(held, wait, [&] { return onThreads > 0; });
            EXPECT_EQ(onThreads > 0, c.threadRuns);
        }
        // Outside the block above, so the lock is free again; holding it here would block a job on
        // a pool thread while Wait waits for that job.
        workers.Wait();
    }
}
