#pragma once

#include <zip.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Builders of archive bytes for the extractor's tests: members packed with each method, archives
// written byte by byte to make what no tool writes, and headers patched in place.
namespace ziptest {

// The bytes of `data` packed with a ZIP method: stored (0), deflate (8), LZMA (14, without an end
// marker), zstd (93) or xz (95), each through its own library.
std::string PackWith(std::int32_t method, std::string_view data);

// Where a raw member's CRC and sizes are written: in its local header, or after its data in a data
// descriptor with or without the descriptor's signature (the central header has them anyway).
enum class TSizesAt { Header, SignedDescriptor, UnsignedDescriptor };

// A member of an archive written byte by byte, to make what no tool writes: a local header that
// names another member, or a directory entry that uses the local header and data of an earlier
// member (shifted by HeaderShift bytes, so that ranges cross instead of coincide).
struct TRawMember {
    std::string Name;
    std::string Data; // unpacked
    std::int32_t Method = 0;
    std::string LocalName = {}; // when not empty, the local header's name instead of Name
    int SharesWith = -1;        // the index of an earlier member whose bytes this entry points at
    std::int64_t HeaderShift = 0;
    std::uint16_t Flags = 0; // general-purpose bits of both headers
    std::string LocalExtra = {};
    std::string CentralExtra = {};
    TSizesAt SizesAt = TSizesAt::Header;
};

// What goes around the members of a raw archive.
struct TRawLayout {
    std::string Prefix = {};     // bytes before the archive, as a self-extractor's stub
    bool OffsetsAdjusted = true; // offsets count the prefix, as `zip -A` makes them, or not
    bool Zip64Records = false;   // the directory's place in zip64 records, the end record's fields all ones
    std::string Comment = {};
};
std::string RawZip(const std::vector<TRawMember>& members, const TRawLayout& layout = {});

// An archive of `count` copies of the first member of the archive `archive` (its bytes): packed
// bytes, flags, method, CRC and extra fields as they are, encryption included, each named
// "m0000000.txt" on; zip64 records give the count when it passes 65535. Its data descriptor, if
// any, is kept too, with its signature.
std::string CopiesOfFirstMember(std::string_view archive, std::size_t count);

// A Unicode Path extra field that gives `utf8Name` for the member stored as `storedName`.
std::string UnicodePathField(std::string_view storedName, std::string_view utf8Name, std::uint8_t version = 1);

// Text of `size` bytes in lines, varied enough that deflate works for its living.
std::string SampleText(std::size_t size, unsigned seed);

// Fields of a member's local and central headers, patched in place in archive bytes.
enum class THeaderField { Method, Crc, PackedSize, Size };
void PatchMember(std::string& archive, std::string_view memberName, THeaderField field, std::uint32_t value);

} // namespace ziptest
