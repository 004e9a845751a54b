#include "libarchivereader.h"

#include "extractprogress.h"
#include "plainfile.h"
#include "readermemory.h"
#include "tarheadermemory.h"
#include "wholegzip.h"
#include "zipunpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Past this many attributes and sparse pieces, or a name or link this long, the memory libarchive
// held for them is given back to the system once the archive is read: some 256 KiB at the least.
constexpr std::uint64_t TrimAfterSmallBlocks = 4096;
constexpr std::size_t TrimAfterName = 64u << 10;

// The file is read in large pieces but handed to libarchive in small slices, so that it comes back
// for input often: a stream of zeros unpacks thousands of bytes for every packed byte, and each
// return is where a stop is seen and the process's size checked.
constexpr std::size_t InputBuffer = 256u << 10;
constexpr std::size_t InputSlice = 8u << 10;
constexpr std::chrono::milliseconds MemoryCheckInterval{2};
constexpr std::size_t PassByChunk = 64u << 10;
// libarchive skips a damaged tar header and tries the next; this many in a row end the reading.
constexpr int MaxRetries = 64;
// Times one archive is read again from its start to get past what libarchive cannot read on from.
constexpr unsigned MaxReadsAgain = 8;

using TSupport = int (*)(archive*);
struct TSupported {
    TSupport Add;
    const char* Name;
};
// The archive kinds and compressions read, nothing else: no ZIP (ours reads those), and no filter
// that libarchive would hand to an outside program.
constexpr TSupported Supported[] = {
    {archive_read_support_format_tar, "tar"},   {archive_read_support_format_cpio, "cpio"},
    {archive_read_support_format_7zip, "7z"},   {archive_read_support_format_rar, "rar"},
    {archive_read_support_format_rar5, "rar5"}, {archive_read_support_format_iso9660, "ISO 9660"},
    {archive_read_support_filter_gzip, "gzip"}, {archive_read_support_filter_bzip2, "bzip2"},
    {archive_read_support_filter_xz, "xz"},     {archive_read_support_filter_lzma, "lzma"},
    {archive_read_support_filter_lzip, "lzip"}, {archive_read_support_filter_zstd, "zstd"},
    {archive_read_support_filter_lz4, "lz4"},
};

std::uint64_t SaturatedSum(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t SaturatedProduct(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b ? std::numeric_limits<std::uint64_t>::max()
                                                                       : a * b;
}

// The process's resident size from /proc/self/statm; 0 when it cannot be read.
std::uint64_t ResidentBytes(const TUniqueFd& statm) {
    if (!statm)
        return 0;
    char text[128];
    ssize_t got = pread(statm.Get(), text, sizeof text - 1, 0);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    unsigned long long pages = 0, resident = 0;
    if (std::sscanf(text, "%llu %llu", &pages, &resident) != 2)
        return 0;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

std::string Mebibytes(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

TLibarchiveEntry::TKind KindOf(archive_entry* entry) {
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        return TLibarchiveEntry::TKind::File;
    case 0: // a tar's hard link states no kind: it is the kind of the file it names
        return archive_entry_hardlink(entry) != nullptr ? TLibarchiveEntry::TKind::File
                                                        : TLibarchiveEntry::TKind::Other;
    case AE_IFDIR:
        return TLibarchiveEntry::TKind::Folder;
    default:
        return TLibarchiveEntry::TKind::Other;
    }
}

int BaseFormat(archive* handle) {
    return archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK;
}

// Whether the format's headers state every member's size, so that a size set is never a guess.
bool SizesExact(archive* handle) {
    const int base = BaseFormat(handle);
    return base == ARCHIVE_FORMAT_TAR || base == ARCHIVE_FORMAT_CPIO || base == ARCHIVE_FORMAT_7ZIP ||
           base == ARCHIVE_FORMAT_ISO9660;
}

// The window that the zstd frame at the start of `head` asks for, when it states one.
std::optional<std::uint64_t> ZstdWindow(const unsigned char* head, std::size_t size) {
    constexpr unsigned char Magic[] = {0x28, 0xb5, 0x2f, 0xfd};
    if (size < 6 || !std::equal(std::begin(Magic), std::end(Magic), head))
        return std::nullopt;
    const bool singleSegment = (head[4] & 0x20) != 0; // the frame's size stands for its window
    if (singleSegment)
        return std::nullopt;
    const unsigned exponent = head[5] >> 3, mantissa = head[5] & 7;
    const std::uint64_t base = std::uint64_t{1} << (10 + exponent);
    return base + base / 8 * mantissa;
}

} // namespace

void TLibarchiveReader::TCloser::operator()(archive* handle) const noexcept {
    archive_read_free(handle);
}

TLibarchiveReader::TLibarchiveReader(std::shared_ptr<const TShared> shared, std::uint64_t startResident)
    : FShared(std::move(shared)),
      FBuffer(FShared->Image ? nullptr : std::make_unique_for_overwrite<unsigned char[]>(InputBuffer)),
      FPassByLimit(
          SaturatedSum(FShared->Bounds.PassByAllowance, SaturatedProduct(FShared->FileSize, PassByPerPackedByte))),
      FMemoryLimit(FShared->Bounds.MemoryGrowth), FStartResident(startResident),
      FLastMemoryCheck(std::chrono::steady_clock::now()) {
    FFill = FShared->Image ? FShared->ImageSize : 0;
}

// Blocks freed stay with the allocator's arena of the thread that freed them, each lane's its own,
// and once one large block was freed, blocks of some MiB are taken from the arena too: a tar of
// many attributes or long names would leave every lane as large as the largest it read.
TLibarchiveReader::~TLibarchiveReader() {
    FArchive.reset();
    if (FSmallBlocks >= TrimAfterSmallBlocks || FLongestName >= TrimAfterName)
        malloc_trim(0);
}

TArchiveResult<std::unique_ptr<TLibarchiveReader>> TLibarchiveReader::Open(const std::string& path,
                                                                           const TUnpackBounds& bounds) {
    TArchiveResult<TPlainFile> file = OpenPlainFile(path);
    if (!file.Ok())
        return std::move(file).Problem();
    return Open(std::move(file).Value(), bounds);
}

TArchiveResult<std::unique_ptr<TLibarchiveReader>>
TLibarchiveReader::Open(TPlainFile file, const TUnpackBounds& bounds, std::function<bool()> growthIsOwn,
                        const std::function<bool(std::uint64_t bytes)>& takeMemory) {
    auto shared = std::make_shared<TShared>();
    shared->File = std::move(file.Fd);
    shared->FileSize = file.Size;
    shared->Bounds = bounds;
    shared->GrowthIsOwn = std::move(growthIsOwn);
    shared->Statm.Reset(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC));
    const std::uint64_t startResident = ResidentBytes(shared->Statm);
    if (std::optional<TUnpackedImage> image = UnpackWholeGzip(shared->File.Get(), shared->FileSize)) {
        shared->Image = std::move(image->Bytes);
        shared->ImageSize = image->Size;
    }
    if (takeMemory) {
        const std::uint64_t headers = shared->Image
                                          ? LibarchiveExtendedHeaderMemory(shared->Image.get(), shared->ImageSize)
                                      : WholeGzipSize(shared->File.Get(), shared->FileSize) ? LibarchiveHeadersAtMost
                                                                                            : 0;
        if (headers != 0 && !takeMemory(headers))
            return std::unique_ptr<TLibarchiveReader>();
    }
    std::unique_ptr<TLibarchiveReader> opened(new TLibarchiveReader(std::move(shared), startResident));
    if (TArchiveStatus started = opened->Start(); !started.Ok())
        return std::move(started).Problem();
    return opened;
}

TArchiveResult<std::unique_ptr<TLibarchiveReader>> TLibarchiveReader::ReadAgain() const {
    std::unique_ptr<TLibarchiveReader> again(new TLibarchiveReader(FShared, FStartResident));
    again->FProgress = FProgress;
    if (TArchiveStatus started = again->Start(); !started.Ok())
        return std::move(started).Problem();
    return again;
}

// A new libarchive handle on the file from its start, before its first header.
TArchiveStatus TLibarchiveReader::Begin() {
    FFilePos = 0;
    FPos = 0;
    FFill = FShared->Image ? FShared->ImageSize : 0;
    FNextNumber = 0;
    FAtEnd = false;
    FArchive.reset(archive_read_new());
    if (!FArchive)
        return TArchiveProblem{NcCannotOpen, std::strerror(ENOMEM)};
    archive* handle = FArchive.get();
    for (const TSupported& support : Supported)
        if (support.Add(handle) != ARCHIVE_OK)
            return TArchiveProblem{NcCannotOpen, std::string("this libarchive has no built-in ") + support.Name};
    archive_read_set_read_callback(handle, &TLibarchiveReader::ReadInput);
    archive_read_set_skip_callback(handle, &TLibarchiveReader::SkipInput);
    archive_read_set_seek_callback(handle, &TLibarchiveReader::SeekInput);
    archive_read_set_callback_data(handle, this);
    if (archive_read_open1(handle) != ARCHIVE_OK)
        return Failure(NcCannotOpen);
    return {};
}

TArchiveStatus TLibarchiveReader::Start() {
    if (TArchiveStatus begun = Begin(); !begun.Ok())
        return begun;
    TArchiveResult<const TLibarchiveEntry*> first = ReadHeader();
    if (!first.Ok())
        return std::move(first).Problem();
    FFirstPending = true;
    FEmpty = first.Value() == nullptr;
    return {};
}

// What the reading failed with: the bound or stop that refused libarchive its input, a limit of
// libarchive's own, an archive that libarchive recognised none in, encrypted headers, or `code`
// with libarchive's reason.
TArchiveProblem TLibarchiveReader::Failure(TNoticeCode code) {
    if (FInputStop)
        return *FInputStop;
    archive* handle = FArchive.get();
    const char* said = archive_error_string(handle);
    const std::string reason = said != nullptr ? said : "";
    if (std::optional<TArchiveProblem> limit = KnownLimit(reason))
        return *limit;
    if (archive_format(handle) == 0 && code != NcDataError)
        return {NcNotAnArchive, {}};
    if (archive_read_has_encrypted_entries(handle) > 0 && code != NcDataError)
        return {NcEncryptionUnsupported, {}};
    return {code, reason};
}

// The reasons libarchive gives for what it refuses to read although the archive is sound.
std::optional<TArchiveProblem> TLibarchiveReader::KnownLimit(const std::string& reason) const {
    if (reason.find(ZSTD_getErrorString(ZSTD_error_frameParameter_windowTooLarge)) != std::string::npos) {
        unsigned char head[6] = {};
        const ssize_t got = FShared->Image ? 0 : pread(FShared->File.Get(), head, sizeof head, 0);
        const std::optional<std::uint64_t> window =
            got > 0 ? ZstdWindow(head, static_cast<std::size_t>(got)) : std::nullopt;
        return TArchiveProblem{NcUnpackBound, "a zstd frame needs a window of " +
                                                  (window ? Mebibytes(*window) : std::string("more")) +
                                                  ", and at most " + Mebibytes(ZstdWindowAllowed) + " may be taken"};
    }
    // libarchive's tar reader takes the names and extended headers of its special entries up to 1 MiB.
    if (reason == "Special header too large")
        return TArchiveProblem{NcReaderLimit, "a long name or extended header of more than 1 MiB"};
    return std::nullopt;
}

int TLibarchiveReader::NextHeader(archive_entry** entry) {
    int result = ARCHIVE_RETRY;
    for (int tries = 0; result == ARCHIVE_RETRY && tries < MaxRetries; ++tries)
        result = archive_read_next_header(FArchive.get(), entry);
    return result;
}

TArchiveResult<const TLibarchiveEntry*> TLibarchiveReader::ReadHeader() {
    archive_entry* entry = nullptr;
    const int result = NextHeader(&entry);
    if (result == ARCHIVE_EOF) {
        FAtEnd = true;
        return static_cast<const TLibarchiveEntry*>(nullptr);
    }
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN)
        return Failure(NcDamagedArchive);
    const char* name = archive_entry_pathname_utf8(entry);
    if (name == nullptr)
        name = archive_entry_pathname(entry);
    const char* target = archive_entry_hardlink_utf8(entry);
    if (target == nullptr)
        target = archive_entry_hardlink(entry);
    const bool sizeSet = archive_entry_size_is_set(entry) != 0;
    FMember = {.Number = FNextNumber++,
               .Name = name != nullptr ? name : "",
               .Kind = KindOf(entry),
               .Size = sizeSet ? static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0)) : 0,
               .SizeSet = sizeSet,
               .Encrypted = archive_entry_is_data_encrypted(entry) != 0,
               .SizeExact = sizeSet && SizesExact(FArchive.get()),
               .LinkTarget = target != nullptr ? target : "",
               .Links = archive_entry_nlink(entry)};
    FDataLeft = true;
    FMemberRead = 0;
    FSmallBlocks += static_cast<std::uint64_t>(archive_entry_xattr_count(entry)) +
                    static_cast<std::uint64_t>(archive_entry_sparse_count(entry));
    const char* symlink = archive_entry_symlink(entry);
    FLongestName = std::max(
        {FLongestName, FMember.Name.size(), FMember.LinkTarget.size(), symlink != nullptr ? std::strlen(symlink) : 0});
    return static_cast<const TLibarchiveEntry*>(&FMember);
}

TArchiveResult<const TLibarchiveEntry*> TLibarchiveReader::Next() {
    if (FEnd)
        return *FEnd;
    if (FFirstPending) {
        FFirstPending = false;
        return FEmpty ? nullptr : static_cast<const TLibarchiveEntry*>(&FMember);
    }
    if (FEmpty || FAtEnd)
        return static_cast<const TLibarchiveEntry*>(nullptr);
    TArchiveResult<const TLibarchiveEntry*> next = [this]() -> TArchiveResult<const TLibarchiveEntry*> {
        if (TArchiveStatus passed = PassRestBy(); !passed.Ok())
            return std::move(passed).Problem();
        return ReadHeader();
    }();
    if (next.Ok()) {
        // Headers in a compressed stream are unpacked too, and a stream of nothing but headers
        // would otherwise pass every bound.
        const std::uint64_t unpacked = static_cast<std::uint64_t>(archive_filter_bytes(FArchive.get(), 0));
        if (unpacked > FWritten)
            FPassedBy = std::max(FPassedBy, unpacked - FWritten);
        if (TArchiveStatus within = CheckPassedBy(); !within.Ok())
            next = std::move(within).Problem();
    }
    if (!next.Ok())
        FEnd = next.Problem();
    return next;
}

TArchiveStatus TLibarchiveReader::CheckPassedBy() {
    if (FPassedBy <= FPassByLimit)
        return {};
    return TArchiveProblem{NcUnpackBound, "more than " + Mebibytes(FPassByLimit) + " unpacked only to be passed by"};
}

TArchiveStatus TLibarchiveReader::Charge(std::uint64_t bytes) {
    if (FEnd)
        return *FEnd;
    FUnpackedAgain = SaturatedSum(FUnpackedAgain, bytes);
    if (FUnpackedAgain <= FPassByLimit)
        return {};
    FEnd = TArchiveProblem{NcUnpackBound, "more than " + Mebibytes(FPassByLimit) +
                                              " unpacked again for the names of hard-linked files"};
    return *FEnd;
}

bool TLibarchiveReader::MayHaveHardLinks() const {
    const int base = BaseFormat(FArchive.get());
    return base == ARCHIVE_FORMAT_TAR || base == ARCHIVE_FORMAT_CPIO || base == ARCHIVE_FORMAT_ISO9660;
}

bool TLibarchiveReader::IsCpio() const {
    return BaseFormat(FArchive.get()) == ARCHIVE_FORMAT_CPIO;
}

// The rest of the current member's bytes: skipped where that costs no unpacking (a plain tar, cpio
// or ISO image), else unpacked and counted against the bound.
TArchiveStatus TLibarchiveReader::PassRestBy() {
    if (!FDataLeft)
        return {};
    FDataLeft = false;
    archive* handle = FArchive.get();
    const int base = BaseFormat(handle);
    const bool seekable = base == ARCHIVE_FORMAT_TAR || base == ARCHIVE_FORMAT_CPIO || base == ARCHIVE_FORMAT_ISO9660;
    if (seekable && archive_filter_code(handle, 0) == ARCHIVE_FILTER_NONE) {
        if (archive_read_data_skip(handle) != ARCHIVE_OK)
            return Failure(NcDamagedArchive);
        return {};
    }
    auto chunk = std::make_unique_for_overwrite<unsigned char[]>(PassByChunk);
    for (;;) {
        la_ssize_t got = archive_read_data(handle, chunk.get(), PassByChunk);
        if (got == 0)
            return {};
        if (got < 0) {
            if (FInputStop || got == ARCHIVE_FATAL)
                return Failure(NcDamagedArchive);
            return {}; // a member's own damage: the next header may still be read
        }
        FPassedBy += static_cast<std::uint64_t>(got);
        if (TArchiveStatus within = CheckPassedBy(); !within.Ok())
            return within;
        if (FProgress != nullptr && FProgress->During())
            return StoppedProblem();
    }
}

// libarchive 3.6.2 fails at the first read of the member after a 7z block that holds nothing but a
// member of exactly 2 GiB (or a multiple), calling the archive cut short; a new reading of the
// archive that skips the members before this one, which jumps over whole blocks, reads it.
bool TLibarchiveReader::MayReadToMemberAgain(long result) const {
    return result == ARCHIVE_FATAL && !FInputStop && FMemberRead == 0 && FMember.Number > 0 &&
           FReadsAgain < MaxReadsAgain && BaseFormat(FArchive.get()) == ARCHIVE_FORMAT_7ZIP;
}

// A new libarchive handle read up to the current member's header again, the members before it
// skipped.
TArchiveStatus TLibarchiveReader::ReadToMemberAgain() {
    ++FReadsAgain;
    const TLibarchiveEntry member = FMember;
    if (TArchiveStatus begun = Begin(); !begun.Ok())
        return begun;
    archive_entry* entry = nullptr;
    for (std::uint64_t number = 0; number <= member.Number; ++number) {
        const int result = NextHeader(&entry);
        if (result != ARCHIVE_OK && result != ARCHIVE_WARN)
            return Failure(NcDamagedArchive);
    }
    FNextNumber = member.Number + 1;
    FDataLeft = true;
    return {};
}

TArchiveResult<std::size_t> TLibarchiveReader::Read(void* buffer, std::size_t capacity) {
    if (FEnd)
        return *FEnd;
    la_ssize_t got = archive_read_data(FArchive.get(), buffer, capacity);
    if (MayReadToMemberAgain(got)) {
        if (TArchiveStatus again = ReadToMemberAgain(); !again.Ok()) {
            FDataLeft = false;
            FEnd = std::move(again).Problem();
            return *FEnd;
        }
        got = archive_read_data(FArchive.get(), buffer, capacity);
    }
    if (got >= 0) {
        FWritten += static_cast<std::uint64_t>(got);
        FMemberRead += static_cast<std::uint64_t>(got);
        FDataLeft = got != 0;
        return static_cast<std::size_t>(got);
    }
    FDataLeft = false;
    if (FInputStop || got == ARCHIVE_FATAL) {
        FEnd = Failure(NcDamagedArchive);
        return *FEnd;
    }
    return Failure(NcDataError);
}

// Whether libarchive may have more input: not once the caller said stop, nor once the process has
// grown past its bound since the archive was opened.
bool TLibarchiveReader::InputAllowed() {
    if (FInputStop)
        return false;
    if (FProgress != nullptr && FProgress->During()) {
        FInputStop = StoppedProblem();
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (FStartResident != 0 && now - FLastMemoryCheck >= MemoryCheckInterval) {
        FLastMemoryCheck = now;
        const std::uint64_t resident = ResidentBytes(FShared->Statm);
        if (resident > FStartResident && resident - FStartResident > FMemoryLimit) {
            // Beside other archives the growth may be theirs: only an archive read alone is told it.
            if (FShared->GrowthIsOwn && !FShared->GrowthIsOwn()) {
                FInputStop = StoppedProblem();
                return false;
            }
            FInputStop =
                TArchiveProblem{NcUnpackBound, "unpacking needs more than " + Mebibytes(FMemoryLimit) + " of memory"};
            return false;
        }
    }
    return true;
}

// The file is read with pread at a position of the reader's own, so that readers of the same file
// share its handle.
long TLibarchiveReader::ReadInput(archive* handle, void* client, const void** buffer) {
    auto* self = static_cast<TLibarchiveReader*>(client);
    if (!self->InputAllowed()) {
        archive_set_error(handle, ECANCELED, "%s", self->FInputStop->Detail.c_str());
        return -1;
    }
    const TShared& shared = *self->FShared;
    if (shared.Image) {
        const std::size_t slice = std::min(InputSlice, self->FFill - self->FPos);
        *buffer = shared.Image.get() + self->FPos;
        self->FPos += slice;
        return static_cast<long>(slice);
    }
    if (self->FPos == self->FFill) {
        ssize_t got = RetryOnEintr([self, &shared] {
            return ::pread(shared.File.Get(), self->FBuffer.get(), InputBuffer, static_cast<off_t>(self->FFilePos));
        });
        if (got < 0) {
            archive_set_error(handle, errno, "%s", std::strerror(errno));
            return -1;
        }
        self->FFilePos += static_cast<std::uint64_t>(got);
        self->FFill = static_cast<std::size_t>(got);
        self->FPos = 0;
    }
    const std::size_t slice = std::min(InputSlice, self->FFill - self->FPos);
    *buffer = self->FBuffer.get() + self->FPos;
    self->FPos += slice;
    return static_cast<long>(slice);
}

std::int64_t TLibarchiveReader::SkipInput(archive*, void* client, std::int64_t request) {
    auto* self = static_cast<TLibarchiveReader*>(client);
    if (request <= 0)
        return 0;
    const std::uint64_t wanted = static_cast<std::uint64_t>(request);
    const std::size_t buffered = self->FFill - self->FPos;
    if (self->FShared->Image) { // never past the image's end
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, buffered));
        self->FPos += step;
        return static_cast<std::int64_t>(step);
    }
    if (wanted <= buffered) {
        self->FPos += static_cast<std::size_t>(wanted);
        return request;
    }
    // Never past the end: libarchive then sees the archive cut short where it is.
    const std::uint64_t fileSize = self->FShared->FileSize;
    const std::uint64_t further = std::min(wanted - buffered, fileSize - std::min(fileSize, self->FFilePos));
    self->FFilePos += further;
    self->FFill = self->FPos = 0;
    return static_cast<std::int64_t>(buffered + further);
}

std::int64_t TLibarchiveReader::SeekInput(archive*, void* client, std::int64_t offset, int whence) {
    auto* self = static_cast<TLibarchiveReader*>(client);
    const TShared& shared = *self->FShared;
    if (shared.Image) {
        std::int64_t target = offset;
        if (whence == SEEK_CUR)
            target = static_cast<std::int64_t>(self->FPos) + offset;
        else if (whence == SEEK_END)
            target = static_cast<std::int64_t>(self->FFill) + offset;
        if (target < 0 || static_cast<std::uint64_t>(target) > self->FFill)
            return ARCHIVE_FATAL;
        self->FPos = static_cast<std::size_t>(target);
        return target;
    }
    const std::int64_t logical = static_cast<std::int64_t>(self->FFilePos - (self->FFill - self->FPos));
    std::int64_t target = offset;
    if (whence == SEEK_CUR)
        target = logical + offset;
    else if (whence == SEEK_END)
        target = static_cast<std::int64_t>(shared.FileSize) + offset;
    if (target < 0)
        return ARCHIVE_FATAL;
    self->FFilePos = static_cast<std::uint64_t>(target);
    self->FFill = self->FPos = 0;
    return target;
}
