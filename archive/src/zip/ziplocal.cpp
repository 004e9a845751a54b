#include "ziplocal.h"

#include "zipextra.h"
#include "zipformat.h"

#include <algorithm>
#include <span>
#include <vector>

namespace {

// Most extras fit in this, so that one read takes the whole header.
constexpr std::size_t ExtraGuess = 128;

} // namespace

std::optional<TLocalHeader> ReadLocalHeader(const TArchiveBytes& file, std::uint64_t offset, std::size_t nameGuess) {
    if (offset > file.Size || file.Size - offset < LocalHeaderSize)
        return std::nullopt;
    const auto firstRead =
        static_cast<std::size_t>(std::min<std::uint64_t>(LocalHeaderSize + nameGuess + ExtraGuess, file.Size - offset));
    std::vector<unsigned char> bytes(firstRead);
    if (!file.ReadAt(offset, bytes.data(), bytes.size()) || !SignatureAt(bytes.data(), LocalHeaderSignature))
        return std::nullopt;
    const auto nameSize = static_cast<std::size_t>(LeAt(bytes.data() + 26, 2));
    const auto extraSize = static_cast<std::size_t>(LeAt(bytes.data() + 28, 2));
    const std::size_t whole = LocalHeaderSize + nameSize + extraSize;
    if (whole > bytes.size()) {
        const std::size_t have = bytes.size();
        bytes.resize(whole);
        if (!file.ReadAt(offset + have, bytes.data() + have, whole - have))
            return std::nullopt;
    }
    const unsigned char* const fixed = bytes.data();
    const std::span<const unsigned char> variable =
        std::span<const unsigned char>(bytes).subspan(LocalHeaderSize, nameSize + extraSize);
    const std::span<const unsigned char> extra = variable.subspan(nameSize);

    TLocalHeader header;
    header.Flags = static_cast<std::uint16_t>(LeAt(fixed + 6, 2));
    header.Method = static_cast<std::int32_t>(LeAt(fixed + 8, 2));
    header.ModTime = static_cast<std::uint16_t>(LeAt(fixed + 10, 2));
    header.Encryption = EncryptionFields(header.Flags, header.Method, extra);
    header.Crc = static_cast<std::uint32_t>(LeAt(fixed + 14, 4));
    TZip64Values values{.Size = LeAt(fixed + 22, 4), .PackedSize = LeAt(fixed + 18, 4)};
    ApplyZip64Field(extra, values);
    header.PackedSize = values.PackedSize;
    header.Size = values.Size;
    header.Name.assign(variable.begin(), variable.begin() + static_cast<std::ptrdiff_t>(nameSize));
    header.UnicodeName = UnicodePathName(extra, header.Name);
    header.Zip64 = HasZip64Field(extra);
    header.DataOffset = offset + LocalHeaderSize + nameSize + extraSize;
    return header;
}
