#pragma once

#include <functional>
#include <string>
#include <string_view>

// The codes TZipMaster hands to OnMessage, for archives of every kind it reads (NcNotAnArchive is kept
// for any file that is no archive it can read), with the text that opens each message. Codes 0 and 100
// are kept for silent notices and never used. Archive notices (the first three) are given when the
// archive is named, and for an archive that streams (libarchive's kinds) also by Extract when damage,
// an unpacking bound (NcUnpackBound) or what libarchive cannot read (NcReaderLimit) ends its reading;
// member notices are gathered per archive and kind, one message each, naming the first few members
// concerned and how many there are in all. NcOutOfHandles is the one a caller cannot go on after:
// the members that needed a file handle were not read at all.
// Numbered from 21, apart from the input/output error codes that a folder's problems carry (2 to 5,
// 100 to 106, and 1000 and up), so that one number always names one kind of problem.
enum TNoticeCode : int {
    NcCannotOpen = 21,
    NcNotAnArchive,
    NcDamagedArchive,
    NcEncrypted,
    NcUnsupportedMethod,
    NcDataError,
    NcUnsafeName,
    NcDiskFull,
    NcWriteFailed,
    NcFolderUnusable,
    NcTooLarge,
    NcSharedData,
    NcUnpackBound,
    NcNoPasswordFitted,
    NcEncryptionUnsupported,
    NcPasswordTriesSpent,
    NcDocumentUnreadable, // an office file, EPUB or PDF whose text cannot be read
    NcNoTextLayer,        // a PDF without text to read: a scan
    NcPdfHelperMissing,   // pdftotext is not installed: told once per run
    NcTooDeep,
    NcNameTooLong,
    NcScratchFull,
    NcOutOfHandles,
    NcReaderLimit,
    NcEnd // one past the last code, not a code itself: a new code goes before it
};
inline constexpr TNoticeCode NcFirst = NcCannotOpen;

struct TNoticeText {
    TNoticeCode Code;
    std::string_view Text;
};

inline constexpr TNoticeText NoticeTexts[] = {
    {NcCannotOpen, "Cannot open the archive"},
    {NcNotAnArchive, "Not an archive that can be read (ZIP, tar, 7z, rar, cpio or ISO image)"},
    {NcDamagedArchive, "The archive is truncated or its directory is damaged"},
    {NcEncrypted, "Encrypted, not extracted: no password was given"},
    {NcUnsupportedMethod, "Unsupported compression method, not extracted"},
    {NcDataError, "Damaged data (CRC or data error), not extracted"},
    {NcUnsafeName, "Name leads outside the extraction folder or is empty, not extracted"},
    {NcDiskFull, "Disk full, not extracted"},
    {NcWriteFailed, "Cannot write the file"},
    {NcFolderUnusable, "Cannot use the extraction folder"},
    {NcTooLarge, "Too large to extract safely, not extracted"},
    {NcSharedData, "Shares its data with another member or names another member, not extracted"},
    {NcUnpackBound, "Unpacking stopped at a safety bound, the members after it not extracted"},
    {NcNoPasswordFitted, "Encrypted, not extracted: no password given fitted"},
    {NcEncryptionUnsupported, "Encrypted in a way that cannot be decrypted, not extracted"},
    {NcPasswordTriesSpent, "Encrypted, not extracted: the archive used up its tries of passwords that did not fit"},
    {NcDocumentUnreadable, "The document's text cannot be read"},
    {NcNoTextLayer, "The PDF has no text to search (a scanned page holds only pictures)"},
    {NcPdfHelperMissing, "PDF files are not searched: their text is read by pdftotext, which is not installed "
                         "(on Debian or Ubuntu: sudo apt install poppler-utils)"},
    {NcTooDeep, "Stored more than 64 folders deep, not extracted"},
    {NcNameTooLong, "Name too long for the file system, not extracted"},
    {NcScratchFull, "The scratch folder is full, not extracted"},
    {NcOutOfHandles, "The system has no file handle left, not extracted"},
    {NcReaderLimit, "Cannot be read past a limit of libarchive, the members after it not extracted"},
};

// The notices of encrypted members that a password may yet open: none was given, none fitted, or
// the archive's tries ran out.
inline constexpr bool PasswordMayOpen(int code) noexcept {
    return code == NcEncrypted || code == NcNoPasswordFitted || code == NcPasswordTriesSpent;
}

// The code's text from NoticeTexts; a general text for a code that has none.
std::string_view NoticeText(TNoticeCode code) noexcept;

// Receives one notice: its code and its whole message, without a trailing line break.
using TMessageEvent = std::function<void(int ErrCode, const std::string& Message)>;
