#pragma once

#include "uniquefd.h"
#include "zipmaster.h"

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
    std::string SharedData; // why the entry shares its bytes with another, empty when it does not
};

// Why an archive could not be opened: the notice code and what the system or libzip said.
struct TZipOpenFailure {
    TZipNoticeCode Code = ZnCannotOpen;
    std::string Detail;
};

// The one wrapper of libzip: an archive opened read-only with its directory read. Not safe for
// use by two threads at once.
class TZipArchive {
public:
    // Opens the archive and reads its directory; null with `failure` filled when it cannot. Only
    // a plain file is read: a FIFO or device is refused without waiting on it. An archive of at most `inMemoryLimit`
    // bytes is read into memory in one go, so that reading its members costs no system calls; a larger one is read from
    // the file as needed.
    static std::unique_ptr<TZipArchive> Open(const std::string& path, std::uint64_t inMemoryLimit,
                                             TZipOpenFailure& failure);
    ~TZipArchive();
    TZipArchive(const TZipArchive&) = delete;
    TZipArchive& operator=(const TZipArchive&) = delete;

    const std::vector<TZipEntry>& Entries() const { return FEntries; }
    std::uint64_t FileSize() const { return FFileSize; }

    // The member's bytes as stored (still packed), exactly PackedSize of them. False with
    // `error` set when they cannot be read; a PackedSize beyond the file's size is refused before
    // any memory is taken for it.
    bool ReadPacked(const TZipEntry& entry, TPackedBytes& packed, std::string& error);

    // A member opened for reading its unpacked bytes through libzip's own decoders.
    class TReader {
    public:
        // Up to `capacity` bytes; 0 at the end, -1 on an error (see Error()).
        std::int64_t Read(void* buffer, std::uint64_t capacity);
        std::string Error() const;
        ~TReader();
        TReader(const TReader&) = delete;
        TReader& operator=(const TReader&) = delete;

    private:
        friend class TZipArchive;
        explicit TReader(zip_file* file) : FFile(file) {}
        zip_file* FFile;
    };
    // Null with `error` set when the member cannot be opened.
    std::unique_ptr<TReader> OpenUnpacked(const TZipEntry& entry, std::string& error);
    // The member's packed bytes as a stream, for methods that libzip cannot unpack.
    std::unique_ptr<TReader> OpenPacked(const TZipEntry& entry, std::string& error);

private:
    TZipArchive(zip* archive, std::unique_ptr<unsigned char[]> image, TUniqueFd fd, std::uint64_t fileSize)
        : FImage(std::move(image)), FFd(std::move(fd)), FArchive(archive), FFileSize(fileSize) {}
    bool ReadAt(std::uint64_t offset, void* data, std::size_t size) const;
    bool MarkSharedData(); // false when the directory cannot be walked

    std::unique_ptr<unsigned char[]> FImage; // the whole file when it is read into memory; outlives FArchive
    TUniqueFd FFd;                           // our own descriptor of the file when there is no image, else none
    zip* FArchive;
    std::uint64_t FFileSize; // no member's packed bytes can be more than this
    std::vector<TZipEntry> FEntries;
};
