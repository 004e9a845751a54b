/*
 * Finds where each member's bytes lie in a zip file and tells which members share bytes.
 * ReadEntrySpans tries the end records from the end of the file backwards, turns each into a
 * directory place and walks that directory, until one agrees with the caller's names. The spans it
 * gives are the input of FindSharedData, which reads the local headers and compares byte ranges.
 * Results go by position: index i is the same member in the names, the spans and the statuses.
 */
#include "zipspans.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>

namespace {

// These count only a record's fixed part; names, extra fields and comments come after it and are
// added separately.
constexpr std::size_t EndRecordSize = 22;
constexpr std::size_t MaxCommentSize = 0xFFFF;
constexpr std::size_t Zip64LocatorSize = 20;
constexpr std::size_t Zip64EndRecordSize = 56;
constexpr std::size_t CentralHeaderSize = 46;
constexpr std::size_t LocalHeaderSize = 30;
constexpr std::uint16_t Zip64ExtraId = 1;

// Reads a little-endian number of up to 8 bytes, starting from its last byte: 2C 01 gives 1, then
// 1 * 256 + 0x2C = 300.
std::uint64_t Le(const unsigned char* at, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes; i-- > 0;)
        value = value << 8 | at[i];
    return value;
}

// Numbers as the archive states them, unchecked until WalkDirectory holds them against the file
// size and the names.
struct TDirectoryPlace {
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
    std::uint64_t Count = 0;
};

// The directory that the end record at `at` (in the file) points to, read through the zip64
// records when the end record says so.
std::optional<TDirectoryPlace> PlaceFromEndRecord(const TReadAt& readAt, std::uint64_t at, const unsigned char* end) {
    TDirectoryPlace place{Le(end + 16, 4), Le(end + 12, 4), Le(end + 10, 2)};
    // Without this test the subtraction below would wrap round for an end record near the start of
    // the file.
    if (at < Zip64LocatorSize)
        return place;
    std::array<unsigned char, Zip64LocatorSize> locator{};
    if (!readAt(at - Zip64LocatorSize, locator.data(), locator.size()) || std::memcmp(locator.data(), "PK\6\7", 4) != 0)
        return place;
    std::array<unsigned char, Zip64EndRecordSize> end64{};
    // A locator whose target is unreadable or lacks the signature gives no place at all, so the
    // caller moves on to an earlier end record.
    if (!readAt(Le(locator.data() + 8, 8), end64.data(), end64.size()) || std::memcmp(end64.data(), "PK\6\6", 4) != 0)
        return std::nullopt;
    return TDirectoryPlace{Le(end64.data() + 48, 8), Le(end64.data() + 40, 8), Le(end64.data() + 32, 8)};
}

// The zip64 extra field's values replace the 32-bit fields that are all ones, in this order.
void ApplyZip64Extra(std::string_view extra, std::uint64_t size32, std::uint64_t& packedSize,
                     std::uint64_t& headerOffset) {
    // Each field is a 2-byte id, a 2-byte length and a body. A length that runs past the end is
    // cut to what is left, so the views never leave the extra data.
    while (extra.size() >= 4) {
        const auto* field = reinterpret_cast<const unsigned char*>(extra.data());
        std::size_t length = Le(field + 2, 2);
        std::string_view body = extra.substr(4, std::min(length, extra.size() - 4));
        extra.remove_prefix(std::min(extra.size(), 4 + length));
        if (Le(field, 2) != Zip64ExtraId)
            continue;
        const auto* next = reinterpret_cast<const unsigned char*>(body.data());
        std::size_t left = body.size();
        auto take = [&](std::uint64_t& value) {
            if (value != 0xFFFFFFFF || left < 8)
                return;
            value = Le(next, 8);
            next += 8;
            left -= 8;
        };
        // The unpacked size is not kept, but it must be taken first: when it is all ones too, its
        // 8 bytes stand before the packed size, which would otherwise get the wrong value.
        std::uint64_t size = size32;
        take(size);
        take(packedSize);
        take(headerOffset);
        return;
    }
}

std::optional<std::vector<TEntrySpan>> WalkDirectory(const TReadAt& readAt, std::uint64_t fileSize,
                                                     const TDirectoryPlace& place,
                                                     const std::vector<std::string>& names) {
    // Size is tested before it is subtracted, so the difference cannot wrap, and the string below
    // is never larger than the file.
    if (place.Count != names.size() || place.Size > fileSize || place.Offset > fileSize - place.Size)
        return std::nullopt;
    std::string directory(place.Size, '\0');
    if (!readAt(place.Offset, directory.data(), directory.size()))
        return std::nullopt;
    std::vector<TEntrySpan> spans;
    spans.reserve(names.size());
    std::size_t at = 0;
    for (const std::string& name : names) {
        // `at` never passes the directory's end, because the length test below covers the whole
        // entry before `at` moves on; the subtraction therefore cannot wrap.
        if (directory.size() - at < CentralHeaderSize || directory.compare(at, 4, "PK\1\2") != 0)
            return std::nullopt;
        const auto* header = reinterpret_cast<const unsigned char*>(directory.data() + at);
        std::size_t nameSize = Le(header + 28, 2);
        std::size_t extraSize = Le(header + 30, 2);
        std::size_t commentSize = Le(header + 32, 2);
        if (directory.size() - at - CentralHeaderSize < nameSize + extraSize + commentSize)
            return std::nullopt;
        std::string_view stored = std::string_view(directory).substr(at + CentralHeaderSize, nameSize);
        if (stored.substr(0, stored.find('\0')) != name) // libzip's names end at a NUL
            return std::nullopt;
        // The full stored name is kept, including anything after a NUL, since FindSharedData
        // compares it whole with the local header's name.
        TEntrySpan& span = spans.emplace_back(TEntrySpan{std::string(stored), Le(header + 42, 4), Le(header + 20, 4)});
        ApplyZip64Extra(std::string_view(directory).substr(at + CentralHeaderSize + nameSize, extraSize),
                        Le(header + 24, 4), span.PackedSize, span.HeaderOffset);
        at += CentralHeaderSize + nameSize + extraSize + commentSize;
    }
    return spans;
}

TZipProblem UnwalkableDirectory() {
    return {ZnDamagedArchive, "the central directory cannot be walked"};
}

} // namespace

TZipResult<std::vector<TEntrySpan>> ReadEntrySpans(const TReadAt& readAt, std::uint64_t fileSize,
                                                   const std::vector<std::string>& names) {
    // An end record may be followed by a comment of up to 65535 bytes, so it starts within the
    // last 65557 bytes; a shorter file is read whole.
    std::uint64_t tailStart = fileSize - std::min<std::uint64_t>(fileSize, EndRecordSize + MaxCommentSize);
    std::string tail(fileSize - tailStart, '\0');
    if (tail.size() < EndRecordSize || !readAt(tailStart, tail.data(), tail.size()))
        return UnwalkableDirectory();
    // The last end record that leads to the directory libzip read, as libzip may skip one that a
    // comment merely imitates.
    for (std::size_t at = tail.size() - EndRecordSize + 1; at-- > 0;) {
        // The first position tried is the last one with 22 bytes after it, so the fields read from
        // `end` lie inside the tail.
        if (tail.compare(at, 4, "PK\5\6") != 0)
            continue;
        auto* end = reinterpret_cast<const unsigned char*>(tail.data() + at);
        std::optional<TDirectoryPlace> place = PlaceFromEndRecord(readAt, tailStart + at, end);
        if (!place)
            continue;
        if (auto spans = WalkDirectory(readAt, fileSize, *place, names))
            return std::move(*spans);
    }
    return UnwalkableDirectory();
}

std::vector<TZipStatus> FindSharedData(const std::vector<TEntrySpan>& spans, const TReadAt& readAt) {
    // Statuses start out as success, so an entry skipped below for an unreadable header keeps
    // that.
    std::vector<TZipStatus> ownData(spans.size());
    std::map<std::uint64_t, std::uint64_t> kept; // start -> end of the entries kept, never overlapping
    std::string localName;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const TEntrySpan& span = spans[i];
        std::array<unsigned char, LocalHeaderSize> header{};
        // An unreadable local header is left to libzip, which reports it when the member is read.
        if (!readAt(span.HeaderOffset, header.data(), header.size()) || std::memcmp(header.data(), "PK\3\4", 4) != 0)
            continue;
        std::size_t nameSize = Le(header.data() + 26, 2);
        localName.assign(nameSize, '\0');
        if (!readAt(span.HeaderOffset + LocalHeaderSize, localName.data(), nameSize))
            continue;
        if (localName != span.Name) {
            ownData[i] = TZipProblem{ZnSharedData, "its local header names another member"};
            continue;
        }
        std::uint64_t start = span.HeaderOffset;
        std::uint64_t dataStart = start + LocalHeaderSize + nameSize + Le(header.data() + 28, 2);
        // The packed size is the archive's claim, so it is capped to keep the sum from wrapping to
        // a small end. With a header at 100, a 5-byte name, no extra field and 50 packed bytes,
        // the range is 100 to 185, end excluded.
        std::uint64_t end = dataStart + std::min(span.PackedSize, UINT64_MAX - dataStart);
        // As kept ranges never overlap, only the two neighbours matter: the first that starts at
        // or after `start`, and the one before it. After 100 to 185 is kept, an entry at 185
        // passes and one at 184 does not. Refused entries are not added, so they cannot rule out
        // later ones.
        auto after = kept.lower_bound(start);
        bool overlaps =
            (after != kept.end() && after->first < end) || (after != kept.begin() && std::prev(after)->second > start);
        if (overlaps)
            ownData[i] = TZipProblem{ZnSharedData, "its data overlaps another member's"};
        else
            kept.emplace(start, end);
    }
    return ownData;
}
