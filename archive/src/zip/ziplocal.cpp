#include "ziplocal.h"

#include "zipextra.h"
#include "zipformat.h"

#include <array>
#include <span>
#include <vector>

std::optional<TLocalHeader> ReadLocalHeader(const TArchiveBytes& file, std::uint64_t offset) {
    std::array<unsigned char, LocalHeaderSize> fixed{};
    if (!file.ReadAt(offset, fixed.data(), fixed.size()) || !SignatureAt(fixed.data(), LocalHeaderSignature))
        return std::nullopt;
    const auto nameSize = static_cast<std::size_t>(LeAt(fixed.data() + 26, 2));
    const auto extraSize = static_cast<std::size_t>(LeAt(fixed.data() + 28, 2));
    std::vector<unsigned char> variable(nameSize + extraSize);
    if (!file.ReadAt(offset + LocalHeaderSize, variable.data(), variable.size()))
        return std::nullopt;
    const std::span<const unsigned char> extra = std::span<const unsigned char>(variable).subspan(nameSize);

    TLocalHeader header;
    header.Flags = static_cast<std::uint16_t>(LeAt(fixed.data() + 6, 2));
    header.Method = static_cast<std::int32_t>(LeAt(fixed.data() + 8, 2));
    header.ModTime = static_cast<std::uint16_t>(LeAt(fixed.data() + 10, 2));
    header.Encryption = EncryptionFields(header.Flags, header.Method, extra);
    header.Crc = static_cast<std::uint32_t>(LeAt(fixed.data() + 14, 4));
    TZip64Values values{.Size = LeAt(fixed.data() + 22, 4), .PackedSize = LeAt(fixed.data() + 18, 4)};
    ApplyZip64Field(extra, values);
    header.PackedSize = values.PackedSize;
    header.Size = values.Size;
    header.Name.assign(variable.begin(), variable.begin() + static_cast<std::ptrdiff_t>(nameSize));
    header.UnicodeName = UnicodePathName(extra, header.Name);
    header.Zip64 = HasZip64Field(extra);
    header.DataOffset = offset + LocalHeaderSize + nameSize + extraSize;
    return header;
}
