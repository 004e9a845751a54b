#include "admissionledger.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

TAdmissionLedger::TJobId TAdmissionLedger::Submit() {
    const TJobId job{FNextPlace++, FNextSerial++};
    Queue(job, false);
    return job;
}

TAdmissionLedger::TJobId TAdmissionLedger::Redo(TJobId old) {
    if (TJob* const job = FJobs.Find(old.Serial)) {
        if (job->Stage == TStage::InHand) {
            if (!Dropped(*job))
                FNews.Dropped.push_back(old);
            job->Cancelled = true;
        } else {
            // Not begun: it goes without taking a lane.
            if (job->Stage == TStage::Queued)
                FQueue.erase(std::find(FQueue.begin(), FQueue.end(), old));
            else
                FPutBack.erase(old.Place);
            Finish(old);
        }
    }
    const TJobId again{old.Place, FNextSerial++};
    Queue(again, true);
    Settle();
    return again;
}

void TAdmissionLedger::Queue(TJobId job, bool atFront) {
    if (FStopped) {
        FNews.Done.push_back(job);
        return;
    }
    FJobs.Add(job.Serial, {.Id = job});
    FUnfinished.insert(job.Place);
    FNews.Counts = true;
    if (atFront)
        FQueue.push_front(job);
    else
        FQueue.push_back(job);
}

void TAdmissionLedger::Stop() {
    if (FStopped)
        return;
    std::vector<TJobId> inHand;
    FJobs.ForEach([&](const TJob& job) {
        if (job.Stage == TStage::InHand && !Dropped(job))
            inHand.push_back(job.Id);
    });
    std::sort(inHand.begin(), inHand.end());
    FNews.Dropped.insert(FNews.Dropped.end(), inHand.begin(), inHand.end());
    FStopped = true;
    std::vector<TJobId> waitingForLane(FQueue.begin(), FQueue.end());
    for (const auto& [place, job] : FPutBack)
        waitingForLane.push_back(job);
    FQueue.clear();
    FPutBack.clear();
    FNews.Counts = true;
    for (TJobId job : waitingForLane)
        Finish(job);
    Settle();
}

// The job is done with: it leaves the line.
void TAdmissionLedger::Finish(TJobId job) {
    FUnfinished.erase(FUnfinished.find(job.Place));
    FJobs.Remove(job.Serial);
    FNews.Done.push_back(job);
}

std::optional<TAdmissionLedger::TJobId> TAdmissionLedger::OldestPutBack() const {
    if (FPutBack.empty() || FPutBack.begin()->first != *FUnfinished.begin())
        return std::nullopt;
    return FPutBack.begin()->second;
}

std::optional<TAdmissionLedger::TJobId> TAdmissionLedger::TakeJob() {
    if (FAloneHolder || FirstAloneAsk())
        return std::nullopt;
    TJobId taken;
    if (const std::optional<TJobId> oldest = OldestPutBack()) {
        // One to be searched alone waits for the lanes to come to rest, and none begins meanwhile.
        TJob& job = Job(*oldest);
        if (job.AloneNext && FInHand > 0)
            return std::nullopt;
        taken = *oldest;
        FPutBack.erase(FPutBack.begin());
        if (job.AloneNext) {
            FAloneHolder = taken;
            job.Holding = true;
            ++FHolding;
        }
    } else if (!FQueue.empty()) {
        taken = FQueue.front();
        FQueue.pop_front();
    } else {
        return std::nullopt;
    }
    TJob& job = Job(taken);
    FNews.Counts = true;
    job.Stage = TStage::InHand;
    // What a job put back did the first time does not count.
    job.PutBack = false;
    ++FInHand;
    return taken;
}

void TAdmissionLedger::End(TJobId id) {
    TJob& job = Job(id);
    FNews.Counts = true;
    --FInHand;
    if (job.Holding)
        --FHolding;
    // Its files are gone: the search of an archive ends with its folder emptied.
    FMemoryHeld -= job.Memory;
    FRoomHeld -= job.Room;
    if (Alone(id))
        FAloneHolder.reset();
    if (job.PutBack && !FStopped && !job.Cancelled) {
        job = {.Id = id, .Stage = TStage::PutBack, .PutBack = true, .AloneNext = job.AloneNext};
        FPutBack.emplace(id.Place, id);
    } else {
        Finish(id);
    }
    Settle();
}

// No other job may hold anything meanwhile, nor begin; the oldest that asks goes first.
TAdmissionLedger::TDecision TAdmissionLedger::ReadAlone(TJobId id) {
    return Settled(FirstLookAtReadAlone(id));
}

TAdmissionLedger::TDecision TAdmissionLedger::FirstLookAtReadAlone(TJobId id) {
    TJob& job = Job(id);
    if (Dropped(job))
        return {TAnswer::Dropped};
    if (Alone(id))
        return {TAnswer::Granted};
    if (job.Holding && !Oldest(id))
        return PutBack(job);
    return File({id, TKind::ReadAlone});
}

// From what the archives in hand may hold together; the oldest job takes it whatever the others
// hold, and the others are put back when it does not fit.
TAdmissionLedger::TDecision TAdmissionLedger::TakeMemory(TJobId id, std::uint64_t bytes) {
    return Settled(FirstLookAtMemory(id, bytes));
}

TAdmissionLedger::TDecision TAdmissionLedger::FirstLookAtMemory(TJobId id, std::uint64_t bytes) {
    TJob& job = Job(id);
    if (Dropped(job))
        return {TAnswer::Dropped};
    const TAsk ask{id, TKind::Memory, bytes};
    if (!Counted(bytes))
        return {TAnswer::Granted};
    // An archive that waits to be read alone goes first, so that the lanes come to rest for it.
    if (Alone(id) || (MemoryFits(bytes) && NoneAlone()))
        return Grant(job, ask);
    if (job.Holding)
        return Oldest(id) ? Grant(job, ask) : PutBack(job);
    // Holding nothing yet, it waits for an archive read alone, and for memory that the others give
    // back as they end (Reconsider).
    return File(ask);
}

// What was counted of it: memory too little to be counted was never taken from the allowance.
void TAdmissionLedger::GiveMemoryBack(TJobId id, std::uint64_t bytes) {
    if (!Counted(bytes))
        return;
    TJob& job = Job(id);
    bytes = std::min(bytes, job.Memory);
    job.Memory -= bytes;
    FMemoryHeld -= bytes;
    Settle();
}

TAdmissionLedger::TDecision TAdmissionLedger::Outgrew(TJobId id) {
    TJob& job = Job(id);
    if (Dropped(job))
        return {TAnswer::Dropped};
    if (Alone(id))
        return {TAnswer::Granted};
    job.AloneNext = true;
    return Settled(PutBack(job));
}

// From the room the jobs share; the oldest job waits for the others to give theirs back.
TAdmissionLedger::TDecision TAdmissionLedger::TakeRoom(TJobId id, std::uint64_t bytes) {
    return Settled(FirstLookAtRoom(id, bytes));
}

TAdmissionLedger::TDecision TAdmissionLedger::FirstLookAtRoom(TJobId id, std::uint64_t bytes) {
    TJob& job = Job(id);
    if (Dropped(job))
        return {TAnswer::Dropped};
    const TAsk ask{id, TKind::Room, bytes};
    if (Alone(id) || RoomFits(bytes))
        return Grant(job, ask);
    return Oldest(id) ? File(ask) : PutBack(job);
}

void TAdmissionLedger::GiveRoomBack(TJobId id, std::uint64_t bytes) {
    Job(id).Room -= bytes;
    FRoomHeld -= bytes;
    Settle();
}

TRoomToWrite TAdmissionLedger::RoomAlone(TJobId id) const {
    return {FRoomBlock, FRoomTotal - std::min(FRoomTotal, Job(id).Room)};
}

void TAdmissionLedger::RoomLookedAt(TRoomToWrite room) {
    FRoomTotal = room.Room > std::numeric_limits<std::uint64_t>::max() - FRoomHeld ? room.Room : room.Room + FRoomHeld;
    FRoomBlock = room.Block;
    Settle();
}

void TAdmissionLedger::ForgetNews() {
    // Written only when there is news: every lane reads it after every ask.
    if (FNews.Empty())
        return;
    FNews.Dropped.clear();
    FNews.Done.clear();
    FNews.Answered = false;
    FNews.Counts = false;
}

TAdmissionLedger::TAnswer TAdmissionLedger::Answer(TTicket ticket) {
    const auto answered = FAnswered.find(ticket);
    if (answered == FAnswered.end())
        return TAnswer::Waits;
    const TAnswer answer = answered->second;
    FAnswered.erase(answered);
    return answer;
}

std::size_t TAdmissionLedger::JobsToTake() const {
    if (FAloneHolder || FirstAloneAsk())
        return 0;
    const std::optional<TJobId> oldest = OldestPutBack();
    if (oldest && Job(*oldest).AloneNext)
        return FInHand == 0 ? 1 : 0;
    return FQueue.size() + (oldest ? 1 : 0);
}

bool TAdmissionLedger::SearchedAgain(TJobId id) const {
    const TJob* const job = FJobs.Find(id.Serial);
    return job && job->PutBack;
}

unsigned TAdmissionLedger::SpareProcessors() const {
    const std::size_t atWork = FInHand - std::min(FInHand, FWaiting.size());
    if (!FQueue.empty() || atWork >= FLimits.Processors)
        return 0;
    return FLimits.Processors - static_cast<unsigned>(atWork);
}

std::optional<TAdmissionLedger::TWaitingKey> TAdmissionLedger::FirstAloneAsk() const {
    const auto first = std::find_if(FWaiting.begin(), FWaiting.end(),
                                    [](const auto& waiting) { return waiting.second.Kind == TKind::ReadAlone; });
    if (first == FWaiting.end())
        return std::nullopt;
    return first->first;
}

bool TAdmissionLedger::MemoryFits(std::uint64_t bytes) const {
    return bytes <= FLimits.MemoryTogether - std::min(FMemoryHeld, FLimits.MemoryTogether);
}

bool TAdmissionLedger::RoomFits(std::uint64_t bytes) const {
    return bytes <= FRoomTotal - std::min(FRoomHeld, FRoomTotal);
}

TAdmissionLedger::TDecision TAdmissionLedger::Grant(TJob& job, const TAsk& ask) {
    switch (ask.Kind) {
    case TKind::ReadAlone:
        FAloneHolder = job.Id;
        FNews.Counts = true;
        break;
    case TKind::Memory:
        FMemoryHeld += ask.Bytes;
        job.Memory += ask.Bytes;
        break;
    case TKind::Room:
        FRoomHeld += ask.Bytes;
        job.Room += ask.Bytes;
        break;
    }
    if (!job.Holding) {
        job.Holding = true;
        ++FHolding;
    }
    return {TAnswer::Granted};
}

// The job cannot have what it asks for beside the others: it is dropped, and searched again once
// it is the oldest.
TAdmissionLedger::TDecision TAdmissionLedger::PutBack(TJob& job) {
    job.PutBack = true;
    FNews.Dropped.push_back(job.Id);
    return {TAnswer::PutBack};
}

// Files the ask among those that wait, and answers it at once when it need not.
TAdmissionLedger::TDecision TAdmissionLedger::File(const TAsk& ask) {
    const TTicket ticket = FNextTicket++;
    const TWaitingKey key{ask.Job.Place, ticket};
    FWaiting.emplace(key, ask);
    if (const std::optional<TAnswer> answer = Reconsider(key, ask)) {
        FWaiting.erase(key);
        return {*answer};
    }
    FNews.Counts = true;
    return {TAnswer::Waits, ticket};
}

// The answer to an ask that waits, when it has one now.
std::optional<TAdmissionLedger::TAnswer> TAdmissionLedger::Reconsider(TWaitingKey key, const TAsk& ask) {
    TJob& job = Job(ask.Job);
    if (Dropped(job))
        return TAnswer::Dropped;
    switch (ask.Kind) {
    case TKind::ReadAlone:
        if (!FAloneHolder && FirstAloneAsk() == key && FHolding == (job.Holding ? 1u : 0u))
            return Grant(job, ask).Answer;
        return std::nullopt;
    case TKind::Memory:
        if (!NoneAlone())
            return std::nullopt;
        if (MemoryFits(ask.Bytes) || Oldest(ask.Job))
            return Grant(job, ask).Answer;
        // It holds nothing, and the jobs that hold what it needs never wait for it: they give it
        // back as they end. Searching it again instead would throw away what its lane read, and
        // would leave it for once it is the oldest. Memory that would not fit beside nothing it
        // takes once it is the oldest, and it is put back meanwhile, so that its lane serves the
        // others: the oldest may be waiting for a lane.
        if (FMemoryHeld > 0 && ask.Bytes <= FLimits.MemoryTogether)
            return std::nullopt;
        return PutBack(job).Answer;
    case TKind::Room:
        if (!RoomFits(ask.Bytes))
            return std::nullopt;
        return Grant(job, ask).Answer;
    }
    return std::nullopt;
}

TAdmissionLedger::TJob& TAdmissionLedger::Job(TJobId id) {
    TJob* const job = FJobs.Find(id.Serial);
    if (!job)
        throw std::out_of_range("no job " + std::to_string(id.Serial) + " in the admission ledger");
    return *job;
}

TAdmissionLedger::TDecision TAdmissionLedger::Settled(TDecision decision) {
    Settle();
    return decision;
}

// Answers the asks that wait, oldest job first, for as long as one answer may lead to another.
void TAdmissionLedger::Settle() {
    for (auto waiting = FWaiting.begin(); waiting != FWaiting.end();) {
        const auto [key, ask] = *waiting;
        const std::optional<TAnswer> answer = Reconsider(key, ask);
        if (!answer) {
            ++waiting;
            continue;
        }
        FWaiting.erase(key);
        FAnswered.emplace(key.second, *answer);
        FNews.Answered = true;
        FNews.Counts = true;
        waiting = FWaiting.begin();
    }
}
