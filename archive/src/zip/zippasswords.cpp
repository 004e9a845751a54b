#include "zippasswords.h"

#include "extractprogress.h"
#include "ziparchive.h"
#include "zipformat.h"
#include "zipunpack.h"

#include <array>

namespace {

// The most any encrypted data starts with: an AES-256 salt and the verifier.
constexpr std::size_t MostHeader = 16 + AesVerifierSize;

TArchiveProblem Unsupported(const TZipEntry& entry) {
    if ((entry.Flags & FlagStrongEncryption) != 0)
        return {NcEncryptionUnsupported, "PKWARE strong encryption"};
    if (entry.Method == MethodAes)
        return {NcEncryptionUnsupported, "AES without its extra field"};
    return {NcEncryptionUnsupported, {}};
}

} // namespace

TArchiveStatus TPasswordTrial::MayOpen(const TZipEntry& entry) const {
    if (entry.Encryption == TZipEntry::TEncryption::Unsupported)
        return Unsupported(entry);
    if (entry.Encrypted() && (!FPasswords || FPasswords->empty()))
        return TArchiveProblem{NcEncrypted, {}};
    return {};
}

TArchiveResult<TMemberKey> TPasswordTrial::KeyFor(const TZipArchive& archive, const TZipEntry& entry,
                                                  TExtractProgress& progress) {
    if (!entry.Encrypted())
        return TMemberKey();
    const std::size_t headerSize = EncryptionHeaderSize(entry);
    if (entry.PackedSize < headerSize + EncryptionTrailerSize(entry))
        return TArchiveProblem{NcDataError, "the encrypted data is shorter than its header"};
    std::array<unsigned char, MostHeader> header{};
    TArchiveResult<std::unique_ptr<TZipArchive::TReader>> packed = archive.OpenPacked(entry);
    if (!packed.Ok())
        return std::move(packed).Problem();
    TArchiveResult<std::size_t> read = packed.Value()->Read(header.data(), headerSize);
    if (!read.Ok())
        return std::move(read).Problem();
    if (read.Value() != headerSize)
        return TArchiveProblem{NcDataError, "the archive ends inside the member"};
    return Try(entry, std::span<const unsigned char>(header.data(), headerSize), progress);
}

TArchiveResult<TMemberKey> TPasswordTrial::Try(const TZipEntry& entry, std::span<const unsigned char> header,
                                               TExtractProgress& progress) {
    const TPasswordList& passwords = *FPasswords;
    const bool zipCrypto = entry.Encryption == TZipEntry::TEncryption::ZipCrypto;
    for (std::size_t turn = 0; turn < passwords.size(); ++turn) {
        // The one that fitted last first, then the others in order.
        const std::size_t at = turn == 0 ? FLastFitted : turn <= FLastFitted ? turn - 1 : turn;
        if (FTriesMade >= FTriesAllowed)
            return TArchiveProblem{NcPasswordTriesSpent, std::to_string(FTriesAllowed) + " tries"};
        if (progress.During())
            return StoppedProblem();
        const std::string_view password = passwords[at].View();
        if (zipCrypto) {
            if (ZipCryptoFits(entry, password, header)) {
                FLastFitted = at;
                return TMemberKey(entry, passwords, at, header);
            }
        } else if (std::optional<TAesKeys> keys = AesKeysIfFit(entry, password, header)) {
            FLastFitted = at;
            return TMemberKey(*keys);
        }
        ++FTriesMade;
    }
    return TArchiveProblem{NcNoPasswordFitted, {}};
}
