// Feeds TMatch a pattern and a text and compares its answers, in text mode and in file mode (through
// tiny windows and the default one, both strategies), with a plain matcher written here.
//
// Input: one byte of options (bit 0: case-sensitive; bits 1-7: the tiny window's size less one), then
// the pattern up to the first 0xFF byte, then the text.
#include "match.h"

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

char Fold(char c, bool caseSensitive) {
    return !caseSensitive && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the whole `subject` fits `pattern` ('*' any run, '?' one byte), by the table of which
// pattern prefixes fit each subject prefix.
bool PlainMatch(std::string_view subject, std::string_view pattern, bool caseSensitive) {
    std::vector<char> fits(pattern.size() + 1, 0); // pattern prefix j fits the subject prefix so far
    fits[0] = 1;
    for (std::size_t j = 1; j <= pattern.size() && pattern[j - 1] == '*'; ++j)
        fits[j] = 1;
    std::vector<char> next(pattern.size() + 1);
    for (const char c : subject) {
        next[0] = 0;
        for (std::size_t j = 1; j <= pattern.size(); ++j) {
            const char p = pattern[j - 1];
            if (p == '*')
                next[j] = next[j - 1] || fits[j];
            else
                next[j] = (p == '?' || Fold(p, caseSensitive) == Fold(c, caseSensitive)) && fits[j - 1];
        }
        fits.swap(next);
    }
    return fits[pattern.size()];
}

// The lines of a file: a line ends at CR, LF or CRLF; a break at the very end begins no line.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.push_back(text.substr(start, end - start));
        start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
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
    const std::string stored = "*" + pattern + "*";

    TMatch match;
    match.SetCaseSensitive(caseSensitive);
    match.SetPattern(pattern);
    match.SetSource(text);
    Check(match.Execute() == PlainMatch(text, stored, caseSensitive), "text mode");

    bool lineMatches = false;
    std::string_view firstLine;
    for (const std::string_view line : Lines(text)) {
        if (PlainMatch(line, stored, caseSensitive)) {
            lineMatches = true;
            firstLine = line;
            break;
        }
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
            if (!lineMatches)
                continue;
            const TLineExcerpt& hit = fileMatch.HitLine();
            if (firstLine.size() <= kHitExcerptLimit)
                Check(hit.Line == firstLine && !hit.CutBefore && !hit.CutAfter, "whole line excerpt");
            else
                Check(hit.Line.size() <= kHitExcerptLimit && firstLine.find(hit.Line) != std::string_view::npos &&
                          (hit.CutBefore || hit.CutAfter),
                      "cut excerpt");
            Check(!excerptKnown || hit.Line == excerpt, "same excerpt through every window and strategy");
            excerpt = hit.Line;
            excerptKnown = true;
        }
    }
    return 0;
}
