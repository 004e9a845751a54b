#include "ziparchive.h"

#include "plainfile.h"
#include "zipdirectory.h"
#include "zipformat.h"
#include "zipsalvage.h"
#include "zipshareddata.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

TArchiveProblem DataProblem(std::string detail) {
    return {NcDataError, std::move(detail)};
}

// The memory its entries take was not granted: the archive is read again later.
TArchiveProblem NotGranted() {
    return {NcCannotOpen, "no memory for its directory beside the other archives being searched"};
}

std::string SalvagedDetail(std::size_t members) {
    if (members == 1)
        return "no central directory, the 1 whole member before the cut is searched";
    return "no central directory, the " + std::to_string(members) + " whole members before the cut are searched";
}

} // namespace

TArchiveResult<std::unique_ptr<TZipArchive>> TZipArchive::Open(const std::string& path, std::uint64_t inMemoryLimit) {
    TArchiveResult<TPlainFile> file = OpenPlainFile(path);
    if (!file.Ok())
        return std::move(file).Problem();
    std::unique_ptr<unsigned char[]> image;
    if (file.Value().Size <= inMemoryLimit) {
        TArchiveResult<std::unique_ptr<unsigned char[]>> read = ReadWholeFile(file.Value());
        if (!read.Ok())
            return std::move(read).Problem();
        image = std::move(read).Value();
    }
    return Open(std::move(file).Value(), std::move(image), {});
}

TArchiveResult<std::unique_ptr<TZipArchive>> TZipArchive::Open(TPlainFile file, std::unique_ptr<unsigned char[]> image,
                                                               const TMemoryAsk& takeMemory) {
    if (image)
        file.Fd.Reset(); // the image is all the archive needs
    std::unique_ptr<TZipArchive> opened(new TZipArchive(std::move(image), std::move(file.Fd), file.Size));
    if (TArchiveStatus listed = opened->ListMembers(takeMemory); !listed.Ok())
        return std::move(listed).Problem();
    opened->FTakeMemory = takeMemory;
    return opened;
}

bool TZipArchive::TakeDecoderMemory(std::uint64_t bytes) {
    if (bytes <= FDecoderMemory)
        return true;
    if (FTakeMemory && !FTakeMemory(bytes - FDecoderMemory))
        return false;
    FDecoderMemory = bytes;
    return true;
}

TArchiveStatus TZipArchive::ListMembers(const TMemoryAsk& takeMemory) {
    const TArchiveBytes bytes = Bytes();
    TDirectoryRead directory = ReadCentralDirectory(bytes, takeMemory);
    switch (directory.Fault) {
    case TDirectoryRead::Refused:
        return NotGranted();
    case TDirectoryRead::None:
        FEntries = std::move(directory.Entries);
        FindSharedData(FEntries, bytes, !FImage);
        return {};
    case TDirectoryRead::MultiDisk:
        return TArchiveProblem{NcDamagedArchive, "multi-disk archives are not supported"};
    case TDirectoryRead::NoEndRecord:
    case TDirectoryRead::Damaged:
        break;
    }
    // A file that begins like a ZIP (a local header) but has no directory was cut short or
    // damaged, and the members before the damage are still worth reading; anything else without
    // an end record is simply not a ZIP.
    std::array<unsigned char, LocalHeaderSignature.size()> head{};
    if (!ReadAt(0, head.data(), head.size()) || !SignatureAt(head.data(), LocalHeaderSignature)) {
        if (directory.Fault == TDirectoryRead::NoEndRecord)
            return TArchiveProblem{NcNotAnArchive, {}};
        return TArchiveProblem{NcDamagedArchive, "the central directory cannot be read"};
    }
    // As many entries as there is room for local headers.
    if (takeMemory && !takeMemory(EntriesMemory(FFileSize / LocalHeaderSize, FFileSize)))
        return NotGranted();
    FEntries = WalkLocalHeaders(bytes);
    if (FEntries.empty())
        return TArchiveProblem{NcDamagedArchive, "no central directory, and no whole member before the cut"};
    FDamage = TArchiveProblem{NcDamagedArchive, SalvagedDetail(FEntries.size())};
    return {};
}

bool TZipArchive::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
    if (offset > FFileSize || size > FFileSize - offset)
        return false;
    if (size == 0)
        return true; // `data` may then be null, which memcpy must not be given
    if (FImage) {
        std::memcpy(data, FImage.get() + offset, size);
        return true;
    }
    auto* next = static_cast<unsigned char*>(data);
    while (size > 0) {
        ssize_t got = RetryOnEintr([&] { return pread(FFd.Get(), next, size, static_cast<off_t>(offset)); });
        if (got <= 0) {
            if (got == 0)
                errno = EIO; // the file shrank since it was opened
            return false;
        }
        next += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

TArchiveBytes TZipArchive::Bytes() const {
    return {[this](std::uint64_t offset, void* data, std::size_t size) { return ReadAt(offset, data, size); },
            FFileSize};
}

TArchiveResult<TPackedBytes> TZipArchive::ReadPacked(const TZipEntry& entry) {
    if (!entry.DataOffset)
        return DataProblem("its local header is missing");
    if (entry.PackedSize > FFileSize)
        return DataProblem("the packed size claimed is larger than the archive");
    if (*entry.DataOffset > FFileSize - entry.PackedSize)
        return DataProblem("the archive ends inside the member");
    // Encrypted bytes are decrypted where they lie: they get a copy of their own.
    if (FImage && !entry.Encrypted())
        return TPackedBytes(FImage, FImage.get() + *entry.DataOffset);
    // Not zeroed: it is filled next. Never a null pointer, even for an empty member.
    TPackedBytes packed(new unsigned char[std::max<std::uint64_t>(entry.PackedSize, 1)]);
    if (!ReadAt(*entry.DataOffset, packed.get(), entry.PackedSize))
        return DataProblem(std::strerror(errno));
    return packed;
}

TArchiveResult<std::unique_ptr<TZipArchive::TReader>> TZipArchive::OpenPacked(const TZipEntry& entry) const {
    if (!entry.DataOffset)
        return DataProblem("its local header is missing");
    const std::uint64_t inFile = FFileSize - std::min(*entry.DataOffset, FFileSize);
    return std::unique_ptr<TReader>(new TReader(*this, *entry.DataOffset, std::min(entry.PackedSize, inFile)));
}

TArchiveResult<std::size_t> TZipArchive::TReader::Read(void* buffer, std::size_t capacity) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, FLeft));
    if (!FArchive.ReadAt(FAt, buffer, size))
        return DataProblem(std::strerror(errno));
    FAt += size;
    FLeft -= size;
    return size;
}
