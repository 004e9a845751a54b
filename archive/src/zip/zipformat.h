#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The ZIP format's numbers as the readers need them: record signatures and sizes, flag bits and
// method numbers, and its little-endian fields.

inline constexpr std::string_view LocalHeaderSignature{"PK\3\4", 4};
inline constexpr std::string_view CentralHeaderSignature{"PK\1\2", 4};
inline constexpr std::string_view EndRecordSignature{"PK\5\6", 4};
inline constexpr std::string_view Zip64EndRecordSignature{"PK\6\6", 4};
inline constexpr std::string_view Zip64LocatorSignature{"PK\6\7", 4};
inline constexpr std::string_view DescriptorSignature{"PK\x07\x08", 4};

inline constexpr std::size_t LocalHeaderSize = 30;
inline constexpr std::size_t CentralHeaderSize = 46;
inline constexpr std::size_t EndRecordSize = 22;
inline constexpr std::size_t MaxCommentSize = 0xFFFF;
inline constexpr std::size_t Zip64LocatorSize = 20;
inline constexpr std::size_t Zip64EndRecordSize = 56;

inline constexpr std::uint16_t FlagEncrypted = 1;
inline constexpr std::uint16_t FlagDescriptor = 8; // sizes and CRC follow the data
inline constexpr std::uint16_t FlagStrongEncryption = 0x40;

inline constexpr std::int32_t MethodStore = 0;
inline constexpr std::int32_t MethodDeflate = 8;
inline constexpr std::int32_t MethodDeflate64 = 9;
inline constexpr std::int32_t MethodBzip2 = 12;
inline constexpr std::int32_t MethodLzma = 14;
inline constexpr std::int32_t MethodZstd = 93;
inline constexpr std::int32_t MethodXz = 95;
inline constexpr std::int32_t MethodPpmd = 98; // PPMd variant H, as 7-Zip writes it
inline constexpr std::int32_t MethodAes = 99;  // the real method hides in the AES extra field

// A 32-bit size or offset that holds this is in the zip64 extra field.
inline constexpr std::uint32_t Zip64Marker32 = 0xFFFFFFFF;

// The little-endian number of `bytes` bytes at `at`.
inline std::uint64_t LeAt(const unsigned char* at, std::size_t bytes) noexcept {
    std::uint64_t value = 0;
    for (std::size_t i = bytes; i-- > 0;)
        value = value << 8 | at[i];
    return value;
}

inline bool SignatureAt(const unsigned char* at, std::string_view signature) noexcept {
    return std::string_view(reinterpret_cast<const char*>(at), signature.size()) == signature;
}
