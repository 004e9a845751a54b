/*
 * Tells from a file's contents whether it is a document whose text can be read, and of which kind.
 * SniffDocument tries a PDF first, then a ZIP whose central directory it walks itself through a
 * read callback, so that a file and bytes in memory take the same path. DocumentKindOf works from
 * an archive already opened. Both ZIP paths collect clues and leave the choice to KindFromClues. A
 * read that fails or a structure that does not fit is no error: it leaves fewer clues, or no kind.
 */
#include "documentkind.h"

#include "archivesniff.h"
#include "uniquefd.h"
#include "ziparchive.h"
#include "zipformat.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t PdfSignatureReach = 1024;
constexpr std::size_t EndRecordSize = 22;
// The comment's length is a 16-bit field, so the record starts within the last 22 + 65535 = 65557
// bytes.
constexpr std::size_t EndRecordReach = EndRecordSize + 0xFFFF; // the record and the longest comment
// The directory's size is the file's own statement, so this bounds the memory set aside for it.
constexpr std::size_t MaxSniffedDirectory = 16u << 20;
constexpr std::size_t DirectoryEntrySize = 46;
constexpr std::size_t LocalHeaderSize = 30;
constexpr std::size_t MaxMimeTypeSize = 128;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::uint32_t Le16(const unsigned char* p) {
    // ZIP numbers are little-endian, whatever the machine: the bytes 50 4b give 0x4b50.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t Le32(const unsigned char* p) {
    return Le16(p) | Le16(p + 2) << 16;
}

// The end record's offset within `tail`, the last one that fits, or npos.
std::size_t FindEndRecord(const std::vector<unsigned char>& tail) {
    if (tail.size() < EndRecordSize)
        return std::string_view::npos;
    // Searches from the back, as only a comment may follow the record. The decrement within the
    // condition lets offset 0 be tried and still ends the loop: a tail of 22 bytes starts at 1 and
    // looks at 0 alone.
    for (std::size_t at = tail.size() - EndRecordSize + 1; at-- > 0;)
        if (Le32(tail.data() + at) == 0x06054b50)
            return at;
    return std::string_view::npos;
}

// The stored "mimetype" member's bytes, from its local header at `offset`.
std::string ReadMimeType(const TReadAt& readAt, std::uint64_t offset, std::size_t size) {
    unsigned char header[LocalHeaderSize];
    if (!readAt(offset, header, sizeof header) || Le32(header) != 0x04034b50)
        return {};
    std::string bytes(size, '\0');
    // The lengths come from the local header, as its extra field may differ from the directory's.
    // With the 8-byte name and no extra field, the data begins at offset + 38.
    const std::uint64_t data = offset + LocalHeaderSize + Le16(header + 26) + Le16(header + 28);
    return readAt(data, bytes.data(), size) ? bytes : std::string();
}

TPackageClues DirectoryClues(const TReadAt& readAt, std::uint64_t size) {
    TPackageClues clues;
    // A file shorter than the reach is read whole, from offset 0.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, EndRecordReach));
    std::vector<unsigned char> tail(tailSize);
    if (!readAt(size - tailSize, tail.data(), tailSize))
        return clues;
    const std::size_t end = FindEndRecord(tail);
    if (end == std::string_view::npos)
        return clues;
    const std::uint64_t endOffset = size - tailSize + end;
    const std::uint32_t directorySize = Le32(tail.data() + end + 12);
    const std::uint32_t directoryOffset = Le32(tail.data() + end + 16);
    // A directory larger than what precedes the end record would make the subtraction for its
    // start wrap around.
    if (directorySize > MaxSniffedDirectory || directorySize > endOffset)
        return clues;
    // Bytes before the archive (a prefixed ZIP) move every offset it states.
    const std::uint64_t start = endOffset - directorySize;
    // With 100 bytes put before an archive that states a directory at 500 of 200 bytes, the end
    // record is at 800, the directory really starts at 600 and the shift is 100. It is signed, as
    // the stated offset may also be past the real one.
    const std::int64_t shift = static_cast<std::int64_t>(start) - static_cast<std::int64_t>(directoryOffset);
    std::vector<unsigned char> directory(directorySize);
    if (!readAt(start, directory.data(), directorySize))
        return clues;
    std::uint64_t mimeTypeAt = 0;
    std::size_t mimeTypeSize = 0;
    for (std::size_t at = 0; at + DirectoryEntrySize <= directory.size();) {
        const unsigned char* entry = directory.data() + at;
        // Stopping at a damaged entry keeps the clues of those before it.
        if (Le32(entry) != 0x02014b50)
            break;
        const std::size_t nameSize = Le16(entry + 28);
        const std::size_t next = at + DirectoryEntrySize + nameSize + Le16(entry + 30) + Le16(entry + 32);
        // Only the name has to lie within the directory, as it is all that is read past the fixed
        // part; an extra field or comment that runs over just ends the loop.
        if (at + DirectoryEntrySize + nameSize > directory.size())
            break;
        const std::string_view name(reinterpret_cast<const char*>(entry + DirectoryEntrySize), nameSize);
        AddNameClue(clues, name);
        const std::int64_t local = static_cast<std::int64_t>(Le32(entry + 42)) + shift;
        // The bytes are later taken as they stand, so the member must be stored, and short enough
        // to be a media type. A shift that puts it before the file's start rules it out.
        if (name == "mimetype" && Le16(entry + 10) == MethodStore && Le32(entry + 20) <= MaxMimeTypeSize &&
            local >= 0) {
            mimeTypeAt = static_cast<std::uint64_t>(local);
            mimeTypeSize = Le32(entry + 20);
        }
        at = next;
    }
    // With no such member, or an empty one, the names alone decide.
    if (mimeTypeSize > 0)
        clues.MimeType = ReadMimeType(readAt, mimeTypeAt, mimeTypeSize);
    return clues;
}

TReadAt FileReader(int fd) {
    return [fd](std::uint64_t offset, void* data, std::size_t size) {
        std::size_t done = 0;
        // pread may give less than was asked, so it goes on from where it stopped. The end of the
        // file before `size` bytes counts as failure, and the descriptor's own position does not
        // move.
        while (done < size) {
            const ssize_t got = RetryOnEintr([&] {
                return pread(fd, static_cast<char*>(data) + done, size - done, static_cast<off_t>(offset + done));
            });
            if (got <= 0)
                return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    };
}

} // namespace

void AddNameClue(TPackageClues& clues, std::string_view name) {
    // A clue once set stays set, so the order of the members does not matter.
    clues.ContentTypes = clues.ContentTypes || EqualsIgnoringCase(name, "[Content_Types].xml");
    clues.WordDocument = clues.WordDocument || EqualsIgnoringCase(name, "word/document.xml");
    clues.Workbook = clues.Workbook || EqualsIgnoringCase(name, "xl/workbook.xml");
    clues.Presentation = clues.Presentation || EqualsIgnoringCase(name, "ppt/presentation.xml");
}

TDocumentKind KindFromMimeType(std::string_view mimeType) noexcept {
    // A template (".template" after the type) reads as the document it makes.
    const auto opens = [&](std::string_view type) {
        // Only this suffix is let through: "...opendocument.text-template" is a text, but the type
        // followed by anything else is not.
        return mimeType == type || (mimeType.starts_with(type) && mimeType.substr(type.size()) == "-template");
    };
    if (opens("application/vnd.oasis.opendocument.text"))
        return TDocumentKind::OdfText;
    if (opens("application/vnd.oasis.opendocument.spreadsheet"))
        return TDocumentKind::OdfSpreadsheet;
    if (opens("application/vnd.oasis.opendocument.presentation"))
        return TDocumentKind::OdfPresentation;
    if (mimeType == "application/epub+zip")
        return TDocumentKind::Epub;
    return TDocumentKind::None;
}

TDocumentKind KindFromClues(const TPackageClues& clues) {
    // A known media type outranks the names, and needs no [Content_Types].xml.
    if (const TDocumentKind kind = KindFromMimeType(clues.MimeType); kind != TDocumentKind::None)
        return kind;
    // Without this part a ZIP that merely holds a word/document.xml is not taken for an office
    // file.
    if (!clues.ContentTypes)
        return TDocumentKind::None;
    if (clues.WordDocument)
        return TDocumentKind::WordProcessing;
    if (clues.Workbook)
        return TDocumentKind::Spreadsheet;
    if (clues.Presentation)
        return TDocumentKind::Presentation;
    return TDocumentKind::None;
}

bool IsPdf(const TReadAt& readAt, std::uint64_t size) {
    char head[PdfSignatureReach];
    const std::size_t headSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof head));
    if (!readAt(0, head, headSize))
        return false;
    const std::string_view start(head, headSize);
    const std::size_t signature = start.find("%PDF-");
    // At offset 0 the signature settles it, and so does its absence; only one found further in
    // needs the checks below.
    if (signature == 0 || signature == std::string_view::npos)
        return signature == 0;
    // An archive that stores a PDF as it is holds its signature near the start, and its end.
    if (start.starts_with("PK\3\4") || HasOtherArchiveSignature(start))
        return false;
    char tail[PdfSignatureReach];
    // In a file of up to 1024 bytes this reads the whole file again, as headSize is then its size.
    return readAt(size - headSize, tail, headSize) &&
           std::string_view(tail, headSize).find("%%EOF") != std::string_view::npos;
}

bool IsPdfFile(int fd) {
    struct stat st {};
    // Only a regular file has a size to go by and can be read at any offset.
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && IsPdf(FileReader(fd), static_cast<std::uint64_t>(st.st_size));
}

TDocumentKind DocumentKindOf(TZipArchive& archive) {
    TPackageClues clues;
    const TZipEntry* mimeType = nullptr;
    for (const TZipEntry& entry : archive.Entries()) {
        AddNameClue(clues, entry.Name);
        // The first match is kept. It must be stored and not encrypted, since its packed bytes are
        // used as text with no decoding.
        if (!mimeType && entry.Name == "mimetype" && entry.Method == MethodStore && !entry.Encrypted() &&
            entry.Size <= MaxMimeTypeSize && entry.OwnData().Ok())
            mimeType = &entry;
    }
    if (mimeType) {
        TArchiveResult<TPackedBytes> bytes = archive.ReadPacked(*mimeType);
        // A failed read is passed over: the media type stays empty and the names decide.
        if (bytes.Ok())
            clues.MimeType.assign(reinterpret_cast<const char*>(bytes.Value().get()), mimeType->PackedSize);
    }
    return KindFromClues(clues);
}

TDocumentKind SniffDocument(const TReadAt& readAt, std::uint64_t size) {
    if (IsPdf(readAt, size))
        return TDocumentKind::Pdf;
    char head[4];
    // The size is tested first, so a file of under 4 bytes is never asked for them.
    if (size < sizeof head || !readAt(0, head, sizeof head) || std::memcmp(head, "PK\3\4", 4) != 0)
        return TDocumentKind::None;
    return KindFromClues(DirectoryClues(readAt, size));
}

TDocumentKind SniffDocument(std::string_view bytes) {
    return SniffDocument(
        [bytes](std::uint64_t offset, void* data, std::size_t size) {
            // Comparing with what is left avoids a sum that could overflow: of 100 bytes, 20 from
            // offset 90 fail, as only 10 remain.
            if (offset > bytes.size() || size > bytes.size() - offset)
                return false;
            std::memcpy(data, bytes.data() + offset, size);
            return true;
        },
        bytes.size());
}

bool MayBeDocument(std::string_view head) noexcept {
    // SniffDocument finds a kind only where one of these holds, so false is final while true still
    // needs the full look.
    return head.starts_with("PK\3\4") || head.find("%PDF-") != std::string_view::npos;
}

TDocumentKind SniffDocumentFile(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return TDocumentKind::None;
    return SniffDocument(FileReader(fd), static_cast<std::uint64_t>(st.st_size));
}
