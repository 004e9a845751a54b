/*
 * Decodes file bytes to UTF-8 piece by piece, and whole texts held in memory by the same rules.
 * Begin resets the raw window and looks for a byte order mark; Read then either passes bytes
 * through while checking them or sends them through ICU, as FChecked says. A failed check rewinds
 * the file and switches to conversion, after which no further restart can happen. Begin must come
 * before Read, and the descriptor must be seekable for a restart to succeed.
 */
#include "textdecoder.h"

#include "inouterror.h"
#include "uniquefd.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace {

constexpr std::size_t kPivotSize = 1024;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// `bytes` converted whole from the encoding `from` to UTF-8.
std::string Converted(std::string_view bytes, const char* from) {
    // The most any of our encodings grows: one byte of Windows-1252 or a bad byte of UTF-8 to three.
    std::string out(3 * bytes.size() + 4, '\0');
    // ICU calls return at once when handed a failed status, so it must start out as U_ZERO_ERROR.
    UErrorCode error = U_ZERO_ERROR;
    const std::int32_t size = ucnv_convert("UTF-8", from, out.data(), static_cast<std::int32_t>(out.size()),
                                           bytes.data(), static_cast<std::int32_t>(bytes.size()), &error);
    if (U_FAILURE(error))
        throw std::runtime_error(std::string("text conversion from ") + from + " failed: " + u_errorName(error));
    // ICU returns the length without the terminator, so this cuts the buffer from its upper bound
    // to the real text: the single byte 0x80 of Windows-1252 gets 7 bytes and keeps 3.
    out.resize(static_cast<std::size_t>(size));
    return out;
}

} // namespace

bool MarkedUtf16(std::string_view bytes) noexcept {
    return bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark);
}

bool DecodedAsIs(std::string_view bytes) noexcept {
    return !bytes.starts_with(kUtf8Mark) && IsUtf8(bytes);
}

std::string DecodedText(std::string_view bytes) {
    if (bytes.starts_with(kUtf16LeMark))
        return Converted(bytes.substr(kUtf16LeMark.size()), "UTF-16LE");
    if (bytes.starts_with(kUtf16BeMark))
        return Converted(bytes.substr(kUtf16BeMark.size()), "UTF-16BE");
    if (bytes.starts_with(kUtf8Mark)) {
        const std::string_view text = bytes.substr(kUtf8Mark.size());
        // After a UTF-8 mark, bad bytes never turn the text into Windows-1252: the converter puts
        // U+FFFD in their place.
        return IsUtf8(text) ? std::string(text) : Converted(text, "UTF-8");
    }
    return TypedText(bytes);
}

std::string DecodedWindows1252(std::string_view bytes) {
    return Converted(bytes, "windows-1252");
}

std::string TypedText(std::string_view bytes) {
    return IsUtf8(bytes) ? std::string(bytes) : DecodedWindows1252(bytes);
}

void TTextDecoder::TConverterCloser::operator()(UConverter* converter) const noexcept {
    ucnv_close(converter);
}

// The window holds at least three bytes, the longest mark. With no room, read would return 0 and
// pass for the end of the file.
TTextDecoder::TTextDecoder(std::size_t rawWindow) : FRawWindow(std::max(rawWindow, kUtf8Mark.size())) {}
TTextDecoder::~TTextDecoder() = default;
TTextDecoder::TTextDecoder(TTextDecoder&&) noexcept = default;
TTextDecoder& TTextDecoder::operator=(TTextDecoder&&) noexcept = default;

void TTextDecoder::Begin(int fd, const std::string& path) {
    FFd = fd;
    FPath = path;
    if (!FRaw)
        FRaw = std::make_unique_for_overwrite<char[]>(FRawWindow);
    FRawStart = FRawEnd = 0;
    FRawAtEnd = false;
    TakeMark();
}

bool TTextDecoder::Provisional() const noexcept {
    return FChecked && !FMarked && FCheck.SawNonAscii();
}

std::size_t TTextDecoder::ReadRaw(char* dest, std::size_t room) {
    const ssize_t got = RetryOnEintr([&] { return read(FFd, dest, room); });
    if (got < 0)
        throw EInOutError::FromErrno(errno, FPath);
    return static_cast<std::size_t>(got);
}

// Reads enough to see a byte order mark and sets the encoding from it; the bytes after the mark
// stay in the raw window.
void TTextDecoder::TakeMark() {
    // One read may bring fewer bytes than a mark needs, so reading goes on until three are there
    // or the file ends. A file of just FF FE stops at two and still counts as UTF-16LE.
    while (FRawEnd < kUtf8Mark.size() && !FRawAtEnd) {
        const std::size_t got = ReadRaw(FRaw.get() + FRawEnd, FRawWindow - FRawEnd);
        FRawEnd += got;
        FRawAtEnd = got == 0;
    }
    const std::string_view head(FRaw.get(), FRawEnd);
    FCheck = {};
    // Set before the mark is examined, because OpenConverter clears it for UTF-16.
    FChecked = true;
    FMarked = true;
    if (head.starts_with(kUtf8Mark)) {
        FRawStart = kUtf8Mark.size();
    } else if (head.starts_with(kUtf16LeMark)) {
        FRawStart = kUtf16LeMark.size();
        OpenConverter("UTF-16LE");
    } else if (head.starts_with(kUtf16BeMark)) {
        FRawStart = kUtf16BeMark.size();
        OpenConverter("UTF-16BE");
    } else {
        FMarked = false;
    }
}

void TTextDecoder::OpenConverter(const char* name) {
    UErrorCode error = U_ZERO_ERROR;
    FSource.reset(ucnv_open(name, &error));
    // The UTF-8 side is opened once and kept for later files; the reset below drops any state left
    // from the last one.
    if (!FUtf8 && U_SUCCESS(error))
        FUtf8.reset(ucnv_open("UTF-8", &error));
    if (U_FAILURE(error))
        throw std::runtime_error(std::string("ICU has no converter for ") + name + ": " + u_errorName(error));
    ucnv_reset(FUtf8.get());
    if (!FPivot)
        FPivot = std::make_unique_for_overwrite<char16_t[]>(kPivotSize);
    // Equal pointers mean an empty pivot, so no characters of an earlier text leak into this one.
    FPivotSource = FPivotTarget = FPivot.get();
    FChecked = false;
}

TTextDecoder::TChunk TTextDecoder::Read(char* dest, std::size_t room) {
    return FChecked ? ReadChecked(dest, room) : ReadConverted(dest, room);
}

TTextDecoder::TChunk TTextDecoder::ReadChecked(char* dest, std::size_t room) {
    std::size_t size = 0;
    if (FRawStart < FRawEnd) {
        // What TakeMark read ahead goes out first; later reads go straight to `dest`, past the
        // window.
        size = std::min(room, FRawEnd - FRawStart);
        std::memcpy(dest, FRaw.get() + FRawStart, size);
        FRawStart += size;
    } else if (!FRawAtEnd) {
        size = ReadRaw(dest, room);
    }
    std::size_t firstNonAscii = size;
    // An empty read ends the text, which fails if a character is still open: "a" then C3 passes
    // Feed, but the next call restarts as Windows-1252.
    const bool utf8 = size != 0 ? FCheck.Feed({dest, size}, &firstNonAscii) : !FCheck.InsideCharacter();
    if (!utf8)
        return StartAgain();
    return {size, false, firstNonAscii};
}

TTextDecoder::TChunk TTextDecoder::StartAgain() {
    if (lseek(FFd, 0, SEEK_SET) < 0)
        throw EInOutError::FromErrno(errno, FPath);
    FRawStart = FRawEnd = 0;
    FRawAtEnd = false;
    // TakeMark sets FChecked again, so OpenConverter has to follow it for the next Read to
    // convert.
    TakeMark();
    // Only text without a mark, or after a UTF-8 mark, is ever checked, so this is one of those.
    OpenConverter(FMarked ? "UTF-8" : "windows-1252");
    return {0, true, 0};
}

TTextDecoder::TChunk TTextDecoder::ReadConverted(char* dest, std::size_t room) {
    char* target = dest;
    for (;;) {
        // Refilled only once drained, since the converter may leave bytes behind when `dest` fills
        // up.
        if (FRawStart == FRawEnd && !FRawAtEnd) {
            FRawStart = 0;
            FRawEnd = ReadRaw(FRaw.get(), FRawWindow);
            FRawAtEnd = FRawEnd == 0;
        }
        const char* source = FRaw.get() + FRawStart;
        UErrorCode error = U_ZERO_ERROR;
        // State carries over between calls, and the flush at the end of the file brings out a
        // sequence that was cut short.
        ucnv_convertEx(FUtf8.get(), FSource.get(), &target, dest + room, &source, FRaw.get() + FRawEnd, FPivot.get(),
                       &FPivotSource, &FPivotTarget, FPivot.get() + kPivotSize, false, FRawAtEnd, &error);
        FRawStart = static_cast<std::size_t>(source - FRaw.get());
        // A full `dest` is no failure: the remaining output waits in the converters and the pivot
        // for the next call.
        if (error == U_BUFFER_OVERFLOW_ERROR)
            break;
        if (U_FAILURE(error))
            throw std::runtime_error(FPath + ": text conversion failed: " + u_errorName(error));
        // Input may yield no text yet, such as half a UTF-16 unit. Returning then would give size
        // 0, which callers take for the end.
        if (target != dest || FRawAtEnd)
            break;
    }
    const std::string_view text(dest, static_cast<std::size_t>(target - dest));
    return {text.size(), false, FirstNonAscii(text)};
}
