#pragma once

#include "archiveresult.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One member as the archive states it. Sizes and CRC are claims that reading checks. An archive
// may list millions of entries, so each holds little beyond its name.
struct TZipEntry {
    // Why an entry's packed bytes are not its own.
    enum class TShare : std::uint8_t {
        Own,
        NamedForAnother, // its local header names another member
        Overlapping,     // its bytes overlap another member's
    };
    // How its bytes are encrypted.
    enum class TEncryption : std::uint8_t {
        None,
        ZipCrypto,   // PKWARE's traditional encryption
        AesAe1,      // WinZip AES, with the CRC of the unpacked bytes
        AesAe2,      // WinZip AES, whose CRC field is not used
        Unsupported, // strong encryption, or AES whose extra field is missing or unknown
    };

    std::uint64_t Index = 0;
    // What users see, filters match and the file is written as: the stored name, or the UTF-8 name
    // of a Unicode Path field written for exactly that stored name.
    std::string Name;
    std::uint64_t Size = 0;
    std::uint64_t PackedSize = 0;
    std::uint64_t HeaderOffset = 0; // of its local header in the file, bytes before the archive counted
    // Where its packed bytes start in the file; none when its local header cannot be read.
    std::optional<std::uint64_t> DataOffset;
    std::uint32_t Crc = 0;
    std::int32_t Method = 0; // of its compression: for AES, the one its extra field gives
    std::uint16_t Flags = 0;
    TEncryption Encryption = TEncryption::None;
    TShare Share = TShare::Own;
    std::uint8_t AesStrength = 0; // 1, 2 or 3: a key of 128, 192 or 256 bits
    std::uint16_t ModTime = 0;    // DOS time: ZipCrypto's check byte when a data descriptor follows

    bool Encrypted() const { return Encryption != TEncryption::None; }
    // Whether the CRC field holds the CRC of the unpacked bytes (AE-2 leaves it 0: its MAC checks).
    bool HasCrc() const { return Encryption != TEncryption::AesAe2; }

    // The header's own bytes, no code-page conversion: what the checks compare.
    const std::string& StoredName() const { return FOtherStoredName ? *FOtherStoredName : Name; }
    // Sets Name to `shown` when there is one, else to `stored`, and StoredName to `stored`.
    void SetNames(std::string stored, std::optional<std::string> shown) {
        if (shown && *shown != stored) {
            Name = std::move(*shown);
            FOtherStoredName = std::make_shared<const std::string>(std::move(stored));
        } else {
            Name = std::move(stored);
            FOtherStoredName.reset();
        }
    }

    // Nothing when the entry's bytes are its own, else the NcSharedData problem that says why not.
    TArchiveStatus OwnData() const {
        switch (Share) {
        case TShare::Own:
            break;
        case TShare::NamedForAnother:
            return TArchiveProblem{NcSharedData, "its local header names another member"};
        case TShare::Overlapping:
            return TArchiveProblem{NcSharedData, "its data overlaps another member's"};
        }
        return {};
    }

private:
    // Set only when a Unicode Path field gave Name: most entries keep one name.
    std::shared_ptr<const std::string> FOtherStoredName;
};

// The memory that `count` entries, read from `headerBytes` bytes of their headers, take: in the
// list of entries and in what an extraction keeps for each of them.
inline std::uint64_t EntriesMemory(std::uint64_t count, std::uint64_t headerBytes) {
    return count * 2 * sizeof(TZipEntry) + headerBytes;
}
