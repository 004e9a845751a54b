#pragma once

#include "byserial.h"
#include "extractorsharing.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// The decisions of the lanes that search several archives at once (TSearchLanes): which archive a
// lane takes next, and whether an archive in hand may have what its extractor asks for beside the
// others (TArchiveAdmission): a read of its own, memory, room to write. It neither locks nor waits:
// whoever runs the lanes asks it under one lock, and a thread waits only when an answer says so.
//
// Together the archives keep the bounds that one archive at a time keeps, and give the same
// answers: every archive may write what it could alone, but all of them together no more than the
// file system has room for; their files read whole, the directories of large archives and what
// libarchive takes as their headers declare it take their memory from one allowance; an archive
// whose headers do not tell what libarchive takes is read while no other archive holds anything,
// nor begins. An archive that holds nothing yet waits only for one read alone, and for memory
// that the others give back as they end; one that cannot have what it asks for beside the others
// is put back, and searched again once it is the oldest archive not done. Only the oldest waits
// while it holds something, and the archives after it never do, so it gets what it asks for as
// soon as they let go: every run ends. An archive whose reading made the process grow past what
// one archive may, beside others, is searched again alone once it is the oldest: only then is the
// growth known to be its own.
class TAdmissionLedger {
public:
    struct TLimits {
        // What the archives in hand may hold together of the memory they tell of; what one asks
        // for at a time below SmallMemory is not counted.
        std::uint64_t MemoryTogether = 256u << 20;
        std::uint64_t SmallMemory = 1u << 20;
        // That the lanes and the threads that unpack for them share.
        unsigned Processors = 1;
    };

    // One archive handed over. Place is where it stands in line: a job redone keeps its place.
    struct TJobId {
        std::uint64_t Place = 0;
        std::uint64_t Serial = 0; // tells the jobs of one place apart
        friend auto operator<=>(const TJobId&, const TJobId&) = default;
    };

    enum class TAnswer {
        Granted, // held until the job ends
        Waits,   // decided later: see Answer
        PutBack, // not now: the job's work is dropped, and it is searched again once it is the oldest
        Dropped, // its work is not wanted: the run stopped, or the job was redone or put back
    };
    // An ask that waits is told by its ticket.
    using TTicket = std::uint64_t;
    struct TDecision {
        TAnswer Answer;
        TTicket Ticket = 0; // for Waits
    };

    // What the requests decided for others than their callers.
    struct TNews {
        std::vector<TJobId> Dropped; // jobs in hand whose work is not wanted any more
        std::vector<TJobId> Done;    // jobs done with, by a lane or before any lane took them
        bool Answered = false;       // asks that waited have their answers now
        bool Counts = false;         // JobsToTake or SpareProcessors may say otherwise now
        // Nothing for others: neither the answers nor the counts changed.
        bool Empty() const { return Dropped.empty() && Done.empty() && !Answered && !Counts; }
    };

    explicit TAdmissionLedger(TLimits limits) : FLimits(limits) {}

    // The run's requests. A job handed over joins the line at its end; a job redone is dropped,
    // and another one takes its place at the front of the line. After a stop every job in hand is
    // dropped, every other is done with, and so is every job handed over later.
    TJobId Submit();
    TJobId Redo(TJobId job);
    void Stop();

    // A lane's requests: the job it begins, when one may begin now (one put back once it is the
    // oldest, before those never begun; none while an archive reads alone or waits to), and the
    // end of its work on a job that it began. A job ends only once none of its asks waits.
    std::optional<TJobId> TakeJob();
    void End(TJobId job);

    // What a job's extractor asks while the job is in hand (TArchiveAdmission).
    TDecision ReadAlone(TJobId job);
    TDecision TakeMemory(TJobId job, std::uint64_t bytes);
    void GiveMemoryBack(TJobId job, std::uint64_t bytes);
    // The process outgrew what the job may make it grow: Granted when the job is read alone, so
    // that the growth is its own; otherwise it is put back, and searched again alone once it is
    // the oldest and no other job is in hand.
    TDecision Outgrew(TJobId job);
    // False for memory too little to be counted: TakeMemory grants it to any job not dropped. Reads
    // only the limits, which never change, so it may be asked without the lock the ledger is
    // asked under.
    bool Counted(std::uint64_t bytes) const { return bytes >= FLimits.SmallMemory; }
    TDecision TakeRoom(TJobId job, std::uint64_t bytes);
    void GiveRoomBack(TJobId job, std::uint64_t bytes);
    TRoomToWrite RoomAlone(TJobId job) const;
    // What the file system said it has room for, with what the jobs hold now taken; what they
    // hold counts as free.
    void RoomLookedAt(TRoomToWrite room);

    // The answer to an ask that waited: Waits while it still does; after any other answer the
    // ticket is forgotten.
    TAnswer Answer(TTicket ticket);
    // What was decided for others since the news was last forgotten: most asks decide nothing for
    // others, and then the news is empty. Forgetting keeps the room it took, so that telling it
    // costs no memory taken and given back under the lock.
    const TNews& News() const { return FNews; }
    void ForgetNews();

    // How many jobs the lanes may take now.
    std::size_t JobsToTake() const;
    // True for a job put back, until a lane takes it again: what it did meanwhile does not count.
    bool SearchedAgain(TJobId job) const;
    // What the processors that the lanes leave free may unpack for them: none while jobs wait
    // for a lane.
    unsigned SpareProcessors() const;

private:
    enum class TStage { Queued, InHand, PutBack };
    // A line of its own: each lane writes its job's, at every member, and reads no other.
    struct alignas(64) TJob {
        TJobId Id;
        TStage Stage = TStage::Queued;
        bool Cancelled = false; // redone
        bool PutBack = false;   // searched again once it is the oldest
        bool Holding = false;   // granted something, which it holds until it ends
        bool AloneNext = false; // searched again alone: it outgrew what it may beside others
        std::uint64_t Memory = 0;
        std::uint64_t Room = 0;
    };
    enum class TKind { ReadAlone, Memory, Room };
    struct TAsk {
        TJobId Job;
        TKind Kind;
        std::uint64_t Bytes = 0;
    };
    // Asks that wait, oldest job first and, within a job, in the order asked.
    using TWaitingKey = std::pair<std::uint64_t, TTicket>;

    // The record of a job not done with.
    TJob& Job(TJobId job);
    const TJob& Job(TJobId job) const { return const_cast<TAdmissionLedger&>(*this).Job(job); }
    bool Dropped(const TJob& job) const { return FStopped || job.Cancelled || job.PutBack; }
    bool Alone(TJobId job) const { return FAloneHolder == job; }
    bool Oldest(TJobId job) const { return job.Place == *FUnfinished.begin(); }
    bool NoneAlone() const { return !FAloneHolder && !FirstAloneAsk(); }
    // The job put back that is the oldest, which is taken before any other.
    std::optional<TJobId> OldestPutBack() const;
    std::optional<TWaitingKey> FirstAloneAsk() const;
    bool MemoryFits(std::uint64_t bytes) const;
    bool RoomFits(std::uint64_t bytes) const;

    TDecision FirstLookAtReadAlone(TJobId job);
    TDecision FirstLookAtMemory(TJobId job, std::uint64_t bytes);
    TDecision FirstLookAtRoom(TJobId job, std::uint64_t bytes);
    TDecision Grant(TJob& job, const TAsk& ask);
    TDecision PutBack(TJob& job);
    TDecision File(const TAsk& ask);
    std::optional<TAnswer> Reconsider(TWaitingKey key, const TAsk& ask);
    // Every request that may change what an ask that waits is answered settles before it returns.
    void Settle();
    TDecision Settled(TDecision decision);
    void Queue(TJobId job, bool atFront);
    void Finish(TJobId job);

    const TLimits FLimits;
    std::uint64_t FNextPlace = 0;
    std::uint64_t FNextSerial = 0;
    TTicket FNextTicket = 1;
    bool FStopped = false;
    // Every job not done with, by serial: looked up at every member an extractor writes, by every
    // lane, under the lanes' one lock.
    TBySerial<TJob> FJobs;
    std::multiset<std::uint64_t> FUnfinished; // their places: a job redone in hand shares its place
    std::deque<TJobId> FQueue;                // never begun, in the order they are taken
    std::map<std::uint64_t, TJobId> FPutBack; // by place
    std::size_t FInHand = 0;
    std::size_t FHolding = 0; // jobs in hand that hold something
    std::optional<TJobId> FAloneHolder;
    std::uint64_t FMemoryHeld = 0;
    std::uint64_t FRoomTotal = 0; // the room the jobs share, what they hold included
    std::uint64_t FRoomBlock = 0;
    std::uint64_t FRoomHeld = 0;
    std::map<TWaitingKey, TAsk> FWaiting;
    std::map<TTicket, TAnswer> FAnswered; // asks that waited, until their answers are collected
    TNews FNews;
};
