#pragma once

#include "uniquefd.h"
#include "zipresult.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A member's packed bytes, PackedSize of them; shared so that a job can carry them cheaply.
using TPackedBytes = std::shared_ptr<unsigned char[]>;

struct zip;
struct zip_file;

// One directory entry, as the archive states it. Sizes and CRC are claims that reading checks.
struct TZipEntry {
    std::uint64_t Index = 0;
    std::string Name; // the stored bytes, no code-page conversion
    std::uint64_t Size = 0;
    std::uint64_t PackedSize = 0;
    std::uint32_t Crc = 0;
    std::int32_t Method = 0;
    bool Encrypted = false;
    // A ZnSharedData problem when the entry shares its bytes with another or its local header
    // names another member.
    TZipStatus OwnData;
};

// The one wrapper of libzip: an archive opened read-only with its directory read. Not safe for
// use by two threads at once.
class TZipArchive {
public:
    // Opens the archive and reads its directory, or gives the archive notice (cannot open, not a
    // ZIP, damaged). Only a plain file is read: a FIFO or device is refused without waiting on it.
    // An archive of at most `inMemoryLimit` bytes is read into memory in one go, so that reading
    // its members costs no system calls; a larger one is read from the file as needed.
    static TZipResult<std::unique_ptr<TZipArchive>> Open(const std::string& path, std::uint64_t inMemoryLimit);
    ~TZipArchive();
    TZipArchive(const TZipArchive&) = delete;
    TZipArchive& operator=(const TZipArchive&) = delete;

    const std::vector<TZipEntry>& Entries() const { return FEntries; }
    std::uint64_t FileSize() const { return FFileSize; }

    // The member's bytes as stored (still packed), exactly PackedSize of them, or a ZnDataError
    // problem; a PackedSize beyond the file's size is refused before any memory is taken for it.
    TZipResult<TPackedBytes> ReadPacked(const TZipEntry& entry);

    // A member opened for reading its unpacked bytes through libzip's own decoders.
    class TReader {
    public:
        // Up to `capacity` bytes, 0 at the end, or a ZnDataError problem.
        TZipResult<std::size_t> Read(void* buffer, std::size_t capacity);
        ~TReader();
        TReader(const TReader&) = delete;
        TReader& operator=(const TReader&) = delete;

    private:
        friend class TZipArchive;
        explicit TReader(zip_file* file) : FFile(file) {}
        zip_file* FFile;
    };
    // The member opened for reading, or a ZnDataError problem.
    TZipResult<std::unique_ptr<TReader>> OpenUnpacked(const TZipEntry& entry);
    // The member's packed bytes as a stream, for methods that libzip cannot unpack.
    TZipResult<std::unique_ptr<TReader>> OpenPacked(const TZipEntry& entry);

private:
    TZipArchive(zip* archive, std::unique_ptr<unsigned char[]> image, TUniqueFd fd, std::uint64_t fileSize)
        : FImage(std::move(image)), FFd(std::move(fd)), FArchive(archive), FFileSize(fileSize) {}
    TZipStatus ReadEntries();
    bool ReadAt(std::uint64_t offset, void* data, std::size_t size) const;
    TZipStatus MarkSharedData();
    TZipResult<std::unique_ptr<TReader>> OpenMember(const TZipEntry& entry, int flags);

    std::unique_ptr<unsigned char[]> FImage; // the whole file when it is read into memory; outlives FArchive
    TUniqueFd FFd;                           // our own descriptor of the file when there is no image, else none
    zip* FArchive;
    std::uint64_t FFileSize; // no member's packed bytes can be more than this
    std::vector<TZipEntry> FEntries;
};
