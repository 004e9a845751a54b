#pragma once

#include "archiveresult.h"
#include "extractsettings.h"
#include "plainfile.h"
#include "uniquefd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct archive;
struct archive_entry;
class TExtractProgress;

// No ordinary compressor gets near this ratio on data worth searching; zeros get thousands.
inline constexpr std::uint64_t PassByPerPackedByte = 64;

// One member as libarchive lists it.
struct TLibarchiveEntry {
    enum class TKind { File, Folder, Other }; // Other: a symbolic link, device, FIFO or socket
    // Its place among every entry of the archive, links and devices counted, from 0.
    std::uint64_t Number = 0;
    // What users see and filters match: the UTF-8 name where libarchive can give one, else the
    // stored bytes (a tar's names in a legacy code page).
    std::string Name;
    TKind Kind = TKind::Other;
    std::uint64_t Size = 0; // declared; 0 when the archive does not say
    bool SizeSet = false;   // the archive states a size
    bool Encrypted = false;
    // Size is what the member holds: the archive states it for every member (a tar, cpio, 7z or
    // ISO 9660 header), so a 0 is an empty member rather than one whose size is not told.
    bool SizeExact = false;
    // For a hard link (a File), the name of the earlier entry whose file this one names too; the
    // bytes may come with either entry (a tar keeps them with the first name, a cpio with the
    // last). Empty for every other entry.
    std::string LinkTarget;
    // How many names its file has, as the archive states it (a cpio does; 0 when unknown).
    unsigned Links = 0;
};

// A tar (plain or compressed with gzip, bzip2, xz, lzma, lzip, lz4 or zstd), 7z, rar, cpio or ISO
// 9660 image read through libarchive, one member after the other. Only libarchive's built-in
// decoders are used, never an outside program. Every read of the file goes through this class,
// which is where a stop is seen and the bounds are kept, even in the middle of one libarchive call.
class TLibarchiveReader {
public:
    // Opens the archive and reads its first member's header: NcCannotOpen, NcNotAnArchive when libarchive
    // knows no archive in it, NcEncryptionUnsupported for encrypted headers, NcUnpackBound or
    // NcReaderLimit when a bound or what libarchive can read stops it at once, or NcDamagedArchive
    // with libarchive's reason.
    static TArchiveResult<std::unique_ptr<TLibarchiveReader>> Open(const std::string& path,
                                                                   const TUnpackBounds& bounds);
    // The same for a file opened already. The process's size is watched from here on: past
    // bounds.MemoryGrowth, `growthIsOwn` (when given) is asked whether the growth is this archive's
    // alone; when it says no, the reading stops as if the progress had said stop, with no notice.
    // A small gzip file's tar is unpacked whole first, and `takeMemory` (when given) is asked for
    // what libarchive holds for its long names and extended headers (LibarchiveReaderMemory leaves
    // it out), or for the most they may take when it is streamed after all: null, with no problem,
    // when it says no.
    static TArchiveResult<std::unique_ptr<TLibarchiveReader>>
    Open(TPlainFile file, const TUnpackBounds& bounds, std::function<bool()> growthIsOwn = {},
         const std::function<bool(std::uint64_t bytes)>& takeMemory = {});
    ~TLibarchiveReader();
    TLibarchiveReader(const TLibarchiveReader&) = delete;
    TLibarchiveReader& operator=(const TLibarchiveReader&) = delete;

    // Another reader of the same file from its first member, with the same bounds and progress and
    // the process's size measured from where this one measures it; it shares this one's file
    // handle. This one must outlive it.
    TArchiveResult<std::unique_ptr<TLibarchiveReader>> ReadAgain() const;

    // Asked during every read of the file from now on; may be null. Must outlive its use.
    void SetProgress(TExtractProgress* progress) { FProgress = progress; }

    // The next member, the rest of the one before passed by first; null at the end (and after it).
    // A problem ends
    // the reading: NcDamagedArchive, NcUnpackBound, NcReaderLimit, or StoppedProblem() when the
    // progress said stop.
    TArchiveResult<const TLibarchiveEntry*> Next();
    // Up to `capacity` more bytes of the current member, 0 at its end, or a problem: NcDataError
    // for the member, or one that ends the reading as Next gives it (Ended() then says so).
    TArchiveResult<std::size_t> Read(void* buffer, std::size_t capacity);
    // True once a problem has ended the reading: Next gives it again.
    bool Ended() const { return FEnd.has_value(); }

    // Whether an entry may name another's file: a tar, cpio or ISO 9660 image.
    bool MayHaveHardLinks() const;
    // Whether the format is a cpio, which keeps a file's bytes with its last name.
    bool IsCpio() const;

    // Unpacked bytes passed by so far.
    std::uint64_t PassedBy() const { return FPassedBy; }
    // Counts `bytes` unpacked again for this archive elsewhere (by another reader of it, for the
    // names of a hard-linked file): they may come to as much as this reader may pass by, and past
    // that the reading ends with NcUnpackBound.
    TArchiveStatus Charge(std::uint64_t bytes);

private:
    struct TCloser {
        void operator()(archive* handle) const noexcept;
    };
    // What a reader and those reading the same file again share.
    struct TShared {
        TUniqueFd File;
        std::uint64_t FileSize = 0;
        // A small gzip file unpacked whole (UnpackWholeGzip): libarchive reads it instead of the
        // file. Null when the file is read.
        std::unique_ptr<unsigned char[]> Image;
        std::size_t ImageSize = 0;
        TUniqueFd Statm; // /proc/self/statm, for the process's size; none when it cannot be read
        TUnpackBounds Bounds;
        std::function<bool()> GrowthIsOwn; // empty: the process's growth is this archive's
    };

    TLibarchiveReader(std::shared_ptr<const TShared> shared, std::uint64_t startResident);
    TArchiveStatus Begin();
    TArchiveStatus Start();
    int NextHeader(archive_entry** entry);
    TArchiveResult<const TLibarchiveEntry*> ReadHeader();
    TArchiveStatus PassRestBy();
    TArchiveStatus CheckPassedBy();
    TArchiveProblem Failure(TNoticeCode code);
    std::optional<TArchiveProblem> KnownLimit(const std::string& reason) const;
    bool MayReadToMemberAgain(long result) const;
    TArchiveStatus ReadToMemberAgain();

    static long ReadInput(archive* handle, void* self, const void** buffer);
    static std::int64_t SkipInput(archive* handle, void* self, std::int64_t request);
    static std::int64_t SeekInput(archive* handle, void* self, std::int64_t offset, int whence);
    bool InputAllowed();

    std::shared_ptr<const TShared> FShared;
    // Where libarchive reads next in the file (or in the image), and what of the buffer it has
    // not had yet: FBuffer holds the file's bytes up to FFilePos, from FFilePos - FFill.
    std::uint64_t FFilePos = 0;
    std::unique_ptr<unsigned char[]> FBuffer;
    std::size_t FFill = 0, FPos = 0;
    std::unique_ptr<archive, TCloser> FArchive;
    TLibarchiveEntry FMember;
    std::uint64_t FNextNumber = 0; // of the entry whose header is read next
    bool FFirstPending = false;    // the first header is read and not yet handed out
    bool FEmpty = false;           // there was no first header: the archive holds no member
    bool FAtEnd = false;           // the last header was read
    bool FDataLeft = false;        // the current member's bytes are not all read
    std::uint64_t FMemberRead = 0; // bytes of the current member handed out by Read
    // Attributes and sparse pieces of the members read, which libarchive holds in small blocks.
    std::uint64_t FSmallBlocks = 0;
    std::size_t FLongestName = 0; // of the members' names and links
    unsigned FReadsAgain = 0;     // times the archive was read again up to a member (ReadToMemberAgain)
    std::uint64_t FPassByLimit;
    std::uint64_t FPassedBy = 0;
    std::uint64_t FUnpackedAgain = 0; // Charge's
    std::uint64_t FWritten = 0;       // bytes handed out by Read
    std::uint64_t FMemoryLimit;
    std::uint64_t FStartResident = 0;
    std::chrono::steady_clock::time_point FLastMemoryCheck;
    TExtractProgress* FProgress = nullptr;
    std::optional<TArchiveProblem> FEnd;
    std::optional<TArchiveProblem> FInputStop; // why the input was refused to libarchive
};
