#pragma once

#include "forwardreader.h"
#include "zipextra.h"

#include <cstdint>
#include <optional>
#include <string>

// A member's local header as stored, with the zip64 field's sizes applied.
struct TLocalHeader {
    std::uint16_t Flags = 0;
    std::int32_t Method = 0;
    std::uint16_t ModTime = 0;
    TEncryptionFields Encryption; // what the flags, the method and the AES field say
    std::uint32_t Crc = 0;
    std::uint64_t PackedSize = 0;
    std::uint64_t Size = 0;
    std::string Name;                       // the stored bytes
    std::optional<std::string> UnicodeName; // from a Unicode Path field written for Name
    bool Zip64 = false;                     // a zip64 field is there: a data descriptor has 8-byte sizes
    std::uint64_t DataOffset = 0;           // just after the header, its name and extra
};

// The local header at `offset`; none when it has no signature there or is not all in the file.
// `nameGuess`, the length its name is likely to have, lets one read take it all.
std::optional<TLocalHeader> ReadLocalHeader(const TArchiveBytes& file, std::uint64_t offset, std::size_t nameGuess = 0);
