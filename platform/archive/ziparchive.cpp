#include "ziparchive.h"

#include "zipspans.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// libzip's message for an error code, with the system's reason where there is one.
std::string LibzipMessage(int code, int systemError) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    if (zip_error_system_type(&error) == ZIP_ET_SYS)
        error.sys_err = systemError;
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
}

std::string FileError(zip_file* file) {
    return zip_error_strerror(zip_file_get_error(file));
}

// A file that begins like a ZIP (a local header) but has no directory was cut short or damaged;
// anything else that libzip rejects as "not a zip" is simply not one.
bool StartsLikeZip(int fd) {
    std::array<char, 4> head{};
    return pread(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
           std::memcmp(head.data(), "PK\3\4", head.size()) == 0;
}

TZipOpenFailure ClassifyOpenError(int zipError, int systemError, int fd) {
    switch (zipError) {
    case ZIP_ER_NOZIP:
        if (StartsLikeZip(fd))
            return {ZnDamagedArchive, "no central directory found"};
        return {ZnNotZip, {}};
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_MEMORY:
        return {ZnCannotOpen, LibzipMessage(zipError, systemError)};
    default:
        return {ZnDamagedArchive, LibzipMessage(zipError, systemError)};
    }
}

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
zip* OpenImage(const unsigned char* data, std::size_t size, int& zipError, int& systemError) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    zip* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        zip_source_free(source); // not taken over on failure
        zipError = zip_error_code_zip(&error);
        systemError = zip_error_code_system(&error);
    }
    zip_error_fini(&error);
    return archive;
}

struct TZipFileCloser {
    void operator()(zip_file* file) const noexcept { zip_fclose(file); }
};
using TZipFilePtr = std::unique_ptr<zip_file, TZipFileCloser>;

// Opens the file without waiting on it (a FIFO would block in open() until a writer came) and
// makes sure it is a plain, non-empty file; closed with `failure` filled otherwise.
TUniqueFd OpenPlainFile(const std::string& path, std::uint64_t& size, TZipOpenFailure& failure) {
    TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        failure = {ZnCannotOpen, std::strerror(errno)};
        return fd;
    }
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0)
        failure = {ZnCannotOpen, std::strerror(errno)};
    else if (S_ISDIR(info.st_mode))
        failure = {ZnCannotOpen, std::strerror(EISDIR)};
    else if (!S_ISREG(info.st_mode))
        failure = {ZnCannotOpen, "not a plain file"};
    else if (info.st_size == 0)
        failure = {ZnNotZip, "the file is empty"};
    else if (fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0)
        failure = {ZnCannotOpen, std::strerror(errno)};
    else {
        size = static_cast<std::uint64_t>(info.st_size);
        return fd;
    }
    return TUniqueFd();
}

} // namespace

std::unique_ptr<TZipArchive> TZipArchive::Open(const std::string& path, std::uint64_t inMemoryLimit,
                                               TZipOpenFailure& failure) {
    std::uint64_t size = 0;
    TUniqueFd fd = OpenPlainFile(path, size, failure);
    if (!fd)
        return nullptr;
    std::unique_ptr<unsigned char[]> image;
    zip* archive = nullptr;
    int zipError = 0;
    int systemError = 0;
    TUniqueFd ownFd; // zip_fdopen takes `fd` over; the spans are read through a copy of it
    if (size <= inMemoryLimit) {
        image = std::make_unique_for_overwrite<unsigned char[]>(size);
        if (!ReadWholeFile(fd.Get(), image.get(), size)) {
            failure = {ZnCannotOpen, std::strerror(errno)};
            return nullptr;
        }
        archive = OpenImage(image.get(), size, zipError, systemError);
    } else {
        ownFd.Reset(fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
        if (ownFd) {
            archive = zip_fdopen(fd.Get(), ZIP_RDONLY, &zipError);
            systemError = errno;
        } else {
            zipError = ZIP_ER_OPEN;
            systemError = errno;
        }
    }
    if (archive == nullptr) {
        failure = ClassifyOpenError(zipError, systemError, fd.Get());
        return nullptr;
    }
    if (!image)
        fd.Release(); // libzip owns it now; an image needs the file no more, so it is closed
    std::unique_ptr<TZipArchive> opened(new TZipArchive(archive, std::move(image), std::move(ownFd), size));
    zip_int64_t count = zip_get_num_entries(archive, 0);
    opened->FEntries.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) != 0) {
            failure = {ZnDamagedArchive, zip_strerror(archive)};
            return nullptr;
        }
        TZipEntry& entry = opened->FEntries.emplace_back();
        entry.Index = static_cast<std::uint64_t>(i);
        entry.Name = stat.name != nullptr ? stat.name : "";
        entry.Size = stat.size;
        entry.PackedSize = stat.comp_size;
        entry.Crc = stat.crc;
        entry.Method = stat.comp_method;
        entry.Encrypted = stat.encryption_method != ZIP_EM_NONE;
    }
    if (!opened->MarkSharedData()) {
        failure = {ZnDamagedArchive, "the central directory cannot be walked"};
        return nullptr;
    }
    return opened;
}

bool TZipArchive::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
    if (offset > FFileSize || size > FFileSize - offset)
        return false;
    if (FImage) {
        std::memcpy(data, FImage.get() + offset, size);
        return true;
    }
    auto* next = static_cast<unsigned char*>(data);
    while (size > 0) {
        ssize_t got = RetryOnEintr([&] { return pread(FFd.Get(), next, size, static_cast<off_t>(offset)); });
        if (got <= 0)
            return false;
        next += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool TZipArchive::MarkSharedData() {
    TReadAt readAt = [this](std::uint64_t offset, void* data, std::size_t size) { return ReadAt(offset, data, size); };
    std::vector<std::string> names;
    names.reserve(FEntries.size());
    for (const TZipEntry& entry : FEntries)
        names.push_back(entry.Name);
    std::optional<std::vector<TEntrySpan>> spans = ReadEntrySpans(readAt, FFileSize, names);
    if (!spans)
        return false;
    std::vector<std::string> refusals = FindSharedData(*spans, readAt);
    for (std::size_t i = 0; i < FEntries.size(); ++i)
        FEntries[i].SharedData = std::move(refusals[i]);
    return true;
}

TZipArchive::~TZipArchive() {
    zip_discard(FArchive);
}

bool TZipArchive::ReadPacked(const TZipEntry& entry, TPackedBytes& packed, std::string& error) {
    if (entry.PackedSize > FFileSize) {
        error = "the packed size claimed is larger than the archive";
        return false;
    }
    TZipFilePtr file(zip_fopen_index(FArchive, entry.Index, ZIP_FL_COMPRESSED));
    if (!file) {
        error = zip_strerror(FArchive);
        return false;
    }
    packed.reset(new unsigned char[std::max<std::uint64_t>(entry.PackedSize, 1)]); // not zeroed: it is filled next
    zip_int64_t got = zip_fread(file.get(), packed.get(), entry.PackedSize);
    if (got < 0) {
        error = FileError(file.get());
        return false;
    }
    if (static_cast<std::uint64_t>(got) != entry.PackedSize) {
        error = "the archive ends inside the member";
        return false;
    }
    return true;
}

std::unique_ptr<TZipArchive::TReader> TZipArchive::OpenUnpacked(const TZipEntry& entry, std::string& error) {
    zip_file* file = zip_fopen_index(FArchive, entry.Index, 0);
    if (file == nullptr) {
        error = zip_strerror(FArchive);
        return nullptr;
    }
    return std::unique_ptr<TReader>(new TReader(file));
}

std::unique_ptr<TZipArchive::TReader> TZipArchive::OpenPacked(const TZipEntry& entry, std::string& error) {
    zip_file* file = zip_fopen_index(FArchive, entry.Index, ZIP_FL_COMPRESSED);
    if (file == nullptr) {
        error = zip_strerror(FArchive);
        return nullptr;
    }
    return std::unique_ptr<TReader>(new TReader(file));
}

std::int64_t TZipArchive::TReader::Read(void* buffer, std::uint64_t capacity) {
    return zip_fread(FFile, buffer, capacity);
}

std::string TZipArchive::TReader::Error() const {
    return FileError(FFile);
}

TZipArchive::TReader::~TReader() {
    zip_fclose(FFile);
}
