// Feeds TMatch a pattern and a text and compares its answers, in text mode and in file mode (through
// tiny windows and the default one, both strategies), and TTextSieve's on the same bytes, whole and piece by piece,
// with a plain matcher written here: it decodes the text whole to code points (a UTF-16 or UTF-8 mark, else UTF-8 when
// valid, else Windows-1252), splits it into lines, brings each line and the pattern to NFC with every code point
// case-folded (without case), and matches code point by code point.
//
// Input: one byte of options (bit 0: case-sensitive; bits 1-7: the tiny window's size less one), then
// the pattern up to the first 0xFF byte, then the text.
#include "match.h"
#include "textsieve.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kSeparator = '\xFF';

bool IsUtf8(std::string_view bytes) {
    std::vector<UChar> out(bytes.size() + 1);
    std::int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), static_cast<std::int32_t>(out.size()), &length, bytes.data(),
                  static_cast<std::int32_t>(bytes.size()), &error);
    return U_SUCCESS(error);
}

icu::UnicodeString FromBytes(std::string_view bytes, const char* encoding) {
    return icu::UnicodeString(bytes.data(), static_cast<std::int32_t>(bytes.size()), encoding);
}

// A typed text: UTF-8 when it is, else Windows-1252.
icu::UnicodeString Typed(std::string_view bytes) {
    return IsUtf8(bytes)
               ? icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<std::int32_t>(bytes.size())))
               : FromBytes(bytes, "windows-1252");
}

// A file's text.
icu::UnicodeString Decoded(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE"))
        return FromBytes(bytes.substr(2), "UTF-16LE");
    if (bytes.starts_with("\xFE\xFF"))
        return FromBytes(bytes.substr(2), "UTF-16BE");
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return FromBytes(bytes.substr(3), "UTF-8");
    return Typed(bytes);
}

std::u32string CodePoints(const icu::UnicodeString& text) {
    std::u32string out;
    for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        out.push_back(static_cast<char32_t>(text.char32At(i)));
    return out;
}

// NFC, after each code point of the decomposed text is folded when case does not matter.
std::u32string Comparable(const icu::UnicodeString& text, bool caseSensitive) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(error);
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(error);
    icu::UnicodeString folded;
    if (caseSensitive) {
        folded = text;
    } else {
        const icu::UnicodeString decomposed = nfd->normalize(text, error);
        for (std::int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1))
            folded.append(u_foldCase(decomposed.char32At(i), U_FOLD_CASE_DEFAULT));
    }
    const icu::UnicodeString composed = nfc->normalize(folded, error);
    if (U_FAILURE(error))
        std::abort();
    return CodePoints(composed);
}

// Whether the whole `subject` fits `pattern` ('*' any run, '?' one code point), by the table of
// which pattern prefixes fit each subject prefix.
bool PlainMatch(std::u32string_view subject, std::u32string_view pattern) {
    std::vector<char> fits(pattern.size() + 1, 0); // pattern prefix j fits the subject prefix so far
    fits[0] = 1;
    for (std::size_t j = 1; j <= pattern.size() && pattern[j - 1] == U'*'; ++j)
        fits[j] = 1;
    std::vector<char> next(pattern.size() + 1);
    for (const char32_t c : subject) {
        next[0] = 0;
        for (std::size_t j = 1; j <= pattern.size(); ++j) {
            const char32_t p = pattern[j - 1];
            if (p == U'*')
                next[j] = next[j - 1] || fits[j];
            else
                next[j] = (p == U'?' || p == c) && fits[j - 1];
        }
        fits.swap(next);
    }
    return fits[pattern.size()];
}

// The lines of a text: a line ends at CR, LF or CRLF; a break at the very end begins no line.
std::vector<icu::UnicodeString> Lines(const icu::UnicodeString& text) {
    std::vector<icu::UnicodeString> lines;
    std::int32_t start = 0;
    while (start < text.length()) {
        std::int32_t end = start;
        while (end < text.length() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        lines.push_back(text.tempSubStringBetween(start, end));
        start = end + (end + 1 < text.length() && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);
    }
    return lines;
}

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "mismatch: %s\n", what);
        std::abort();
    }
}

// A file in memory, reached by path, rewritten for every input.
const std::string& SubjectFile() {
    static const std::string path = [] {
        const int fd = memfd_create("match-fuzz", 0);
        if (fd < 0)
            std::abort();
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

void WriteSubject(std::string_view text) {
    FILE* file = std::fopen(SubjectFile().c_str(), "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096)
        return 0;
    const bool caseSensitive = (data[0] & 1) != 0;
    const std::size_t tinyWindow = (data[0] >> 1) + 1u;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = rest.find(kSeparator);
    if (split == std::string_view::npos)
        return 0;
    const std::string pattern(rest.substr(0, split));
    const std::string text(rest.substr(split + 1));
    const std::u32string stored = Comparable(Typed("*" + pattern + "*"), caseSensitive);

    TMatch match;
    match.SetCaseSensitive(caseSensitive);
    match.SetPattern(pattern);
    match.SetSource(text);
    const icu::UnicodeString decoded = Decoded(text);
    Check(match.Execute() == PlainMatch(Comparable(decoded, caseSensitive), stored), "text mode");

    bool lineMatches = false;
    std::string firstLine;
    for (const icu::UnicodeString& line : Lines(decoded)) {
        if (PlainMatch(Comparable(line, caseSensitive), stored)) {
            lineMatches = true;
            line.toUTF8String(firstLine);
            break;
        }
    }
    // A line longer than the window is matched in parts, and its excerpt taken from its comparable
    // form; only ASCII is its own form.
    const bool asciiLine =
        std::all_of(firstLine.begin(), firstLine.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });

    // The sieve tells from the bytes in memory what reading them as a file finds, and the first
    // matching line; taking them piece by piece, it never turns down a file with a matching line.
    const TTextSieve sieve(pattern, caseSensitive);
    if (sieve.Sifts()) {
        const TTextSieve::TFound found = sieve.Look(text);
        Check((found.Kind != TTextSieve::TFound::TKind::Nothing) == lineMatches, "sieve");
        if (found.Kind == TTextSieve::TFound::TKind::Match && firstLine.size() <= kHitExcerptLimit)
            Check(found.Line.Line == firstLine && !found.Line.CutBefore && !found.Line.CutAfter, "sieve's line");
        TTextSieve::TAlong along(sieve);
        for (std::size_t at = 0; at < text.size(); at += tinyWindow)
            along.Piece(std::string_view(text).substr(at, tinyWindow));
        Check(along.MayMatch() || !lineMatches, "sieve along");
    }

    WriteSubject(text);
    // Kept from input to input, as a finder keeps its matcher: a default window is made only once.
    static TMatch fileMatches[2][2];
    std::string excerpt;
    bool excerptKnown = false;
    for (const bool tiny : {true, false}) {
        for (const bool literalSearch : {true, false}) {
            TMatch& fileMatch = fileMatches[tiny][literalSearch];
            fileMatch.SetCaseSensitive(caseSensitive);
            fileMatch.SetPattern(pattern);
            fileMatch.SetLiteralSearch(literalSearch);
            if (tiny)
                fileMatch.SetReadWindow(tinyWindow);
            fileMatch.SetSourceIsFile(true);
            fileMatch.SetSourceFiles({SubjectFile()});
            Check(fileMatch.Execute() == lineMatches, "file mode");
            if (!lineMatches || (tiny && !asciiLine))
                continue;
            const TLineExcerpt& hit = fileMatch.HitLine();
            if (firstLine.size() <= kHitExcerptLimit)
                Check(hit.Line == firstLine && !hit.CutBefore && !hit.CutAfter, "whole line excerpt");
            else
                Check(hit.Line.size() <= kHitExcerptLimit && firstLine.find(hit.Line) != std::string::npos &&
                          (hit.CutBefore || hit.CutAfter),
                      "cut excerpt");
            Check(!excerptKnown || hit.Line == excerpt, "same excerpt through every window and strategy");
            excerpt = hit.Line;
            excerptKnown = true;
        }
    }
    return 0;
}
