#include "zipunpack.h"

#include "zipdecoders.h"
#include "zipformat.h"
#include "zipppmd.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Deflate cannot expand data more than about 1032 times; a larger claim is a lie that the
// streaming path, which never trusts the claim for memory, will expose.
constexpr std::uint64_t MaxDeflateRatio = 1032;
constexpr std::size_t StreamChunk = 256u << 10;

struct TDecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* ThreadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, TDecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

// Room for one member's unpacked bytes. Each thread keeps its room between members, so that large
// members do not map and unmap fresh memory every time; unusually large room is given back.
class TUnpackBuffer {
public:
    explicit TUnpackBuffer(std::size_t size) {
        size = std::max<std::size_t>(size, 1); // never a null pointer, even for an empty member
        if (Room().Capacity < size) {
            Room().Data.reset();
            Room().Data = std::make_unique_for_overwrite<unsigned char[]>(size);
            Room().Capacity = size;
        }
    }
    ~TUnpackBuffer() {
        if (Room().Capacity > KeptCapacity)
            Room() = {};
    }
    TUnpackBuffer(const TUnpackBuffer&) = delete;
    TUnpackBuffer& operator=(const TUnpackBuffer&) = delete;
    unsigned char* Get() { return Room().Data.get(); }

private:
    static constexpr std::size_t KeptCapacity = 16u << 20;
    struct TRoom {
        std::unique_ptr<unsigned char[]> Data;
        std::size_t Capacity = 0;
    };
    static TRoom& Room() {
        thread_local TRoom room;
        return room;
    }
};

TArchiveProblem DataProblem(std::string detail) {
    return {NcDataError, std::move(detail)};
}

// A member's packed bytes as read from the archive, decrypted when it is encrypted.
class TPackedSource {
public:
    virtual ~TPackedSource() = default;
    // Up to `capacity` bytes, 0 at the end, or the problem.
    virtual TArchiveResult<std::size_t> Read(unsigned char* buffer, std::size_t capacity) = 0;
    // Once the bytes wanted are read: what the bytes left and those after them say of them all (an
    // AES member's authentication code).
    virtual TArchiveStatus End() { return {}; }
};

class TArchivePacked final : public TPackedSource {
public:
    explicit TArchivePacked(std::unique_ptr<TZipArchive::TReader> reader) : FReader(std::move(reader)) {}
    TArchiveResult<std::size_t> Read(unsigned char* buffer, std::size_t capacity) override {
        return FReader->Read(buffer, capacity);
    }

private:
    std::unique_ptr<TZipArchive::TReader> FReader;
};

TArchiveProblem NotAuthentic() {
    return {NcNoPasswordFitted,
            "a password passed the verifier, but not the authentication code: a wrong password, or damaged data"};
}

// An encrypted member's data, decrypted as it is read: its header passed by first, and its
// trailer (the authentication code) checked at the End.
class TDecryptedPacked final : public TPackedSource {
public:
    TDecryptedPacked(std::unique_ptr<TPackedSource> packed, const TZipEntry& entry, const TMemberKey& key)
        : FPacked(std::move(packed)), FDecryptor(key.Decryptor()), FHeaderLeft(EncryptionHeaderSize(entry)),
          FLeft(entry.PackedSize - FHeaderLeft - EncryptionTrailerSize(entry)),
          FTrailerSize(EncryptionTrailerSize(entry)) {}

    TArchiveResult<std::size_t> Read(unsigned char* buffer, std::size_t capacity) override {
        if (TArchiveStatus passed = PassHeaderBy(); !passed.Ok())
            return std::move(passed).Problem();
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, FLeft));
        if (wanted == 0)
            return std::size_t{0};
        TArchiveResult<std::size_t> got = FPacked->Read(buffer, wanted);
        if (got.Ok()) {
            FDecryptor->Decrypt(buffer, got.Value());
            FLeft -= got.Value();
        }
        return got;
    }

    TArchiveStatus End() override {
        if (!FEnd)
            FEnd = Authenticate();
        return *FEnd;
    }

private:
    TArchiveStatus PassHeaderBy() {
        std::array<unsigned char, 32> header{};
        while (FHeaderLeft > 0) {
            TArchiveResult<std::size_t> got = FPacked->Read(header.data(), std::min(FHeaderLeft, header.size()));
            if (!got.Ok())
                return std::move(got).Problem();
            if (got.Value() == 0)
                return DataProblem("the archive ends inside the member");
            FHeaderLeft -= got.Value();
        }
        return {};
    }

    // The rest of the data goes through the decryptor, then the trailer must vouch for it all.
    TArchiveStatus Authenticate() {
        std::vector<unsigned char> rest(std::min<std::uint64_t>(FLeft, PackedChunk));
        while (FLeft > 0) {
            TArchiveResult<std::size_t> got = Read(rest.data(), rest.size());
            if (!got.Ok())
                return std::move(got).Problem();
            if (got.Value() == 0)
                return DataProblem("the archive ends inside the member");
        }
        WipeBytes(rest.data(), rest.size());
        std::array<unsigned char, AesMacSize> trailer{};
        for (std::size_t have = 0; have < FTrailerSize;) {
            TArchiveResult<std::size_t> got = FPacked->Read(trailer.data() + have, FTrailerSize - have);
            if (!got.Ok())
                return std::move(got).Problem();
            if (got.Value() == 0)
                return DataProblem("the archive ends inside the member");
            have += got.Value();
        }
        return FDecryptor->Authentic(trailer.data()) ? TArchiveStatus() : TArchiveStatus(NotAuthentic());
    }

    static constexpr std::size_t PackedChunk = 64u << 10;
    std::unique_ptr<TPackedSource> FPacked;
    std::unique_ptr<TMemberDecryptor> FDecryptor;
    std::size_t FHeaderLeft;
    std::uint64_t FLeft; // of the data
    std::size_t FTrailerSize;
    std::optional<TArchiveStatus> FEnd;
};

// Packed bytes unpacked by one of our decoders.
class TDecodedStream final : public TUnpackedStream {
public:
    TDecodedStream(std::unique_ptr<TPackedSource> packed, std::unique_ptr<TMemberDecoder> decoder, bool secret)
        : FPacked(std::move(packed)), FDecoder(std::move(decoder)),
          FBuffer(std::make_unique_for_overwrite<unsigned char[]>(PackedChunk)), FSecret(secret) {}
    ~TDecodedStream() override {
        if (FSecret)
            WipeBytes(FBuffer.get(), PackedChunk);
    }
    TDecodedStream(const TDecodedStream&) = delete;
    TDecodedStream& operator=(const TDecodedStream&) = delete;

    TArchiveResult<std::size_t> Read(unsigned char* buffer, std::size_t capacity) override {
        for (;;) {
            if (FInput.empty() && !FInputEnded) {
                if (TArchiveStatus refilled = Refill(); !refilled.Ok())
                    return std::move(refilled).Problem();
            }
            std::span<unsigned char> out(buffer, capacity);
            std::size_t inputBefore = FInput.size();
            if (TArchiveStatus decoded = FDecoder->Decode(FInput, out); !decoded.Ok())
                return std::move(decoded).Problem();
            std::size_t produced = capacity - out.size();
            if (produced > 0)
                return produced;
            if (FInput.size() != inputBefore)
                continue;
            if (FDecoder->Finished())
                return std::size_t{0}; // bytes after the end of the stream are not unpacked
            return DataProblem(FInput.empty() ? "the packed data ends early" : "the packed data cannot be unpacked");
        }
    }
    TArchiveStatus End() override { return FPacked->End(); }

private:
    static constexpr std::size_t PackedChunk = 64u << 10;

    TArchiveStatus Refill() {
        TArchiveResult<std::size_t> got = FPacked->Read(FBuffer.get(), PackedChunk);
        if (!got.Ok())
            return std::move(got).Problem();
        FInputEnded = got.Value() == 0;
        FInput = std::span<const unsigned char>(FBuffer.get(), got.Value());
        return {};
    }

    std::unique_ptr<TPackedSource> FPacked;
    std::unique_ptr<TMemberDecoder> FDecoder;
    std::unique_ptr<unsigned char[]> FBuffer;
    std::span<const unsigned char> FInput;
    bool FInputEnded = false;
    bool FSecret; // the packed bytes are decrypted ones, wiped after use
};

// A stored member's bytes: its packed bytes as they are.
class TStoredStream final : public TUnpackedStream {
public:
    explicit TStoredStream(std::unique_ptr<TPackedSource> packed) : FPacked(std::move(packed)) {}
    TArchiveResult<std::size_t> Read(unsigned char* buffer, std::size_t capacity) override {
        return FPacked->Read(buffer, capacity);
    }
    TArchiveStatus End() override { return FPacked->End(); }

private:
    std::unique_ptr<TPackedSource> FPacked;
};

TArchiveResult<std::unique_ptr<TUnpackedStream>> OpenStream(TZipArchive& archive, const TZipEntry& entry,
                                                            const TMemberKey& key) {
    // libarchive is handed the member's bytes as they are stored.
    if (entry.Method == MethodPpmd && key.Encrypted())
        return TArchiveProblem{NcEncryptionUnsupported, "PPMd"};
    if (entry.Method == MethodPpmd)
        return OpenPpmdStream(archive, entry);
    std::unique_ptr<TMemberDecoder> decoder = MakeDecoder(entry.Method, entry.Size);
    if (!decoder && entry.Method != MethodStore)
        return TArchiveProblem{NcUnsupportedMethod, "method " + std::to_string(entry.Method)};
    TArchiveResult<std::unique_ptr<TZipArchive::TReader>> reader = archive.OpenPacked(entry);
    if (!reader.Ok())
        return std::move(reader).Problem();
    std::unique_ptr<TPackedSource> packed = std::make_unique<TArchivePacked>(std::move(reader).Value());
    if (key.Encrypted())
        packed = std::make_unique<TDecryptedPacked>(std::move(packed), entry, key);
    if (!decoder)
        return std::unique_ptr<TUnpackedStream>(std::make_unique<TStoredStream>(std::move(packed)));
    return std::unique_ptr<TUnpackedStream>(
        std::make_unique<TDecodedStream>(std::move(packed), std::move(decoder), key.Encrypted()));
}

// Inflates a deflated member that FitsWholeBuffer from its `packedSize` packed bytes into `out`,
// room for exactly entry.Size bytes.
TArchiveStatus InflateWhole(const TZipEntry& entry, const unsigned char* packed, std::uint64_t packedSize,
                            unsigned char* out) {
    libdeflate_decompressor* decompressor = ThreadDecompressor();
    if (decompressor == nullptr)
        return DataProblem(std::strerror(ENOMEM));
    // Without a count to return, libdeflate insists on exactly entry.Size bytes of output.
    switch (libdeflate_deflate_decompress(decompressor, packed, packedSize, out, entry.Size, nullptr)) {
    case LIBDEFLATE_SUCCESS:
        return {};
    case LIBDEFLATE_SHORT_OUTPUT:
        return DataProblem("less data than the archive states");
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return DataProblem("more data than the archive states");
    default:
        return DataProblem("invalid deflate data");
    }
}

TArchiveStatus CheckCrc(const TZipEntry& entry, const unsigned char* data) {
    if (entry.HasCrc() && libdeflate_crc32(0, data, entry.Size) != entry.Crc)
        return DataProblem("CRC mismatch");
    return {};
}

// Gives `use` the member's unpacked bytes from its `packedSize` packed bytes, their size checked:
// a stored member's packed bytes themselves, else unpacked into the thread's room, which is wiped
// after use when the bytes are `secret`.
template <class Use>
TArchiveStatus WithPlainUnpacked(const TZipEntry& entry, const unsigned char* packed, std::uint64_t packedSize,
                                 bool secret, Use use) {
    if (entry.Method == MethodStore) {
        if (packedSize != entry.Size)
            return DataProblem("stored size and size disagree");
        return use(packed);
    }
    TUnpackBuffer unpacked(entry.Size);
    TArchiveStatus result = InflateWhole(entry, packed, packedSize, unpacked.Get());
    if (result.Ok())
        result = use(unpacked.Get());
    if (secret)
        WipeBytes(unpacked.Get(), entry.Size);
    return result;
}

TArchiveProblem NoZipCryptoPasswordFits() {
    return {NcNoPasswordFitted,
            "a password passed the check byte, but the data did not check out: a wrong password, or damaged data"};
}

// Whether a member whose data did not check out with the password in hand gets another password's
// turn; when it gets none, a ZipCrypto member's problem becomes that no password fitted.
bool AnotherPassword(TArchiveStatus& result, TMemberKey& key) {
    if (result.Ok() || result.Problem().Code != NcDataError || !key.MayTryAnother())
        return false;
    if (key.NextPassword())
        return true;
    result = NoZipCryptoPasswordFits();
    return false;
}

// Decrypts an encrypted member's packed bytes in place and gives `use` its unpacked bytes; the
// encrypted bytes are kept meanwhile when another password may be tried.
template <class Use>
TArchiveStatus WithDecrypted(const TZipEntry& entry, TMemberKey& key, unsigned char* packed, Use use) {
    const auto size =
        static_cast<std::size_t>(entry.PackedSize - EncryptionHeaderSize(entry) - EncryptionTrailerSize(entry));
    unsigned char* const data = packed + EncryptionHeaderSize(entry);
    std::unique_ptr<unsigned char[]> encrypted;
    if (key.MayTryAnother()) {
        encrypted = std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(size, 1));
        std::memcpy(encrypted.get(), data, size);
    }
    for (;;) {
        const std::unique_ptr<TMemberDecryptor> decryptor = key.Decryptor();
        decryptor->Decrypt(data, size);
        TArchiveStatus result = decryptor->Authentic(data + size) ? WithPlainUnpacked(entry, data, size, true, use)
                                                                  : TArchiveStatus(NotAuthentic());
        WipeBytes(data, size);
        if (!AnotherPassword(result, key))
            return result;
        std::memcpy(data, encrypted.get(), size);
    }
}

// Gives `use` the member's unpacked bytes, decrypted first when it is encrypted.
template <class Use>
TArchiveStatus WithUnpacked(const TZipEntry& entry, TMemberKey& key, unsigned char* packed, Use use) {
    if (key.Encrypted())
        return WithDecrypted(entry, key, packed, use);
    return WithPlainUnpacked(entry, packed, entry.PackedSize, false, use);
}

} // namespace

TArchiveProblem StoppedProblem() {
    return {NcWriteFailed, "the extraction was stopped"};
}

bool CanUnpack(std::int32_t method) noexcept {
    return method == MethodStore || method == MethodPpmd || HasOwnDecoder(method);
}

bool FitsWholeBuffer(const TZipEntry& entry, std::uint64_t limit) noexcept {
    if (entry.Size > limit || entry.PackedSize > limit)
        return false;
    if (entry.Method == MethodStore)
        return true;
    return entry.Method == MethodDeflate &&
           (entry.Size - std::min<std::uint64_t>(entry.Size, 1024)) / MaxDeflateRatio <= entry.PackedSize;
}

namespace {

TArchiveStatus WriteUnpackedMember(const TZipEntry& entry, const unsigned char* data, const TFolderHandle& folder,
                                   const std::string& leaf) {
    TArchiveResult<TOutputFile> file = TOutputFile::Create(folder, leaf);
    if (!file.Ok())
        return std::move(file).Problem();
    if (TArchiveStatus written = file.Value().Write(data, entry.Size); !written.Ok())
        return written;
    return file.Value().Commit();
}

} // namespace

// The CRC is checked first: `wanted` sees only bytes that check out.
TArchiveStatus WritePackedMember(const TZipEntry& entry, TMemberKey& key, unsigned char* packed,
                                 const TFolderOpener& folder, const std::string& leaf, const TBytesWanted& wanted,
                                 bool& noFile) {
    return WithUnpacked(entry, key, packed, [&](const unsigned char* data) {
        if (TArchiveStatus crc = CheckCrc(entry, data); !crc.Ok())
            return crc;
        noFile = wanted && !wanted(std::string_view(reinterpret_cast<const char*>(data), entry.Size));
        if (noFile)
            return TArchiveStatus();
        TArchiveResult<TFolderHandle> opened = folder();
        if (!opened.Ok())
            return TArchiveStatus(std::move(opened).Problem());
        return WriteUnpackedMember(entry, data, opened.Value(), leaf);
    });
}

TArchiveStatus CheckPackedMember(const TZipEntry& entry, TMemberKey& key, unsigned char* packed) {
    return WithUnpacked(entry, key, packed, [&](const unsigned char* data) { return CheckCrc(entry, data); });
}

namespace {

// The data problem of an AES member whose authentication code does not vouch for its bytes is
// that its password did not fit.
TArchiveStatus Explained(TUnpackedStream& stream, TArchiveStatus result) {
    if (result.Ok() || result.Problem().Code != NcDataError)
        return result;
    TArchiveStatus end = stream.End();
    return !end.Ok() && end.Problem().Code == NcNoPasswordFitted ? end : result;
}

// Unpacks a member piece by piece, its size and CRC checked, handing each piece to `take`, which
// returns a status; a stop asked of `progress` ends it. Pieces of a decrypted member are wiped
// after use.
template <class Take>
TArchiveStatus StreamThrough(TUnpackedStream& stream, const TZipEntry& entry, bool secret, TExtractProgress& progress,
                             Take take) {
    auto chunk = std::make_unique_for_overwrite<unsigned char[]>(StreamChunk);
    std::uint64_t total = 0;
    std::uint32_t crc = 0;
    TArchiveStatus result;
    for (;;) {
        if (progress.During()) {
            result = StoppedProblem();
            break;
        }
        TArchiveResult<std::size_t> got = stream.Read(chunk.get(), StreamChunk);
        if (!got.Ok()) {
            result = std::move(got).Problem();
            break;
        }
        if (got.Value() == 0) {
            result = stream.End();
            break;
        }
        total += got.Value();
        // Declared sizes lie: nothing beyond the size that the budget was asked for is written.
        if (total > entry.Size) {
            result = DataProblem("more data than the archive states");
            break;
        }
        crc = libdeflate_crc32(crc, chunk.get(), got.Value());
        if (result = take(chunk.get(), got.Value()); !result.Ok())
            break;
    }
    if (secret)
        WipeBytes(chunk.get(), StreamChunk);
    if (result.Ok() && total != entry.Size)
        result = DataProblem("less data than the archive states");
    else if (result.Ok() && entry.HasCrc() && crc != entry.Crc)
        result = DataProblem("CRC mismatch");
    return Explained(stream, std::move(result));
}

TArchiveStatus StreamOnce(TZipArchive& archive, const TZipEntry& entry, const TMemberKey& key,
                          const TFolderHandle& folder, const std::string& leaf, TExtractProgress& progress,
                          std::string* head, std::size_t headSize) {
    TArchiveResult<std::unique_ptr<TUnpackedStream>> stream = OpenStream(archive, entry, key);
    if (!stream.Ok())
        return std::move(stream).Problem();
    TArchiveResult<TOutputFile> created = TOutputFile::Create(folder, leaf);
    if (!created.Ok())
        return std::move(created).Problem();
    TOutputFile& file = created.Value();
    TArchiveStatus streamed = StreamThrough(
        *stream.Value(), entry, key.Encrypted(), progress, [&](const unsigned char* data, std::size_t size) {
            if (head && head->size() < headSize)
                head->append(reinterpret_cast<const char*>(data), std::min(size, headSize - head->size()));
            return file.Write(data, size);
        });
    if (!streamed.Ok())
        return streamed;
    return file.Commit();
}

TArchiveStatus CheckOnce(TZipArchive& archive, const TZipEntry& entry, const TMemberKey& key,
                         TExtractProgress& progress) {
    TArchiveResult<std::unique_ptr<TUnpackedStream>> stream = OpenStream(archive, entry, key);
    if (!stream.Ok())
        return std::move(stream).Problem();
    return StreamThrough(*stream.Value(), entry, key.Encrypted(), progress,
                         [](const unsigned char*, std::size_t) { return TArchiveStatus(); });
}

} // namespace

TArchiveStatus StreamMember(TZipArchive& archive, const TZipEntry& entry, TMemberKey& key, const TFolderHandle& folder,
                            const std::string& leaf, TExtractProgress& progress, std::string* head,
                            std::size_t headSize) {
    for (;;) {
        if (head)
            head->clear();
        TArchiveStatus result = StreamOnce(archive, entry, key, folder, leaf, progress, head, headSize);
        if (!AnotherPassword(result, key))
            return result;
    }
}

// Pieces once taken cannot be taken back: the key the member was opened with is the one tried.
TArchiveStatus ReadMemberPieces(TZipArchive& archive, const TZipEntry& entry, const TMemberKey& key,
                                TExtractProgress& progress, const TPieceTaker& take) {
    TArchiveResult<std::unique_ptr<TUnpackedStream>> stream = OpenStream(archive, entry, key);
    if (!stream.Ok())
        return std::move(stream).Problem();
    return StreamThrough(*stream.Value(), entry, key.Encrypted(), progress, take);
}

TArchiveStatus CheckStreamedMember(TZipArchive& archive, const TZipEntry& entry, TMemberKey& key,
                                   TExtractProgress& progress) {
    for (;;) {
        TArchiveStatus result = CheckOnce(archive, entry, key, progress);
        if (!AnotherPassword(result, key))
            return result;
    }
}
