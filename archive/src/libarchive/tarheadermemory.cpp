#include "tarheadermemory.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace {

constexpr std::size_t Block = 512;
// What libarchive holds for each byte of a long name or an extended header, at most: the header's
// bytes, the name as bytes, wide characters and UTF-8, and an attribute's own allocations. Measured:
// 7 for a long name, 6 for a pax header of small attributes.
constexpr std::uint64_t HeldPerHeaderByte = 8;
// What an ordinary tar's headers take, such as pax headers of times and long names: within what
// libarchive was measured to hold for an ordinary tar.
constexpr std::uint64_t OrdinaryHeaders = 64u << 10;

// An octal field, or a base-256 one (its first byte's high bit set); nothing when it is neither.
std::optional<std::uint64_t> Number(const unsigned char* field, std::size_t size) {
    if ((field[0] & 0x80) != 0) {
        std::uint64_t value = field[0] & 0x7f;
        for (std::size_t i = 1; i < size; ++i) {
            if (value >> 56 != 0)
                return std::nullopt;
            value = value << 8 | field[i];
        }
        return value;
    }
    std::uint64_t value = 0;
    std::size_t i = 0;
    while (i < size && field[i] == ' ')
        ++i;
    bool digits = false;
    for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i, digits = true)
        value = value << 3 | static_cast<std::uint64_t>(field[i] - '0');
    for (; i < size; ++i)
        if (field[i] != ' ' && field[i] != '\0')
            return std::nullopt;
    return digits ? std::optional(value) : std::nullopt;
}

bool ChecksumFits(const unsigned char* header) {
    const std::optional<std::uint64_t> stated = Number(header + 148, 8);
    if (!stated)
        return false;
    // The checksum's own field counts as spaces.
    const std::uint64_t sum = std::accumulate(header, header + 148, std::uint64_t{0}) + 8 * ' ' +
                              std::accumulate(header + 156, header + Block, std::uint64_t{0});
    return sum == *stated;
}

bool Zeros(const unsigned char* header) {
    return std::all_of(header, header + Block, [](unsigned char c) { return c == 0; });
}

// A header that libarchive keeps for the entry after it, or for all that follow: GNU long names and
// link names, pax extended and global headers, Solaris extended headers.
bool KeptForWhatFollows(unsigned char type) {
    return type == 'L' || type == 'K' || type == 'x' || type == 'g' || type == 'X';
}

} // namespace

std::uint64_t LibarchiveExtendedHeaderMemory(const unsigned char* image, std::size_t size) {
    std::uint64_t pending = 0, mostForOne = 0, global = 0;
    std::size_t at = 0;
    // A piece of a header at the end is where libarchive stops.
    while (at + Block <= size) {
        const unsigned char* header = image + at;
        if (Zeros(header))
            break;
        const std::optional<std::uint64_t> stated = Number(header + 124, 12);
        if (!ChecksumFits(header) || !stated)
            return LibarchiveHeadersAtMost;
        const std::size_t rest = size - at - Block;
        // What lies past the image is never read: the tar ends there, cut short.
        const std::uint64_t bytes = std::min<std::uint64_t>(*stated, rest);
        const unsigned char type = header[156];
        if (type == 'g')
            global += bytes;
        else if (KeptForWhatFollows(type))
            pending += bytes;
        else {
            mostForOne = std::max(mostForOne, pending);
            pending = 0;
        }
        if (global + std::max(mostForOne, pending) >= LibarchiveHeadersAtMost / HeldPerHeaderByte)
            return LibarchiveHeadersAtMost;
        at += Block + static_cast<std::size_t>((bytes + Block - 1) / Block * Block);
    }
    const std::uint64_t held = HeldPerHeaderByte * (global + std::max(mostForOne, pending));
    return held <= OrdinaryHeaders ? 0 : held;
}
