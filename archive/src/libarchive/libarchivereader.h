#pragma once

#include "archiveresult.h"
#include "extractsettings.h"
#include "uniquefd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct archive;
class TExtractProgress;

// No ordinary compressor gets near this ratio on data worth searching; zeros get thousands.
inline constexpr std::uint64_t PassByPerPackedByte = 64;

// One member as libarchive lists it.
struct TLibarchiveEntry {
    enum class TKind { File, Folder, Other }; // Other: a link, device, FIFO or socket
    // What users see and filters match: the UTF-8 name where libarchive can give one, else the
    // stored bytes (a tar's names in a legacy code page).
    std::string Name;
    TKind Kind = TKind::Other;
    std::uint64_t Size = 0; // declared; 0 when the archive does not say
    bool Encrypted = false;
    // Size is what the member holds: the archive states it for every member (a tar, cpio, 7z or
    // ISO 9660 header), so a 0 is an empty member rather than one whose size is not told.
    bool SizeExact = false;
};

// A tar (plain or compressed with gzip, bzip2, xz, lzma, lzip or zstd), 7z, rar, cpio or ISO 9660
// image read through libarchive, one member after the other. Only libarchive's built-in decoders
// are used, never an outside program. Every read of the file goes through this class, which is
// where a stop is seen and the bounds are kept, even in the middle of one libarchive call.
class TLibarchiveReader {
public:
    // Opens the archive and reads its first member's header: NcCannotOpen, NcNotAnArchive when libarchive
    // knows no archive in it, NcEncryptionUnsupported for encrypted headers, or NcDamagedArchive with libarchive's
    // reason.
    static TArchiveResult<std::unique_ptr<TLibarchiveReader>> Open(const std::string& path,
                                                                   const TUnpackBounds& bounds);
    ~TLibarchiveReader();
    TLibarchiveReader(const TLibarchiveReader&) = delete;
    TLibarchiveReader& operator=(const TLibarchiveReader&) = delete;

    // Asked during every read of the file from now on; may be null. Must outlive its use.
    void SetProgress(TExtractProgress* progress) { FProgress = progress; }

    // The next member, the rest of the one before passed by first; null at the end. A problem ends
    // the reading: NcDamagedArchive, NcUnpackBound, or StoppedProblem() when the progress said stop.
    TArchiveResult<const TLibarchiveEntry*> Next();
    // Up to `capacity` more bytes of the current member, 0 at its end, or a problem: NcDataError
    // for the member, or one that ends the reading as Next gives it (Ended() then says so).
    TArchiveResult<std::size_t> Read(void* buffer, std::size_t capacity);
    // True once a problem has ended the reading: Next gives it again.
    bool Ended() const { return FEnd.has_value(); }

    // Unpacked bytes passed by so far.
    std::uint64_t PassedBy() const { return FPassedBy; }

private:
    struct TCloser {
        void operator()(archive* handle) const noexcept;
    };

    TLibarchiveReader(TUniqueFd file, std::uint64_t fileSize, const TUnpackBounds& bounds);
    TArchiveStatus Start();
    TArchiveResult<const TLibarchiveEntry*> ReadHeader();
    TArchiveStatus PassRestBy();
    TArchiveStatus CheckPassedBy();
    TArchiveProblem Failure(TNoticeCode code);

    static long ReadInput(archive* handle, void* self, const void** buffer);
    static std::int64_t SkipInput(archive* handle, void* self, std::int64_t request);
    static std::int64_t SeekInput(archive* handle, void* self, std::int64_t offset, int whence);
    bool InputAllowed();

    TUniqueFd FFile;
    std::uint64_t FFileSize;
    std::uint64_t FFilePos = 0; // of the file descriptor, after the bytes buffered
    std::unique_ptr<unsigned char[]> FBuffer;
    // A small gzip file unpacked whole (UnpackWholeGzip): libarchive reads it instead of the file, and
    // FFill is its size.
    std::unique_ptr<unsigned char[]> FImage;
    std::size_t FFill = 0, FPos = 0;
    std::unique_ptr<archive, TCloser> FArchive;
    TLibarchiveEntry FMember;
    bool FFirstPending = false; // the first header is read and not yet handed out
    bool FEmpty = false;        // there was no first header: the archive holds no member
    bool FDataLeft = false;     // the current member's bytes are not all read
    std::uint64_t FPassByLimit;
    std::uint64_t FPassedBy = 0;
    std::uint64_t FWritten = 0; // bytes handed out by Read
    std::uint64_t FMemoryLimit;
    TUniqueFd FStatm; // /proc/self/statm, for the process's size; none when it cannot be read
    std::uint64_t FStartResident = 0;
    std::chrono::steady_clock::time_point FLastMemoryCheck;
    TExtractProgress* FProgress = nullptr;
    std::optional<TArchiveProblem> FEnd;
    std::optional<TArchiveProblem> FInputStop; // why the input was refused to libarchive
};
