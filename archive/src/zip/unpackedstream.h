#pragma once

#include "archiveresult.h"

#include <cstddef>

// A member's unpacked bytes, read piece by piece.
class TUnpackedStream {
public:
    virtual ~TUnpackedStream() = default;
    // Up to `capacity` bytes, 0 at the end, or the problem.
    virtual TArchiveResult<std::size_t> Read(unsigned char* buffer, std::size_t capacity) = 0;
    // What the packed bytes say of themselves once read (an AES member's authentication code).
    virtual TArchiveStatus End() { return {}; }
};
