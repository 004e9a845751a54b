#pragma once

#include <cstdint>

// What an extractor asks before it reads an archive, so that a caller running several extractors
// at once can keep them within bounds together. Each call may wait; what it grants is held until
// the caller's own unit of work ends, which the caller knows and the extractor does not.
class TArchiveAdmission {
public:
    virtual ~TArchiveAdmission() = default;
    // Before an archive is read through libarchive, whose decoders take memory that only the
    // process as a whole can be watched for: returns once no other archive is being read.
    virtual void ReadAlone() = 0;
    // Before our ZIP reader reads an archive of `fileSize` bytes, whose directory takes memory in
    // proportion to it: returns once that memory may be taken.
    virtual void ReadZip(std::uint64_t fileSize) = 0;
};
