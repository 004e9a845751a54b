/*
 * Opens a ZIP archive read-only through libzip and turns libzip's failures into problems with a
 * notice code and a detail text. Open checks the file, hands libzip either an image in memory or
 * the descriptor, then fills the entry list and marks entries whose data is not their own.
 * ReadPacked, OpenUnpacked and OpenPacked later find a member by the Index recorded then. The span
 * checks read the file beside libzip through ReadAt, from the same image or a second descriptor.
 * An image has to stay in memory until the libzip handle is discarded.
 */
#include "ziparchive.h"

#include "zipspans.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// libzip's message for an error code, with the system's reason where there is one.
std::string LibzipMessage(int code, int systemError) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    if (zip_error_system_type(&error) == ZIP_ET_SYS)
        error.sys_err = systemError;
    // The text belongs to `error` and goes with zip_error_fini, so it is copied first.
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
}

TZipProblem DataProblem(std::string detail) {
    return {ZnDataError, std::move(detail)};
}

// The message is held by the open member, so this has to run before `file` is closed.
TZipProblem FileProblem(zip_file* file) {
    return DataProblem(zip_error_strerror(zip_file_get_error(file)));
}

constexpr std::array<unsigned char, 4> LocalHeaderMagic{'P', 'K', 3, 4};

// A file that begins like a ZIP (a local header) but has no directory was cut short or damaged;
// anything else that libzip rejects as "not a zip" is simply not one.
bool StartsLikeZip(std::span<const unsigned char> head) {
    return head.size() >= LocalHeaderMagic.size() &&
           std::equal(LocalHeaderMagic.begin(), LocalHeaderMagic.end(), head.begin());
}

// pread leaves the descriptor's offset alone. A file shorter than four bytes gives a short read
// and counts as not beginning like a ZIP.
bool StartsLikeZip(int fd) {
    std::array<unsigned char, LocalHeaderMagic.size()> head{};
    return pread(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) && StartsLikeZip(head);
}

TZipProblem ClassifyOpenError(int zipError, int systemError, bool startsLikeZip) {
    switch (zipError) {
    case ZIP_ER_NOZIP:
        if (startsLikeZip)
            return {ZnDamagedArchive, "no central directory found"};
        return {ZnNotZip, {}};
    // These codes tell of the file or the system and not of the archive's contents, so they do not
    // call the archive damaged; the default case does.
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_MEMORY:
        return {ZnCannotOpen, LibzipMessage(zipError, systemError)};
    default:
        return {ZnDamagedArchive, LibzipMessage(zipError, systemError)};
    }
}

// pread may return less than asked, so it is repeated from where it stopped: for 10 bytes, a first
// read of 6 is followed by one of 4 at offset 6. On false, errno holds the reason for the caller's
// message.
bool ReadWholeFile(int fd, unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = RetryOnEintr([&] { return pread(fd, data + done, size - done, static_cast<off_t>(done)); });
        if (got <= 0) {
            if (got == 0)
                errno = EIO; // the file shrank while it was read
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Opens an archive image in memory, which must outlive the archive.
TZipResult<zip*> OpenImage(std::span<const unsigned char> image) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which stays the caller's.
    zip_source_t* source = zip_source_buffer_create(image.data(), image.size(), 0, &error);
    zip* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        zip_source_free(source); // not taken over on failure
        TZipProblem problem =
            ClassifyOpenError(zip_error_code_zip(&error), zip_error_code_system(&error), StartsLikeZip(image));
        zip_error_fini(&error);
        return problem;
    }
    zip_error_fini(&error);
    return archive;
}

// Opens the archive from its file; libzip takes `fd` over when it succeeds.
TZipResult<zip*> OpenFile(TUniqueFd& fd) {
    int zipError = 0;
    zip* archive = zip_fdopen(fd.Get(), ZIP_RDONLY, &zipError);
    if (archive == nullptr) {
        // Saved at once, since the pread in StartsLikeZip may change errno. The descriptor is
        // still ours after a failure, so its first bytes can be read.
        const int systemError = errno;
        return ClassifyOpenError(zipError, systemError, StartsLikeZip(fd.Get()));
    }
    // Given up only after success; otherwise the descriptor would be closed twice, by libzip and
    // by TUniqueFd.
    fd.Release();
    return archive;
}

struct TZipFileCloser {
    void operator()(zip_file* file) const noexcept { zip_fclose(file); }
};
using TZipFilePtr = std::unique_ptr<zip_file, TZipFileCloser>;

struct TPlainFile {
    TUniqueFd Fd;
    std::uint64_t Size = 0;
};

// Opens the file without waiting on it (a FIFO would block in open() until a writer came) and
// makes sure it is a plain, non-empty file.
TZipResult<TPlainFile> OpenPlainFile(const std::string& path) {
    TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd)
        return TZipProblem{ZnCannotOpen, std::strerror(errno)};
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0)
        return TZipProblem{ZnCannotOpen, std::strerror(errno)};
    // open() accepts a directory for reading, so it is refused here, with the system's own
    // wording.
    if (S_ISDIR(info.st_mode))
        return TZipProblem{ZnCannotOpen, std::strerror(EISDIR)};
    if (!S_ISREG(info.st_mode))
        return TZipProblem{ZnCannotOpen, "not a plain file"};
    if (info.st_size == 0)
        return TZipProblem{ZnNotZip, "the file is empty"};
    // O_NONBLOCK was needed for open() alone; the other status flags are kept as they are.
    if (fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return TZipProblem{ZnCannotOpen, std::strerror(errno)};
    return TPlainFile{std::move(fd), static_cast<std::uint64_t>(info.st_size)};
}

} // namespace

TZipResult<std::unique_ptr<TZipArchive>> TZipArchive::Open(const std::string& path, std::uint64_t inMemoryLimit) {
    TZipResult<TPlainFile> file = OpenPlainFile(path);
    if (!file.Ok())
        return std::move(file).Problem();
    TUniqueFd& fd = file.Value().Fd;
    const std::uint64_t size = file.Value().Size;
    std::unique_ptr<unsigned char[]> image;
    TUniqueFd ownFd; // reading from the file, libzip takes `fd` over; the spans are read through this copy
    TZipResult<zip*> archive = [&]() -> TZipResult<zip*> {
        if (size <= inMemoryLimit) {
            image = std::make_unique_for_overwrite<unsigned char[]>(size);
            if (!ReadWholeFile(fd.Get(), image.get(), size))
                return TZipProblem{ZnCannotOpen, std::strerror(errno)};
            return OpenImage({image.get(), size}); // all the archive needs: `fd` is closed as Open returns
        }
        // The copy is made before OpenFile gives `fd` away. Both descriptors share one file
        // offset, which does not disturb ReadAt because pread takes its own.
        ownFd.Reset(fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
        if (!ownFd)
            return ClassifyOpenError(ZIP_ER_OPEN, errno, false);
        return OpenFile(fd);
    }();
    if (!archive.Ok())
        return std::move(archive).Problem();
    // From here the object owns the libzip handle, so a failure in either step below discards it
    // through the destructor. Moving `image` does not move the bytes libzip points to.
    std::unique_ptr<TZipArchive> opened(new TZipArchive(archive.Value(), std::move(image), std::move(ownFd), size));
    // The entries come first: MarkSharedData takes their names and writes its findings into them.
    if (TZipStatus read = opened->ReadEntries(); !read.Ok())
        return std::move(read).Problem();
    if (TZipStatus marked = opened->MarkSharedData(); !marked.Ok())
        return std::move(marked).Problem();
    return opened;
}

TZipStatus TZipArchive::ReadEntries() {
    zip_int64_t count = zip_get_num_entries(FArchive, 0);
    // A negative count would become a huge size in the cast, so it is reserved as 0; the loop then
    // does not run either.
    FEntries.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // ZIP_FL_ENC_RAW gives the name's bytes as stored, where libzip would otherwise convert
        // them to UTF-8.
        if (zip_stat_index(FArchive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) != 0)
            return TZipProblem{ZnDamagedArchive, zip_strerror(FArchive)};
        TZipEntry& entry = FEntries.emplace_back();
        entry.Index = static_cast<std::uint64_t>(i);
        entry.Name = stat.name != nullptr ? stat.name : "";
        entry.Size = stat.size;
        entry.PackedSize = stat.comp_size;
        entry.Crc = stat.crc;
        entry.Method = stat.comp_method;
        entry.Encrypted = stat.encryption_method != ZIP_EM_NONE;
    }
    return {};
}

bool TZipArchive::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
    // Subtracting avoids the overflow that offset + size could have. In a file of 100 bytes,
    // offset 90 with size 20 fails because 20 is more than the 10 left; size 10 passes.
    if (offset > FFileSize || size > FFileSize - offset)
        return false;
    if (FImage) {
        std::memcpy(data, FImage.get() + offset, size);
        return true;
    }
    auto* next = static_cast<unsigned char*>(data);
    while (size > 0) {
        ssize_t got = RetryOnEintr([&] { return pread(FFd.Get(), next, size, static_cast<off_t>(offset)); });
        // An end of file here means the file has shrunk since its size was taken, so it fails like
        // a read error. `data` may be partly filled by then.
        if (got <= 0)
            return false;
        next += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Names go out in entry order and the findings come back by the same position, so FEntries must
// not be reordered in between. A problem with the spans as a whole fails Open, while one found for
// a single entry is kept in its OwnData.
TZipStatus TZipArchive::MarkSharedData() {
    TReadAt readAt = [this](std::uint64_t offset, void* data, std::size_t size) { return ReadAt(offset, data, size); };
    std::vector<std::string> names;
    names.reserve(FEntries.size());
    for (const TZipEntry& entry : FEntries)
        names.push_back(entry.Name);
    TZipResult<std::vector<TEntrySpan>> spans = ReadEntrySpans(readAt, FFileSize, names);
    if (!spans.Ok())
        return std::move(spans).Problem();
    std::vector<TZipStatus> ownData = FindSharedData(spans.Value(), readAt);
    for (std::size_t i = 0; i < FEntries.size(); ++i)
        FEntries[i].OwnData = std::move(ownData[i]);
    return {};
}

TZipArchive::~TZipArchive() {
    // Closes the archive without writing anything. It runs before the fields are destroyed, so
    // FImage is still there while libzip lets go of it.
    zip_discard(FArchive);
}

TZipResult<TPackedBytes> TZipArchive::ReadPacked(const TZipEntry& entry) {
    if (entry.PackedSize > FFileSize)
        return DataProblem("the packed size claimed is larger than the archive");
    TZipFilePtr file(zip_fopen_index(FArchive, entry.Index, ZIP_FL_COMPRESSED));
    if (!file)
        return DataProblem(zip_strerror(FArchive));
    // Not zeroed: it is filled next. Never a null pointer, even for an empty member.
    TPackedBytes packed(new unsigned char[std::max<std::uint64_t>(entry.PackedSize, 1)]);
    zip_int64_t got = zip_fread(file.get(), packed.get(), entry.PackedSize);
    if (got < 0)
        return FileProblem(file.get());
    // Fewer bytes than the directory claims would leave the end of the buffer unfilled, so a short
    // read is refused.
    if (static_cast<std::uint64_t>(got) != entry.PackedSize)
        return DataProblem("the archive ends inside the member");
    return packed;
}

// With flags 0 libzip decodes the member; with ZIP_FL_COMPRESSED it hands out the stored bytes. A
// failed open leaves no zip_file to ask, so the reason is taken from the archive. The reader reads
// through FArchive and must not be used after the archive is gone.
TZipResult<std::unique_ptr<TZipArchive::TReader>> TZipArchive::OpenMember(const TZipEntry& entry, int flags) {
    zip_file* file = zip_fopen_index(FArchive, entry.Index, static_cast<zip_flags_t>(flags));
    if (file == nullptr)
        return DataProblem(zip_strerror(FArchive));
    return std::unique_ptr<TReader>(new TReader(file));
}

TZipResult<std::unique_ptr<TZipArchive::TReader>> TZipArchive::OpenUnpacked(const TZipEntry& entry) {
    return OpenMember(entry, 0);
}

TZipResult<std::unique_ptr<TZipArchive::TReader>> TZipArchive::OpenPacked(const TZipEntry& entry) {
    return OpenMember(entry, ZIP_FL_COMPRESSED);
}

// For unpacked data libzip compares the CRC when it reaches the end, so a caller has to read on
// until 0 before it can rely on the bytes.
TZipResult<std::size_t> TZipArchive::TReader::Read(void* buffer, std::size_t capacity) {
    zip_int64_t got = zip_fread(FFile, buffer, capacity);
    if (got < 0)
        return FileProblem(FFile);
    return static_cast<std::size_t>(got);
}

TZipArchive::TReader::~TReader() {
    zip_fclose(FFile);
}
