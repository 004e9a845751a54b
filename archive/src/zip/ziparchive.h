#pragma once

#include "archiveresult.h"
#include "forwardreader.h"
#include "plainfile.h"
#include "uniquefd.h"
#include "zipentry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A member's packed bytes, PackedSize of them; shared so that a job can carry them cheaply.
using TPackedBytes = std::shared_ptr<unsigned char[]>;

// An archive opened read-only with its members listed: from its central directory or, when it was
// cut short, from the local headers before the cut. Not safe for use by two threads at once.
class TZipArchive {
public:
    // Opens the archive and lists its members, or gives the archive notice (cannot open, not a
    // ZIP, damaged). Only a plain file is read: a FIFO or device is refused without waiting on it.
    // An archive of at most `inMemoryLimit` bytes is read into memory in one go, so that reading
    // its members costs no system calls; a larger one is read from the file as needed.
    static TArchiveResult<std::unique_ptr<TZipArchive>> Open(const std::string& path, std::uint64_t inMemoryLimit);
    // The same for a file already opened with OpenPlainFile; `image`, when not null, holds it whole
    // (ReadWholeFile). Before its entries are listed, `takeMemory` is asked for what they take; when
    // it refuses, the archive is not opened (NcCannotOpen).
    static TArchiveResult<std::unique_ptr<TZipArchive>> Open(TPlainFile file, std::unique_ptr<unsigned char[]> image,
                                                             const TMemoryAsk& takeMemory);
    TZipArchive(const TZipArchive&) = delete;
    TZipArchive& operator=(const TZipArchive&) = delete;

    const std::vector<TZipEntry>& Entries() const { return FEntries; }
    std::uint64_t FileSize() const { return FFileSize; }
    // The archive notice of an archive that was still opened: one cut short, whose members were
    // found without a directory.
    const std::optional<TArchiveProblem>& Damage() const { return FDamage; }

    // The member's bytes as stored (still packed), exactly PackedSize of them, or a NcDataError
    // problem; packed bytes that would run past the end of the file are refused before any memory
    // is taken for them. Read only, but for an encrypted member's: they may be part of the
    // archive's image.
    TArchiveResult<TPackedBytes> ReadPacked(const TZipEntry& entry);

    // A member's packed bytes, read piece by piece.
    class TReader {
    public:
        // Up to `capacity` bytes, 0 at the end, or a NcDataError problem.
        TArchiveResult<std::size_t> Read(void* buffer, std::size_t capacity);

    private:
        friend class TZipArchive;
        TReader(const TZipArchive& archive, std::uint64_t at, std::uint64_t left)
            : FArchive(archive), FAt(at), FLeft(left) {}
        const TZipArchive& FArchive;
        std::uint64_t FAt;
        std::uint64_t FLeft;
    };
    // The member's packed bytes as a stream, or a NcDataError problem. A packed size that runs past
    // the end of the file is not trusted: the stream ends with the file, and a decoder that needed
    // more says so.
    TArchiveResult<std::unique_ptr<TReader>> OpenPacked(const TZipEntry& entry) const;

    // Asks, as the archive's entries were asked for, for `bytes` of memory that a member's decoder
    // takes beyond a few buffers (a PPMd model): once for the most that one member asks, since the
    // members are unpacked one after another and what was granted is held until the archive is
    // done with. False: not beside the other archives being searched now.
    bool TakeDecoderMemory(std::uint64_t bytes);

private:
    TZipArchive(std::unique_ptr<unsigned char[]> image, TUniqueFd fd, std::uint64_t fileSize)
        : FImage(std::move(image)), FFd(std::move(fd)), FFileSize(fileSize) {}
    TArchiveStatus ListMembers(const TMemoryAsk& takeMemory);
    bool ReadAt(std::uint64_t offset, void* data, std::size_t size) const;
    TArchiveBytes Bytes() const;

    // The whole file when it is read into memory; members' packed bytes are handed out as parts of it.
    std::shared_ptr<unsigned char[]> FImage;
    TUniqueFd FFd;           // the file when there is no image, else none
    std::uint64_t FFileSize; // no member's packed bytes can be more than this
    std::vector<TZipEntry> FEntries;
    std::optional<TArchiveProblem> FDamage;
    TMemoryAsk FTakeMemory;
    std::uint64_t FDecoderMemory = 0; // granted for the decoders so far
};
