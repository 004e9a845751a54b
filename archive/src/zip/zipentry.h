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
    std::int32_t Method = 0;
    std::uint16_t Flags = 0;
    bool Encrypted = false;
    TShare Share = TShare::Own;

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
