#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Exactly `size` bytes of the open file from `offset`, or nothing when the file holds fewer or
// cannot be read.
std::optional<std::vector<unsigned char>> BytesAt(int fd, std::uint64_t offset, std::size_t size);

// A little-endian number of `bytes` bytes at `data`.
std::uint64_t LittleEndian(const unsigned char* data, unsigned bytes);

// The dictionary an LZMA2 properties byte declares; nothing for an invalid one.
std::optional<std::uint64_t> Lzma2Dictionary(std::uint8_t bits);

// Reads numbers and bytes from a header in memory, one after the other; once a read runs past the
// end, every read after it gives nothing too.
class THeaderCursor {
public:
    THeaderCursor(const unsigned char* data, std::size_t size) : FData(data), FSize(size) {}

    std::optional<std::uint8_t> Byte();
    // `count` bytes from here, passed by; null past the end.
    const unsigned char* Bytes(std::uint64_t count);
    bool Skip(std::uint64_t count) { return Bytes(count) != nullptr || count == 0; }
    // A 7z number: the first byte's leading one bits tell how many bytes follow.
    std::optional<std::uint64_t> SevenZipNumber();
    // An xz number: seven bits a byte, lowest first, at most nine bytes.
    std::optional<std::uint64_t> XzNumber();
    std::size_t Left() const { return FFailed ? 0 : FSize - FPos; }
    std::size_t Position() const { return FPos; }

private:
    const unsigned char* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
    bool FFailed = false;
};
