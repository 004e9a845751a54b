#pragma once

#include <cstdint>
#include <optional>

// What libarchive's 7z reader may hold at once for the 7z in the open file, as its header declares
// it: the largest of its folders' decoders (each dictionary no larger than what its coder unpacks,
// as libarchive unpacks one folder at a time) and the header, unpacked when it is packed, with
// what libarchive builds for each of its files. 0 when the header is damaged (libarchive stops at
// it); nothing when it cannot be read here: packed or encrypted in a way this does not unpack, a
// coder this does not know, or too large to look at.
std::optional<std::uint64_t> SevenZipMemory(int fd, std::uint64_t fileSize);
