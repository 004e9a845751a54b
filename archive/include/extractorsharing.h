#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// How extractors that run at the same time, each on a thread of its own, share the machine: the
// room of the file system they write into, the memory their archives hold, and the threads that
// unpack their members.

// What may be written into a file system, and in what blocks.
struct TRoomToWrite {
    std::uint64_t Block;
    std::uint64_t Room;
};

// What the file system of the open folder `folderFd` has free less a reserve that keeps the machine
// usable (the larger of 1 GiB and a tenth of the file system, but never more than half of it, so
// that a small file system of its own, such as a small tmpfs for TMPDIR, still serves), the largest
// value when it does not tell, and its block size.
TRoomToWrite RoomToWrite(int folderFd);

// What an extractor asks of whoever runs several extractors at once, so that together they stay
// within the bounds that one of them alone keeps. A call may wait. One that returns false means
// the archive in hand cannot be given what it asks for beside the others now: its extraction is
// being stopped, and what it did meanwhile does not count. What is granted is held until the
// archive in hand is done with, which the caller knows.
class TArchiveAdmission {
public:
    virtual ~TArchiveAdmission() = default;
    // Before an archive is read through libarchive whose headers do not tell what its decoders
    // take, which only the process as a whole can then be watched for: no other archive may be
    // read meanwhile.
    virtual bool ReadAlone() = 0;
    // Before `bytes` of memory are taken for what an archive holds while it is read: its file read
    // whole, the entries of its directory, or what reading it through libarchive takes as its
    // headers declare it.
    virtual bool TakeMemory(std::uint64_t bytes) = 0;
    // Memory taken for an archive inside the archive in hand that is done with, before the archive
    // in hand ends.
    virtual void GiveMemoryBack(std::uint64_t bytes) = 0;
    // When the process grew past what one archive read through libarchive may make it grow, which
    // only the process as a whole can be watched for: true when the archive in hand is read with
    // no other beside it, so that the growth is its own; false otherwise, and then the archive is
    // searched again later with no other archive beside it.
    virtual bool GrowthIsOwn() = 0;
    // The room in the extraction folder's file system as it would be were the archive in hand
    // written alone: what the other archives being written hold now counts as free.
    virtual TRoomToWrite RoomAlone() = 0;
    // Before `bytes` more are written there, and when they are not after all.
    virtual bool TakeRoom(std::uint64_t bytes) = 0;
    virtual void GiveRoomBack(std::uint64_t bytes) = 0;
};

class TPoolThreads;

// Threads that unpack members for several extractors at once (TZipMaster::TSharing::Pool). Jobs
// handed over may hold up to `byteBudget` of memory together; a job is handed over only while
// there is room in it and, when `spare` is set, while the pool works on fewer jobs than `spare`
// says processors are free. Otherwise the extractor runs the job itself, which also paces it.
class TInflatePool {
public:
    // Up to `threads`, each started when a job finds no thread idle.
    TInflatePool(unsigned threads, std::size_t byteBudget, std::function<unsigned()> spare = {});
    ~TInflatePool(); // the extractors that share it must be done with it
    TInflatePool(const TInflatePool&) = delete;
    TInflatePool& operator=(const TInflatePool&) = delete;

private:
    friend class TInflateJobs;
    std::unique_ptr<TPoolThreads> FThreads;
};
