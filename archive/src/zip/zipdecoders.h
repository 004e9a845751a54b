#pragma once

#include "archiveresult.h"

#include <cstdint>
#include <memory>
#include <span>

// Unpacks one member's packed bytes, handed over in pieces, when they are streamed rather than
// unpacked whole: Deflate (8, zlib), Deflate64 (9, our own decoder), bzip2 (12, libbz2), LZMA (14),
// zstd (93) and xz (95). Each decoder's memory is bounded (DecoderMemoryLimit) whatever the stream
// asks for; a stream that asks more is refused as damaged.
class TMemberDecoder {
public:
    virtual ~TMemberDecoder() = default;
    // Unpacks from `in` into `out`, moving both past what was used; a NcDataError problem when the
    // data is damaged.
    virtual TArchiveStatus Decode(std::span<const unsigned char>& in, std::span<unsigned char>& out) = 0;
    // True once the packed stream has ended.
    virtual bool Finished() const = 0;
};

inline constexpr std::uint64_t DecoderMemoryLimit = 128u << 20;

// True when the method is one that MakeDecoder unpacks.
bool HasOwnDecoder(std::int32_t method) noexcept;

// A decoder for a member of `method` that unpacks to `size` bytes (LZMA streams may lack an end
// marker and stop at that size); null for a method without one.
std::unique_ptr<TMemberDecoder> MakeDecoder(std::int32_t method, std::uint64_t size);
