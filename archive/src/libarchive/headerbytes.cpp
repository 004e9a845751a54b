/*
 * Reads raw header bytes from an open file and decodes the numbers in them. THeaderCursor takes
 * its input through Bytes, which checks the end and moves FPos, so the 7z and xz decoders share
 * its lasting failure. A number that fails midway does not give back the bytes it passed.
 */
#include "headerbytes.h"

#include "uniquefd.h"

#include <unistd.h>

std::optional<std::vector<unsigned char>> BytesAt(int fd, std::uint64_t offset, std::size_t size) {
    std::vector<unsigned char> bytes(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = RetryOnEintr(
            [&] { return ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done)); });
        // A short read goes on from where it ended; end of file or an error gives nothing.
        if (got <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::uint64_t LittleEndian(const unsigned char* data, unsigned bytes) {
    std::uint64_t value = 0;
    for (unsigned i = bytes; i-- > 0;)
        value = value << 8 | data[i];
    return value;
}

std::optional<std::uint64_t> Lzma2Dictionary(std::uint8_t bits) {
    if (bits > 40)
        return std::nullopt;
    if (bits == 40)
        return 0xFFFFFFFFu;
    // 0 gives 2 << 11 = 4096 and 1 gives 3 << 11 = 6144; 40 would give 2 << 31, one more than 32
    // bits hold.
    return static_cast<std::uint64_t>(2 | (bits & 1)) << (bits / 2 + 11);
}

std::optional<std::uint8_t> THeaderCursor::Byte() {
    const unsigned char* byte = Bytes(1);
    if (byte == nullptr)
        return std::nullopt;
    return *byte;
}

const unsigned char* THeaderCursor::Bytes(std::uint64_t count) {
    // FPos never passes FSize, so the subtraction cannot wrap, as adding a huge count to FPos
    // could.
    if (FFailed || count > FSize - FPos) {
        FFailed = true;
        return nullptr;
    }
    const unsigned char* at = FData + FPos;
    FPos += static_cast<std::size_t>(count);
    return at;
}

std::optional<std::uint64_t> THeaderCursor::SevenZipNumber() {
    const std::optional<std::uint8_t> first = Byte();
    if (!first)
        return std::nullopt;
    std::uint64_t value = 0;
    unsigned mask = 0x80;
    for (unsigned i = 0; i < 8; ++i, mask >>= 1) {
        // For 0x81 0x02 the second byte gives 2, then the clear 0x40 bit ends the run and the low
        // bit of 0x81 adds 1 << 8: 258.
        if ((*first & mask) == 0)
            return value | static_cast<std::uint64_t>(*first & (mask - 1)) << (8 * i);
        const std::optional<std::uint8_t> next = Byte();
        if (!next)
            return std::nullopt;
        value |= static_cast<std::uint64_t>(*next) << (8 * i);
    }
    return value;
}

std::optional<std::uint64_t> THeaderCursor::XzNumber() {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < 9; ++i) {
        const std::optional<std::uint8_t> byte = Byte();
        if (!byte)
            return std::nullopt;
        value |= static_cast<std::uint64_t>(*byte & 0x7f) << (7 * i);
        if ((*byte & 0x80) == 0)
            return value;
    }
    // A ninth byte that still announces another fails the cursor for later reads too.
    FFailed = true;
    return std::nullopt;
}
