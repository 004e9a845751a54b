#pragma once

#include "passwords.h"
#include "zipentry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

// The two ways of encrypting a ZIP member that are read: PKWARE's traditional encryption
// (ZipCrypto) and WinZip AES. A ZipCrypto member's data starts with 12 encrypted bytes whose last
// is a check byte; an AES member's with a salt and a 2-byte password verifier, and ends with a
// 10-byte authentication code (HMAC-SHA1) of its encrypted bytes. Either first check lets a wrong
// password through now and then (1 in 256, 1 in 65536): only the data's own check (the CRC, the
// authentication code) says that a password is right.

inline constexpr std::size_t ZipCryptoHeaderSize = 12;
inline constexpr std::size_t AesVerifierSize = 2;
inline constexpr std::size_t AesMacSize = 10;

// What the encrypted data starts with and ends with, beyond the packed bytes themselves; a member
// whose packed size is smaller than both is damaged.
std::size_t EncryptionHeaderSize(const TZipEntry& entry) noexcept;
std::size_t EncryptionTrailerSize(const TZipEntry& entry) noexcept;

// Whether `password` passes the member's first check, given the bytes its data starts with
// (EncryptionHeaderSize of them). For AES this derives the keys, which is slow on purpose; they
// are given back for the member's decryption.
bool ZipCryptoFits(const TZipEntry& entry, std::string_view password, std::span<const unsigned char> header);

// AES keys derived from a password and a salt, wiped when dropped.
struct TAesKeys {
    std::array<unsigned char, 32> Cipher{};
    std::array<unsigned char, 32> Mac{};
    std::size_t Size = 0; // of each key
    TAesKeys() = default;
    ~TAesKeys();
    TAesKeys(const TAesKeys&) = default;
    TAesKeys& operator=(const TAesKeys&) = default;
};
std::optional<TAesKeys> AesKeysIfFit(const TZipEntry& entry, std::string_view password,
                                     std::span<const unsigned char> header);

// Decrypts one member's data in place, piece by piece, in order.
class TMemberDecryptor {
public:
    virtual ~TMemberDecryptor() = default;
    virtual void Decrypt(unsigned char* data, std::size_t size) = 0;
    // Once every byte is decrypted: whether the trailer (EncryptionTrailerSize bytes) vouches for
    // them. Always true for ZipCrypto, which has none.
    virtual bool Authentic(const unsigned char* trailer) = 0;
};

// How one encrypted member is decrypted, once a password has passed its first check: that
// password's keys and, for ZipCrypto, the other passwords, for when its data does not check out.
// A member that is not encrypted has an empty key. Moves, is never copied, and wipes its keys.
class TMemberKey {
public:
    TMemberKey() = default;
    // ZipCrypto: passwords[fitted] passed the check byte of the member whose data starts with
    // `header`. The list must outlive the key.
    TMemberKey(const TZipEntry& entry, const TPasswordList& passwords, std::size_t fitted,
               std::span<const unsigned char> header);
    // AES, with the keys the fitting password gave.
    explicit TMemberKey(const TAesKeys& keys);
    ~TMemberKey();
    TMemberKey(TMemberKey&&) noexcept;
    TMemberKey& operator=(TMemberKey&&) noexcept;

    bool Encrypted() const { return FKind != TKind::None; }
    // Whether another password may be tried when the data does not check out (ZipCrypto).
    bool MayTryAnother() const { return FKind == TKind::ZipCrypto; }
    // A decryptor for the password in hand, with the data's header already taken in.
    std::unique_ptr<TMemberDecryptor> Decryptor() const;
    // Moves to the next password in the list that passes the check byte; false when none is left.
    bool NextPassword();

private:
    enum class TKind : std::uint8_t { None, ZipCrypto, Aes };
    TKind FKind = TKind::None;
    std::uint8_t FCheck = 0; // the byte ZipCrypto's header must end with
    const TPasswordList* FPasswords = nullptr;
    std::size_t FFirst = 0;  // the password that passed first
    std::size_t FFitted = 0; // the password in hand
    std::size_t FScan = 0;   // where NextPassword looks on from
    std::array<unsigned char, ZipCryptoHeaderSize> FHeader{};
    std::unique_ptr<TAesKeys> FAes;
};
