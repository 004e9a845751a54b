#include "zipcrypt.h"

#include "zipformat.h"

#include <nettle/hmac.h>
#include <nettle/memops.h>
#include <nettle/nettle-meta.h>
#include <nettle/pbkdf2.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr unsigned AesIterations = 1000; // WinZip's, for PBKDF2-HMAC-SHA1
constexpr std::size_t AesBlock = 16;

constexpr std::array<std::uint32_t, 256> CrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[n] = c;
    }
    return table;
}();

// ZipCrypto's three keys, as the password and the bytes decrypted so far leave them.
class TZipCryptoKeys {
public:
    explicit TZipCryptoKeys(std::string_view password) {
        for (const char c : password)
            Update(static_cast<unsigned char>(c));
    }
    ~TZipCryptoKeys() { WipeBytes(FKeys.data(), sizeof FKeys); }
    TZipCryptoKeys(const TZipCryptoKeys&) = delete;
    TZipCryptoKeys& operator=(const TZipCryptoKeys&) = delete;

    void Decrypt(unsigned char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint32_t t = (FKeys[2] | 2) & 0xFFFF;
            data[i] = static_cast<unsigned char>(data[i] ^ ((t * (t ^ 1)) >> 8));
            Update(data[i]);
        }
    }

private:
    static std::uint32_t Crc(std::uint32_t crc, unsigned char byte) {
        return (crc >> 8) ^ CrcTable[(crc ^ byte) & 0xFF];
    }
    void Update(unsigned char byte) {
        FKeys[0] = Crc(FKeys[0], byte);
        FKeys[1] = (FKeys[1] + (FKeys[0] & 0xFF)) * 134775813u + 1;
        FKeys[2] = Crc(FKeys[2], static_cast<unsigned char>(FKeys[1] >> 24));
    }

    std::array<std::uint32_t, 3> FKeys{0x12345678u, 0x23456789u, 0x34567890u};
};

// The last header byte's value: the CRC's high byte or, when the CRC follows the data in a
// descriptor and was not known when the header was written, the high byte of the DOS time.
std::uint8_t ZipCryptoCheckByte(const TZipEntry& entry) {
    if ((entry.Flags & FlagDescriptor) != 0)
        return static_cast<std::uint8_t>(entry.ModTime >> 8);
    return static_cast<std::uint8_t>(entry.Crc >> 24);
}

bool HeaderEndsWith(std::string_view password, std::span<const unsigned char> header, std::uint8_t check) {
    std::array<unsigned char, ZipCryptoHeaderSize> copy{};
    std::copy_n(header.begin(), ZipCryptoHeaderSize, copy.begin());
    TZipCryptoKeys(password).Decrypt(copy.data(), copy.size());
    const bool fits = copy.back() == check;
    WipeBytes(copy.data(), copy.size());
    return fits;
}

const nettle_cipher& AesCipher(std::size_t keySize) {
    return keySize == 16 ? nettle_aes128 : keySize == 24 ? nettle_aes192 : nettle_aes256;
}

class TZipCryptoDecryptor final : public TMemberDecryptor {
public:
    TZipCryptoDecryptor(std::string_view password, const std::array<unsigned char, ZipCryptoHeaderSize>& header)
        : FKeys(password) {
        std::array<unsigned char, ZipCryptoHeaderSize> copy = header;
        FKeys.Decrypt(copy.data(), copy.size());
        WipeBytes(copy.data(), copy.size());
    }
    void Decrypt(unsigned char* data, std::size_t size) override { FKeys.Decrypt(data, size); }
    bool Authentic(const unsigned char*) override { return true; }

private:
    TZipCryptoKeys FKeys;
};

// AES in WinZip's counter mode, whose counter is little-endian and starts at 1, with the
// authentication code taken of the encrypted bytes.
class TAesDecryptor final : public TMemberDecryptor {
public:
    explicit TAesDecryptor(const TAesKeys& keys)
        : FCipher(AesCipher(keys.Size)), FContext(std::make_unique<unsigned char[]>(FCipher.context_size)) {
        FCipher.set_encrypt_key(FContext.get(), keys.Cipher.data());
        hmac_sha1_set_key(&FMac, keys.Size, keys.Mac.data());
    }
    ~TAesDecryptor() override {
        WipeBytes(FContext.get(), FCipher.context_size);
        WipeBytes(&FMac, sizeof FMac);
        WipeBytes(FStream.data(), FStream.size());
    }
    TAesDecryptor(const TAesDecryptor&) = delete;
    TAesDecryptor& operator=(const TAesDecryptor&) = delete;

    void Decrypt(unsigned char* data, std::size_t size) override {
        hmac_sha1_update(&FMac, size, data);
        for (std::size_t i = 0; i < size;) {
            if (FUsed == FStream.size())
                Refill();
            const std::size_t n = std::min(size - i, FStream.size() - FUsed);
            for (std::size_t k = 0; k < n; ++k)
                data[i + k] ^= FStream[FUsed + k];
            FUsed += n;
            i += n;
        }
    }
    bool Authentic(const unsigned char* trailer) override {
        std::array<unsigned char, AesMacSize> mac{};
        hmac_sha1_digest(&FMac, mac.size(), mac.data());
        return memeql_sec(mac.data(), trailer, mac.size()) != 0;
    }

private:
    static constexpr std::size_t StreamBlocks = 256;

    // The key stream of the next StreamBlocks counter values.
    void Refill() {
        std::array<unsigned char, StreamBlocks * AesBlock> counters{};
        for (std::size_t block = 0; block < StreamBlocks; ++block) {
            ++FCounter;
            for (std::size_t byte = 0; byte < 8; ++byte)
                counters[block * AesBlock + byte] = static_cast<unsigned char>(FCounter >> (8 * byte));
        }
        FCipher.encrypt(FContext.get(), counters.size(), FStream.data(), counters.data());
        FUsed = 0;
    }

    const nettle_cipher& FCipher;
    std::unique_ptr<unsigned char[]> FContext;
    hmac_sha1_ctx FMac{};
    std::array<unsigned char, StreamBlocks * AesBlock> FStream{};
    std::size_t FUsed = StreamBlocks * AesBlock;
    std::uint64_t FCounter = 0;
};

// The bytes of an AES member's salt and of each key for its strength (1, 2 or 3); 0 for another.
std::size_t AesSaltSize(std::uint8_t strength) noexcept {
    return strength >= 1 && strength <= 3 ? 4 + 4 * std::size_t{strength} : 0;
}

std::size_t AesKeySize(std::uint8_t strength) noexcept {
    return strength >= 1 && strength <= 3 ? 8 + 8 * std::size_t{strength} : 0;
}

} // namespace

std::size_t EncryptionHeaderSize(const TZipEntry& entry) noexcept {
    switch (entry.Encryption) {
    case TZipEntry::TEncryption::ZipCrypto:
        return ZipCryptoHeaderSize;
    case TZipEntry::TEncryption::AesAe1:
    case TZipEntry::TEncryption::AesAe2:
        return AesSaltSize(entry.AesStrength) + AesVerifierSize;
    default:
        return 0;
    }
}

std::size_t EncryptionTrailerSize(const TZipEntry& entry) noexcept {
    const bool aes =
        entry.Encryption == TZipEntry::TEncryption::AesAe1 || entry.Encryption == TZipEntry::TEncryption::AesAe2;
    return aes ? AesMacSize : 0;
}

bool ZipCryptoFits(const TZipEntry& entry, std::string_view password, std::span<const unsigned char> header) {
    return HeaderEndsWith(password, header, ZipCryptoCheckByte(entry));
}

TAesKeys::~TAesKeys() {
    WipeBytes(Cipher.data(), Cipher.size());
    WipeBytes(Mac.data(), Mac.size());
}

std::optional<TAesKeys> AesKeysIfFit(const TZipEntry& entry, std::string_view password,
                                     std::span<const unsigned char> header) {
    const std::size_t keySize = AesKeySize(entry.AesStrength);
    const std::size_t saltSize = AesSaltSize(entry.AesStrength);
    std::array<unsigned char, 2 * 32 + AesVerifierSize> derived{};
    const std::size_t length = 2 * keySize + AesVerifierSize;
    pbkdf2_hmac_sha1(password.size(), reinterpret_cast<const std::uint8_t*>(password.data()), AesIterations, saltSize,
                     header.data(), length, derived.data());
    std::optional<TAesKeys> keys;
    if (std::memcmp(derived.data() + 2 * keySize, header.data() + saltSize, AesVerifierSize) == 0) {
        keys.emplace();
        keys->Size = keySize;
        std::copy_n(derived.begin(), keySize, keys->Cipher.begin());
        std::copy_n(derived.begin() + static_cast<std::ptrdiff_t>(keySize), keySize, keys->Mac.begin());
    }
    WipeBytes(derived.data(), derived.size());
    return keys;
}

TMemberKey::TMemberKey(const TZipEntry& entry, const TPasswordList& passwords, std::size_t fitted,
                       std::span<const unsigned char> header)
    : FKind(TKind::ZipCrypto), FCheck(ZipCryptoCheckByte(entry)), FPasswords(&passwords), FFirst(fitted),
      FFitted(fitted) {
    std::copy_n(header.begin(), ZipCryptoHeaderSize, FHeader.begin());
}

TMemberKey::TMemberKey(const TAesKeys& keys) : FKind(TKind::Aes), FAes(std::make_unique<TAesKeys>(keys)) {}

TMemberKey::~TMemberKey() = default;
TMemberKey::TMemberKey(TMemberKey&&) noexcept = default;
TMemberKey& TMemberKey::operator=(TMemberKey&&) noexcept = default;

std::unique_ptr<TMemberDecryptor> TMemberKey::Decryptor() const {
    if (FKind == TKind::Aes)
        return std::make_unique<TAesDecryptor>(*FAes);
    return std::make_unique<TZipCryptoDecryptor>((*FPasswords)[FFitted].View(), FHeader);
}

// After the password that passed first (maybe tried first for having fitted the member before),
// the others in the list's order.
bool TMemberKey::NextPassword() {
    if (FKind != TKind::ZipCrypto)
        return false;
    for (; FScan < FPasswords->size(); ++FScan) {
        if (FScan != FFirst && HeaderEndsWith((*FPasswords)[FScan].View(), FHeader, FCheck)) {
            FFitted = FScan++;
            return true;
        }
    }
    return false;
}
