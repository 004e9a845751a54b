#include "zipsalvage.h"

#include "zipformat.h"
#include "ziplocal.h"

#include <libdeflate.h>

#include <bit>
#include <cstring>
#include <optional>

namespace {

struct TDescriptor {
    std::uint32_t Crc = 0;
    std::uint64_t PackedSize = 0;
    std::uint64_t Size = 0;
    std::uint64_t End = 0; // just after it, where the next header should be
};

bool HeaderSignatureAt(std::span<const unsigned char> bytes) {
    if (bytes.size() < 4)
        return false;
    for (std::string_view signature :
         {LocalHeaderSignature, CentralHeaderSignature, Zip64EndRecordSignature, EndRecordSignature})
        if (SignatureAt(bytes.data(), signature))
            return true;
    return false;
}

// Looks for the data descriptor that ends the data starting at `dataAt`: its sizes, 8 bytes each
// after a zip64 local header (`wide`), must give the distance from there, and it may or may not
// start with its signature. As packed data may hold anything, a stored member's descriptor must
// also give the CRC and size of the bytes before it, and another's without a signature must be
// followed by a header or the end of the file.
class TDescriptorSearch {
public:
    TDescriptorSearch(TForwardReader& reader, std::uint64_t dataAt, bool wide, bool stored)
        : FReader(reader), FDataAt(dataAt), FWidth(wide ? 8 : 4), FStored(stored), FCrcAt(dataAt) {}

    std::optional<TDescriptor> Find() {
        // A signature, the CRC, both sizes, and the signature of the header after it.
        const std::size_t longest = 4 + Fields() + 4;
        for (std::uint64_t at = FDataAt;;) {
            FWindow = FReader.LookUpTo(at, TForwardReader::MaxLook);
            FWindowAt = at;
            if (FWindow.empty())
                return std::nullopt;
            const bool atEnd = at + FWindow.size() == FReader.End();
            // Every byte is a place the descriptor may start, so the common case, a size that is
            // not the distance, is ruled out first from a plain load.
            const std::size_t whole = FWindow.size() >= longest ? FWindow.size() - longest + 1 : 0;
            std::size_t i = 0;
            for (; i < whole; ++i)
                if (SizeFitsAt(i))
                    if (std::optional<TDescriptor> found = At(i, atEnd))
                        return found;
            if (atEnd) {
                for (; i < FWindow.size(); ++i)
                    if (std::optional<TDescriptor> found = At(i, atEnd))
                        return found;
                return std::nullopt;
            }
            CrcUpTo(at + i);
            at += i;
        }
    }

private:
    std::size_t Fields() const { return 4 + 2 * FWidth; }

    // Whether the low 32 bits of the packed size, unsigned (after the CRC) or signed (after the
    // signature and CRC), give the distance from the data's start to `i`. Needs 12 bytes from `i`.
    bool SizeFitsAt(std::size_t i) const {
        const auto distance = static_cast<std::uint32_t>(FWindowAt + i - FDataAt);
        return Le32(FWindow.data() + i + 4) == distance || Le32(FWindow.data() + i + 8) == distance;
    }

    static std::uint32_t Le32(const unsigned char* at) {
        std::uint32_t value = 0;
        std::memcpy(&value, at, sizeof value);
        if constexpr (std::endian::native == std::endian::big)
            value = __builtin_bswap32(value);
        return value;
    }

    std::optional<TDescriptor> At(std::size_t i, bool atEnd) {
        const std::span<const unsigned char> rest = FWindow.subspan(i);
        const std::uint64_t packed = FWindowAt + i - FDataAt;
        if (rest.size() >= 4 + Fields() && SignatureAt(rest.data(), DescriptorSignature) &&
            LeAt(rest.data() + 8, FWidth) == packed) {
            TDescriptor found = Read(rest.subspan(4), packed, FWindowAt + i + 4 + Fields());
            if (!FStored || StoredDataFits(found, i))
                return found;
        }
        if (rest.size() >= Fields() && LeAt(rest.data() + 4, FWidth) == packed) {
            TDescriptor found = Read(rest, packed, FWindowAt + i + Fields());
            const std::span<const unsigned char> next = rest.subspan(Fields());
            const bool followed = next.empty() ? atEnd : HeaderSignatureAt(next);
            if (FStored ? StoredDataFits(found, i) : followed)
                return found;
        }
        return std::nullopt;
    }

    TDescriptor Read(std::span<const unsigned char> fields, std::uint64_t packed, std::uint64_t end) const {
        return {static_cast<std::uint32_t>(LeAt(fields.data(), 4)), packed, LeAt(fields.data() + 4 + FWidth, FWidth),
                end};
    }

    bool StoredDataFits(const TDescriptor& found, std::size_t i) {
        CrcUpTo(FWindowAt + i);
        return found.Size == found.PackedSize && found.Crc == FCrc;
    }

    // Brings the CRC of the data up to `offset`, which is in the window, from where it stood.
    void CrcUpTo(std::uint64_t offset) {
        if (!FStored)
            return;
        FCrc = libdeflate_crc32(FCrc, FWindow.data() + (FCrcAt - FWindowAt), offset - FCrcAt);
        FCrcAt = offset;
    }

    TForwardReader& FReader;
    const std::uint64_t FDataAt;
    const std::size_t FWidth;
    const bool FStored;
    std::span<const unsigned char> FWindow;
    std::uint64_t FWindowAt = 0;
    std::uint32_t FCrc = 0;
    std::uint64_t FCrcAt; // the CRC covers the data up to here
};

} // namespace

std::vector<TZipEntry> WalkLocalHeaders(const TArchiveBytes& file) {
    std::vector<TZipEntry> entries;
    TForwardReader reader(file.ReadAt, 0, file.Size);
    std::uint64_t at = 0;
    while (std::optional<TLocalHeader> local = ReadLocalHeader(file, at)) {
        TZipEntry entry;
        entry.Index = entries.size();
        entry.Flags = local->Flags;
        entry.Encryption = local->Encryption.Encryption;
        entry.Method = local->Encryption.Method;
        entry.AesStrength = local->Encryption.AesStrength;
        entry.ModTime = local->ModTime;
        entry.SetNames(local->Name, local->UnicodeName);
        entry.HeaderOffset = at;
        entry.DataOffset = local->DataOffset;
        if ((local->Flags & FlagDescriptor) != 0) {
            // An encrypted member's stored bytes are not the ones its CRC was taken of.
            const bool stored = local->Method == MethodStore && !entry.Encrypted();
            std::optional<TDescriptor> descriptor =
                TDescriptorSearch(reader, local->DataOffset, local->Zip64, stored).Find();
            if (!descriptor)
                break;
            entry.Crc = descriptor->Crc;
            entry.PackedSize = descriptor->PackedSize;
            entry.Size = descriptor->Size;
            at = descriptor->End;
        } else {
            if (local->PackedSize > file.Size - local->DataOffset)
                break;
            entry.Crc = local->Crc;
            entry.PackedSize = local->PackedSize;
            entry.Size = local->Size;
            at = local->DataOffset + local->PackedSize;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}
