#pragma once

#include "zipresult.h"

#include <cstdint>
#include <optional>
#include <string>

// One member as the archive states it. Sizes and CRC are claims that reading checks.
struct TZipEntry {
    std::uint64_t Index = 0;
    // What users see, filters match and the file is written as: the stored name, or the UTF-8 name
    // of a Unicode Path field written for exactly that stored name.
    std::string Name;
    std::string StoredName; // the header's own bytes, no code-page conversion: what the checks compare
    std::uint64_t Size = 0;
    std::uint64_t PackedSize = 0;
    std::uint32_t Crc = 0;
    std::int32_t Method = 0;
    std::uint16_t Flags = 0;
    bool Encrypted = false;
    std::uint64_t HeaderOffset = 0; // of its local header in the file, bytes before the archive counted
    // Where its packed bytes start in the file; none when its local header cannot be read.
    std::optional<std::uint64_t> DataOffset;
    // A ZnSharedData problem when the entry shares its bytes with another or its local header
    // names another member.
    TZipStatus OwnData;
};
