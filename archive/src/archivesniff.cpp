#include "archivesniff.h"

#include "uniquefd.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <unistd.h>

namespace {

using namespace std::string_view_literals;

// Signatures at the start of the file.
constexpr std::array LeadingSignatures = {
    "\x1f\x8b"sv, // gzip
    "BZh"sv,      // bzip2
    "\xfd"
    "7zXZ\0"sv,             // xz
    "LZIP"sv,               // lzip
    "\x28\xb5\x2f\xfd"sv,   // zstd
    "\x04\x22\x4d\x18"sv,   // lz4
    "\x02\x21\x4c\x18"sv,   // lz4 in its legacy form
    "7z\xbc\xaf\x27\x1c"sv, // 7z
    "Rar!\x1a\x07"sv,       // rar and rar5
    "070707"sv,
    "070701"sv,
    "070702"sv, // cpio in its text forms
    "\xc7\x71"sv,
    "\x71\xc7"sv, // binary cpio, either byte order
};
constexpr std::size_t TarMagicAt = 257;
constexpr std::string_view TarMagic = "ustar";
constexpr std::size_t IsoMagicAt = 32769; // the first volume descriptor's identifier, after 16 system sectors
constexpr std::string_view IsoMagic = "CD001";

constexpr std::size_t HeadSize = 512;

std::string_view ReadAt(int fd, off_t offset, char* buffer, std::size_t size) {
    ssize_t got = RetryOnEintr([&] { return pread(fd, buffer, size, offset); });
    return got > 0 ? std::string_view(buffer, static_cast<std::size_t>(got)) : std::string_view();
}

// Whether `head`, the file's first bytes (512 of them unless it is shorter), begins as one of the
// other kinds does.
bool HeadSignature(std::string_view head) {
    for (std::string_view signature : LeadingSignatures)
        if (head.starts_with(signature))
            return true;
    return head.size() >= TarMagicAt + TarMagic.size() && head.substr(TarMagicAt, TarMagic.size()) == TarMagic;
}

} // namespace

bool HasOtherArchiveSignature(int fd) {
    std::array<char, HeadSize> buffer{};
    if (HeadSignature(ReadAt(fd, 0, buffer.data(), buffer.size())))
        return true;
    return ReadAt(fd, static_cast<off_t>(IsoMagicAt), buffer.data(), IsoMagic.size()) == IsoMagic;
}

bool HasOtherArchiveSignature(std::string_view bytes) {
    if (HeadSignature(bytes.substr(0, HeadSize)))
        return true;
    return bytes.size() >= IsoMagicAt + IsoMagic.size() && bytes.substr(IsoMagicAt, IsoMagic.size()) == IsoMagic;
}
