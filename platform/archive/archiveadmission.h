#pragma once

#include <cstdint>

// What may be written into a file system, and in what blocks.
struct TRoomToWrite {
    std::uint64_t Block;
    std::uint64_t Room;
};

// What an extractor asks of whoever runs several extractors at once, so that together they stay
// within the bounds that one of them alone keeps. A call may wait. One that returns false means
// the archive in hand cannot be given what it asks for beside the others now: its extraction is
// being stopped, and it is searched again later, when it can be; what it did meanwhile does not
// count. What is granted is held until the archive in hand is done with, which the caller knows.
class TArchiveAdmission {
public:
    virtual ~TArchiveAdmission() = default;
    // Before an archive is read through libarchive, whose decoders take memory that only the
    // process as a whole can be watched for: no other archive may be read meanwhile.
    virtual bool ReadAlone() = 0;
    // Before `bytes` of memory are taken for what an archive holds while it is read: its file read
    // whole, or the entries of its directory.
    virtual bool TakeMemory(std::uint64_t bytes) = 0;
    // The room in the extraction folder's file system as it would be were the archive in hand
    // written alone: what the other archives being written hold now counts as free.
    virtual TRoomToWrite RoomAlone() = 0;
    // Before `bytes` more are written there, and when they are not after all.
    virtual bool TakeRoom(std::uint64_t bytes) = 0;
    virtual void GiveRoomBack(std::uint64_t bytes) = 0;
};
