#pragma once

#include "archiveresult.h"
#include "passwords.h"
#include "zipcrypt.h"

#include <cstddef>
#include <cstdint>

class TExtractProgress;
class TZipArchive;
struct TZipEntry;

// Tries the passwords of one extraction on its encrypted members, one member after another in the
// archive's order, on the extracting thread. The password that fitted the member before is tried
// first, then the others in the list's order. Deriving an AES key is slow on purpose, so the tries
// of passwords that do not fit are bounded: once `triesAllowed` are spent, no more are made, and
// the members after are told so.
class TPasswordTrial {
public:
    // `passwords` may be null: none were given.
    TPasswordTrial(TPasswords passwords, std::uint64_t triesAllowed)
        : FPasswords(std::move(passwords)), FTriesAllowed(triesAllowed) {}

    // Whether a password may open the entry: NcEncryptionUnsupported for encryption that is not
    // read, NcEncrypted when no password was given.
    TArchiveStatus MayOpen(const TZipEntry& entry) const;
    // The key that decrypts an entry that MayOpen lets through (an empty one when it is not
    // encrypted), or why there is none: NcNoPasswordFitted, NcPasswordTriesSpent, NcDataError for
    // a header that is not there, or StoppedProblem() when `progress` said stop between two tries.
    TArchiveResult<TMemberKey> KeyFor(const TZipArchive& archive, const TZipEntry& entry, TExtractProgress& progress);
    // Tries of passwords that did not fit, so far.
    std::uint64_t TriesMade() const { return FTriesMade; }

private:
    TArchiveResult<TMemberKey> Try(const TZipEntry& entry, std::span<const unsigned char> header,
                                   TExtractProgress& progress);

    TPasswords FPasswords;
    std::uint64_t FTriesAllowed;
    std::uint64_t FTriesMade = 0;
    std::size_t FLastFitted = 0;
};
