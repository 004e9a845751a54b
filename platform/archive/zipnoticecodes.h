#pragma once

#include <functional>
#include <string>
#include <string_view>

// The codes TZipMaster hands to OnMessage, for archives of every kind it reads (ZnNotZip is kept
// for any file that is no archive it can read), with the text that opens each message. Codes 0 and 100
// are kept for silent notices and never used. Archive notices (the first three) are given when the
// archive is named, and for an archive that streams (libarchive's kinds) also by Extract when damage
// or an unpacking bound (ZnUnpackBound) ends its reading; member notices are gathered per archive and kind, one message
// each, naming the first few members concerned and how many there are in all.
enum TZipNoticeCode : int {
    ZnCannotOpen = 1,
    ZnNotZip = 2,
    ZnDamagedArchive = 3,
    ZnEncrypted = 4,
    ZnUnsupportedMethod = 5,
    ZnDataError = 6,
    ZnUnsafeName = 7,
    ZnDiskFull = 8,
    ZnWriteFailed = 9,
    ZnFolderUnusable = 10,
    ZnTooLarge = 11,
    ZnSharedData = 12,
    ZnUnpackBound = 13,
    ZnEnd // one past the last code, not a code itself: a new code goes before it
};
inline constexpr TZipNoticeCode ZnFirst = ZnCannotOpen;

struct TZipNoticeText {
    TZipNoticeCode Code;
    std::string_view Text;
};

inline constexpr TZipNoticeText ZipNoticeTexts[] = {
    {ZnCannotOpen, "Cannot open the archive"},
    {ZnNotZip, "Not an archive that can be read (ZIP, tar, 7z, rar, cpio or ISO image)"},
    {ZnDamagedArchive, "The archive is truncated or its directory is damaged"},
    {ZnEncrypted, "Encrypted, not extracted (no password is asked for)"},
    {ZnUnsupportedMethod, "Unsupported compression method, not extracted"},
    {ZnDataError, "Damaged data (CRC or data error), not extracted"},
    {ZnUnsafeName, "Name leads outside the extraction folder or is empty, not extracted"},
    {ZnDiskFull, "Disk full, not extracted"},
    {ZnWriteFailed, "Cannot write the file"},
    {ZnFolderUnusable, "Cannot use the extraction folder"},
    {ZnTooLarge, "Too large to extract safely, not extracted"},
    {ZnSharedData, "Shares its data with another member or names another member, not extracted"},
    {ZnUnpackBound, "Unpacking stopped at a safety bound, the members after it not extracted"},
};

// The code's text from ZipNoticeTexts; a general text for a code that has none.
std::string_view ZipNoticeText(TZipNoticeCode code) noexcept;

// Receives one notice: its code and its whole message, without a trailing line break.
using TMessageEvent = std::function<void(int ErrCode, const std::string& Message)>;
