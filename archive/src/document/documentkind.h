#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TZipArchive;

// The documents whose text is read, each known by what its file holds rather than by its name.
enum class TDocumentKind {
    None,
    WordProcessing,  // OOXML: [Content_Types].xml and word/document.xml (docx, docm, dotx)
    Spreadsheet,     // OOXML: xl/workbook.xml (xlsx, xlsm)
    Presentation,    // OOXML: ppt/presentation.xml (pptx, ppsx)
    OdfText,         // ODF: a "mimetype" member application/vnd.oasis.opendocument.text (odt, ott)
    OdfSpreadsheet,  // application/vnd.oasis.opendocument.spreadsheet (ods)
    OdfPresentation, // application/vnd.oasis.opendocument.presentation (odp)
    Epub,            // a "mimetype" member application/epub+zip
    Pdf,             // "%PDF-" first, or within the first 1024 bytes and "%%EOF" within the last 1024
};

// What the names of a ZIP's members and its "mimetype" member say of it.
struct TPackageClues {
    bool ContentTypes = false; // [Content_Types].xml: an Open Packaging Conventions package
    bool WordDocument = false, Workbook = false, Presentation = false;
    std::string MimeType; // the stored "mimetype" member's bytes, when it has one
};

// Notes what a member's name says, names compared without regard to ASCII case.
void AddNameClue(TPackageClues& clues, std::string_view name);
TDocumentKind KindFromClues(const TPackageClues& clues);

// True when a file of `size` bytes, read through `readAt`, is a PDF: it begins with "%PDF-", or
// has it after a few bytes of something else (within the first 1024, as readers allow) and ends
// as a PDF does ("%%EOF" within the last 1024), so that a text that only names the signature near
// its start is no PDF; an archive (a ZIP, a tar) that stores a PDF as it is, is none either.
using TReadAt = std::function<bool(std::uint64_t offset, void* data, std::size_t size)>;
bool IsPdf(const TReadAt& readAt, std::uint64_t size);
// The same for a file open at `fd`.
bool IsPdfFile(int fd);
// The ODF or EPUB media type a "mimetype" member's bytes name, as the kind.
TDocumentKind KindFromMimeType(std::string_view mimeType) noexcept;

// The kind of an opened ZIP, from its members' names and its "mimetype" member.
TDocumentKind DocumentKindOf(TZipArchive& archive);

// The kind of a file's bytes, read through `readAt` (offset, buffer, size: true when that many
// bytes were read) from a file of `size` bytes: a PDF by its signature, a ZIP by the names in its
// central directory, which is looked at only as far as the last 64 KiB and the directory itself
// (at most 16 MiB) go. A cheap look for a member's bytes; DocumentKindOf decides once it is opened.
TDocumentKind SniffDocument(const TReadAt& readAt, std::uint64_t size);
TDocumentKind SniffDocument(std::string_view bytes);
TDocumentKind SniffDocumentFile(int fd);
// False when a file's first bytes (up to 1024 of them, all there are of a shorter file) show that
// it is no document: it neither begins as a ZIP does nor holds a PDF's signature.
bool MayBeDocument(std::string_view head) noexcept;
