#pragma once

#include "zipentry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The fields of a header's extra block that the readers use.

// Values whose header fields hold the zip64 marker, each replaced by the zip64 field's value
// where the field gives one; the field gives them in this order, only those that are marked (and
// then the disk, which is of no use here).
struct TZip64Values {
    std::uint64_t Size = 0;
    std::uint64_t PackedSize = 0;
    std::uint64_t HeaderOffset = 0;
};
void ApplyZip64Field(std::span<const unsigned char> extra, TZip64Values& values);

// True when the block holds a zip64 field: a member's data descriptor then has 8-byte sizes.
bool HasZip64Field(std::span<const unsigned char> extra);

// How a header says its member is encrypted, from its flags, its method and the WinZip AES field of
// its extra block, which gives an AES member's key strength and real method.
struct TEncryptionFields {
    TZipEntry::TEncryption Encryption = TZipEntry::TEncryption::None;
    std::int32_t Method = 0; // of its compression
    std::uint8_t AesStrength = 0;
};
TEncryptionFields EncryptionFields(std::uint16_t flags, std::int32_t method, std::span<const unsigned char> extra);

// Sets the entry's encryption, method and strength from its header's flags, method and extra block.
inline void SetEncryption(TZipEntry& entry, std::uint16_t flags, std::int32_t method,
                          std::span<const unsigned char> extra) {
    const TEncryptionFields fields = EncryptionFields(flags, method, extra);
    entry.Encryption = fields.Encryption;
    entry.Method = fields.Method;
    entry.AesStrength = fields.AesStrength;
}

// The UTF-8 name of a Unicode Path field written for `storedName` (its CRC is that name's);
// none when there is no such field, or when it was written for a name since changed.
std::optional<std::string> UnicodePathName(std::span<const unsigned char> extra, std::string_view storedName);
