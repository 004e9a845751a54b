#include "zipextra.h"

#include "zipformat.h"

#include <libdeflate.h>

namespace {

constexpr std::uint16_t Zip64FieldId = 0x0001;
constexpr std::uint16_t UnicodePathFieldId = 0x7075;
constexpr std::uint16_t AesFieldId = 0x9901;
constexpr std::size_t FieldHeaderSize = 4;

// The body of the first field with `id`. Bytes too few for a field header at the end are padding
// (Android's zipalign writes it); a field that claims more bytes than the block holds ends the
// walk, since nothing from there on can be trusted.
std::optional<std::span<const unsigned char>> FindField(std::span<const unsigned char> extra, std::uint16_t id) {
    while (extra.size() >= FieldHeaderSize) {
        const std::uint64_t fieldId = LeAt(extra.data(), 2);
        const std::uint64_t length = LeAt(extra.data() + 2, 2);
        if (length > extra.size() - FieldHeaderSize)
            return std::nullopt;
        if (fieldId == id)
            return extra.subspan(FieldHeaderSize, length);
        extra = extra.subspan(FieldHeaderSize + length);
    }
    return std::nullopt;
}

} // namespace

void ApplyZip64Field(std::span<const unsigned char> extra, TZip64Values& values) {
    std::optional<std::span<const unsigned char>> field = FindField(extra, Zip64FieldId);
    if (!field)
        return;
    std::span<const unsigned char> left = *field;
    for (std::uint64_t* value : {&values.Size, &values.PackedSize, &values.HeaderOffset}) {
        if (*value != Zip64Marker32 || left.size() < 8)
            continue;
        *value = LeAt(left.data(), 8);
        left = left.subspan(8);
    }
}

TEncryptionFields EncryptionFields(std::uint16_t flags, std::int32_t method, std::span<const unsigned char> extra) {
    using TEncryption = TZipEntry::TEncryption;
    TEncryptionFields fields{.Encryption = TEncryption::None, .Method = method, .AesStrength = 0};
    if ((flags & FlagEncrypted) == 0 && method != MethodAes)
        return fields;
    fields.Encryption = TEncryption::Unsupported;
    if ((flags & FlagStrongEncryption) != 0)
        return fields;
    if (method != MethodAes) {
        fields.Encryption = TEncryption::ZipCrypto;
        return fields;
    }
    // Version (1 or 2), "AE", strength (1 to 3), then the real method.
    const std::optional<std::span<const unsigned char>> aes = FindField(extra, AesFieldId);
    if (!aes || aes->size() < 7 || (*aes)[2] != 'A' || (*aes)[3] != 'E' || (*aes)[4] < 1 || (*aes)[4] > 3)
        return fields;
    const std::uint64_t version = LeAt(aes->data(), 2);
    if (version != 1 && version != 2)
        return fields;
    fields.Encryption = version == 1 ? TEncryption::AesAe1 : TEncryption::AesAe2;
    fields.AesStrength = (*aes)[4];
    fields.Method = static_cast<std::int32_t>(LeAt(aes->data() + 5, 2));
    return fields;
}

bool HasZip64Field(std::span<const unsigned char> extra) {
    return FindField(extra, Zip64FieldId).has_value();
}

std::optional<std::string> UnicodePathName(std::span<const unsigned char> extra, std::string_view storedName) {
    constexpr std::size_t VersionAndCrc = 5;
    std::optional<std::span<const unsigned char>> field = FindField(extra, UnicodePathFieldId);
    if (!field || field->size() <= VersionAndCrc || (*field)[0] != 1)
        return std::nullopt;
    if (LeAt(field->data() + 1, 4) != libdeflate_crc32(0, storedName.data(), storedName.size()))
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(field->data() + VersionAndCrc), field->size() - VersionAndCrc);
}
