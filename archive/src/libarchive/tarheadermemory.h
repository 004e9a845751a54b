#pragma once

#include <cstddef>
#include <cstdint>

// What libarchive holds for the long names and extended headers of the tar `image` beyond what it
// holds for an ordinary tar: it keeps such a header's bytes, the name or attributes it carries in
// several encodings, and each attribute apart. Read from the tar's own headers, which lie in the
// image in one piece: a member's data is passed by. LibarchiveHeadersAtMost when the image is no tar
// whose headers can be walked to their end (another kind, a damaged header).
std::uint64_t LibarchiveExtendedHeaderMemory(const unsigned char* image, std::size_t size);

// The most libarchive holds for them, as measured (the growth of a process that reads the headers,
// against an ordinary tar's): some 13 MiB for one member after a pax header of 1 MiB of attributes,
// which it keeps one by one, a long name of 1 MiB and a long link name of 1 MiB, the most it takes
// of each; 12 MiB without the link name, 7 MiB for the two long names alone.
inline constexpr std::uint64_t LibarchiveHeadersAtMost = 14u << 20;
