#include "zipppmd.h"

#include "ziparchive.h"
#include "zipdecoders.h"
#include "zipformat.h"
#include "zipunpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t PackedChunk = 64u << 10;
// The model's parameters, the first two packed bytes: order, memory and how the model is restored.
constexpr std::size_t ParametersSize = 2;

void AppendLe(std::string& out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A local header for the member alone: the directory's method, CRC and sizes, no flags (nothing
// encrypted, no data descriptor after the bytes), and a name of one letter; the sizes in a zip64
// field when they need one.
std::string LocalHeaderFor(const TZipEntry& entry) {
    const bool zip64 = entry.Size >= Zip64Marker32 || entry.PackedSize >= Zip64Marker32;
    std::string header(LocalHeaderSignature);
    AppendLe(header, 63, 2);           // version needed: PPMd
    AppendLe(header, 0, 2);            // flags
    AppendLe(header, MethodPpmd, 2);   // method
    AppendLe(header, 0, 2);            // time
    AppendLe(header, (1 << 5) | 1, 2); // date: 1980-01-01
    AppendLe(header, entry.Crc, 4);    // CRC-32
    AppendLe(header, zip64 ? Zip64Marker32 : entry.PackedSize, 4);
    AppendLe(header, zip64 ? Zip64Marker32 : entry.Size, 4);
    AppendLe(header, 1, 2);                  // name length
    AppendLe(header, zip64 ? 4 + 16 : 0, 2); // extra length
    header += 'm';
    if (zip64) {
        AppendLe(header, 1, 2); // the zip64 field
        AppendLe(header, 16, 2);
        AppendLe(header, entry.Size, 8);
        AppendLe(header, entry.PackedSize, 8);
    }
    return header;
}

TArchiveProblem DataProblem(std::string detail) {
    return {NcDataError, std::move(detail)};
}

class TPpmdStream final : public TUnpackedStream {
public:
    TPpmdStream(std::unique_ptr<TZipArchive::TReader> packed, std::string lead)
        : FPacked(std::move(packed)), FLead(std::move(lead)),
          FBuffer(std::make_unique_for_overwrite<unsigned char[]>(PackedChunk)) {}

    // Hands libarchive the header and the packed bytes, and reads the member's header back.
    TArchiveStatus Start() {
        FArchive.reset(archive_read_new());
        if (!FArchive)
            return DataProblem(std::strerror(ENOMEM));
        archive* handle = FArchive.get();
        if (archive_read_support_format_zip_streamable(handle) != ARCHIVE_OK)
            return TArchiveProblem{NcUnsupportedMethod, "this libarchive reads no ZIP"};
        if (archive_read_open(handle, this, nullptr, &TPpmdStream::Input, nullptr) != ARCHIVE_OK)
            return Failure();
        archive_entry* entry = nullptr;
        if (archive_read_next_header(handle, &entry) != ARCHIVE_OK)
            return Failure();
        return {};
    }

    TArchiveResult<std::size_t> Read(unsigned char* buffer, std::size_t capacity) override {
        const la_ssize_t got = archive_read_data(FArchive.get(), buffer, capacity);
        if (got < 0)
            return Failure();
        return static_cast<std::size_t>(got);
    }

private:
    struct TCloser {
        void operator()(archive* handle) const noexcept { archive_read_free(handle); }
    };

    TArchiveProblem Failure() {
        if (FInputProblem)
            return *FInputProblem;
        const char* reason = archive_error_string(FArchive.get());
        return DataProblem(std::string("PPMd: ") + (reason != nullptr ? reason : "the data cannot be unpacked"));
    }

    static la_ssize_t Input(archive* handle, void* client, const void** buffer) {
        auto* self = static_cast<TPpmdStream*>(client);
        if (self->FLeadPos < self->FLead.size()) {
            *buffer = self->FLead.data() + self->FLeadPos;
            const std::size_t size = self->FLead.size() - self->FLeadPos;
            self->FLeadPos = self->FLead.size();
            return static_cast<la_ssize_t>(size);
        }
        TArchiveResult<std::size_t> got = self->FPacked->Read(self->FBuffer.get(), PackedChunk);
        if (!got.Ok()) {
            self->FInputProblem = std::move(got).Problem();
            archive_set_error(handle, EIO, "%s", self->FInputProblem->Detail.c_str());
            return -1;
        }
        *buffer = self->FBuffer.get();
        return static_cast<la_ssize_t>(got.Value());
    }

    std::unique_ptr<TZipArchive::TReader> FPacked;
    std::string FLead; // the local header and the packed bytes already read
    std::size_t FLeadPos = 0;
    std::unique_ptr<unsigned char[]> FBuffer;
    std::unique_ptr<archive, TCloser> FArchive;
    std::optional<TArchiveProblem> FInputProblem;
};

} // namespace

TArchiveResult<std::unique_ptr<TUnpackedStream>> OpenPpmdStream(TZipArchive& archive, const TZipEntry& entry) {
    TArchiveResult<std::unique_ptr<TZipArchive::TReader>> packed = archive.OpenPacked(entry);
    if (!packed.Ok())
        return std::move(packed).Problem();
    unsigned char parameters[ParametersSize] = {};
    TArchiveResult<std::size_t> got = packed.Value()->Read(parameters, sizeof parameters);
    if (!got.Ok())
        return std::move(got).Problem();
    if (got.Value() < sizeof parameters)
        return DataProblem("the packed data ends early");
    const std::uint64_t model = (((LeAt(parameters, ParametersSize) >> 4) & 0xFF) + 1) << 20;
    if (model > DecoderMemoryLimit)
        return TArchiveProblem{NcTooLarge, "its PPMd model needs " + std::to_string(model >> 20) + " MiB, more than " +
                                               std::to_string(DecoderMemoryLimit >> 20) + " MiB"};
    if (!archive.TakeDecoderMemory(model))
        return StoppedProblem();
    auto stream = std::make_unique<TPpmdStream>(std::move(packed).Value(),
                                                LocalHeaderFor(entry) +
                                                    std::string(reinterpret_cast<char*>(parameters), ParametersSize));
    if (TArchiveStatus started = stream->Start(); !started.Ok())
        return std::move(started).Problem();
    return std::unique_ptr<TUnpackedStream>(std::move(stream));
}
