/*
 * Puts TMatch through tables of patterns and subjects, as text in memory and as files on disk, and
 * at the end compares the ASCII tables of TComparableForm with ICU's data. A row goes through
 * MatchesText for text mode and through ExpectFileResult for file mode, which has MatchesFile
 * write the subject and search it under several read windows, with and without the literal search.
 * These helpers use a fresh TMatch for each question, so no state carries over between rows. Tests
 * of the hit line, the listing, the progress hook and the errors set up TMatch themselves, since
 * they look at more than a yes or no.
 */
#include "comparableform.h"
#include "match.h"

#include "filebytes.h"
#include "inouterror.h"
#include "tempfolder.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/usetiter.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;

// One subject without line breaks, so that text mode and file mode must agree on it.
struct WildCase {
    const char* name;
    std::optional<std::string> pattern; // nullopt: never set
    std::string subject;
    bool caseSensitive;
    bool matches;
};

// Must stay above kWildCases, whose rows are built from it: both are set up at run time, in the
// order they are defined in the file.
const std::string kLong(300, 'x');

// A pattern may lie anywhere in the subject, so "abc" fits "xxabcxx" without stars of its own. A
// '?' takes one character, not one byte: the two bytes of a UTF-8 a-umlaut count once.
const WildCase kWildCases[] = {
    {"pattern never set matches anything", std::nullopt, "anything", false, true},
    {"empty pattern matches anything", "", "xyz", false, true},
    {"plain word inside", "abc", "xxabcxx", false, true},
    {"plain word broken", "abc", "xxabxcxx", false, false},
    {"question mark takes one byte", "a?c", "xxabcxx", false, true},
    {"question mark needs a byte", "a?c", "xxacxx", false, false},
    {"question mark takes a letter of two bytes", "a?c", "a\xC3\xA4"s + "c", false, true},
    {"star spans", "a*c", "xa-long-way-cx", false, true},
    {"star keeps order", "a*c", "cxa", false, false},
    {"lone star", "*", "x", false, true},
    {"lone question mark", "?", "x", false, true},
    {"two question marks on one byte", "??", "x", false, false},
    {"case folded", "abc", "XABCX", false, true},
    {"case kept", "abc", "XABCX", true, false},
    {"case folded in the pattern too", "InVoIcE", "the INVOICE total", false, true},
    {"windows-1252 a-umlaut is folded", "\xE4", "\xC4", false, true},
    {"utf-8 a-umlaut is folded", "\xC3\xA4", "\xC3\x84", false, true},
    {"utf-8 a-umlaut keeps its case when case matters", "\xC3\xA4", "\xC3\x84", true, false},
    {"at sign and backquote stay apart", "a@b", "a`b", false, false},
    {"brackets and braces stay apart", "[x]", "{x}", false, false},
    {"backtracking over several stars", "a*b*c", "aXbYaZc", false, true},
    {"many stars without the closing letter", "*a*a*a*a*a*a*b*", "aaaaaaaaaa", false, false},
    {"many stars with the closing letter", "*a*a*a*a*a*a*b*", "aaaaaaab", false, true},
    {"anchors fit but word does not", "invoice", "inv-ice invoicf Invoise", true, false},
    {"word at the end of a long line", "needle", std::string(100, '.') + "needle", false, true},
    {"word across a 32-byte step", "needle", std::string(29, '.') + "needle" + std::string(40, '.'), false, true},
    {"word with wildcards late in a long line", "ne?dle*end", std::string(70, '.') + "neXdle..end", false, true},
    // Faults of the 255-byte buffers, the lost closing star, and NUL or Ctrl-Z ending the text.
    {"word after column 255", "needle", kLong + "needle", false, true},
    {"word across column 255", "needle", std::string(252, 'x') + "needle", false, true},
    {"pattern of 300 bytes", std::string(300, 'a'), "b" + std::string(300, 'a') + "b", false, true},
    {"pattern of 254 bytes keeps its closing star", std::string(254, 'a'), std::string(254, 'a') + "b", false, true},
    {"NUL before the word", "needle", "ab\0cd needle"s, false, true},
    {"Ctrl-Z before the word", "needle",
     "ab\x1A"
     "cd needle",
     false, true},
    {"NUL in the pattern", "a\0b"s, "xa\0bx"s, false, true},
    {"NUL in the pattern is not a terminator", "a\0b"s, "xabx", false, false},
    {"question mark takes a NUL", "a?b", "xa\0bx"s, false, true},
};

// googletest builds a new fixture for each test, so tests do not see each other's files. Within
// one test the same name means the same path, and the helpers depend on WriteBytes replacing the
// old content.
class MatchTest : public ::testing::Test {
protected:
    // Without a pattern SetPattern is not called at all, which tests the initial state of TMatch
    // and not the empty pattern. The case setting comes after the pattern here, so it must also
    // take effect on a pattern already set.
    static void Configure(TMatch& match, const std::optional<std::string>& pattern, bool caseSensitive) {
        if (pattern)
            match.SetPattern(*pattern);
        match.SetCaseSensitive(caseSensitive);
    }

    // Leaves SetSourceIsFile alone and so depends on text mode being the default of a new TMatch.
    static bool MatchesText(const std::optional<std::string>& pattern, const std::string& text, bool caseSensitive) {
        TMatch match;
        Configure(match, pattern, caseSensitive);
        match.SetSource(text);
        return match.Execute();
    }

    // The default window, and tiny ones that make most subjects lines longer than the window.
    static constexpr std::size_t kWindows[] = {TLineBlockReader::kDefaultWindow, 7, 1};

    // Writes the content anew on each call, so the file on disk belongs to the question being
    // asked. The setters may come in any order before Execute, which does the reading.
    bool MatchesFile(const std::optional<std::string>& pattern, const std::string& content, bool caseSensitive,
                     bool literalSearch, std::size_t window) {
        TMatch match;
        Configure(match, pattern, caseSensitive);
        match.SetLiteralSearch(literalSearch);
        match.SetReadWindow(window);
        match.SetSourceIsFile(true);
        match.SetSourceFiles({WriteFile("subject.txt", content)});
        return match.Execute();
    }

    // Every file-mode question is asked through both ways of searching and through each window.
    void ExpectFileResult(const std::optional<std::string>& pattern, const std::string& content, bool caseSensitive,
                          bool expected, std::span<const std::size_t> windows = kWindows) {
        // With the default windows this makes six runs, three windows times two ways of searching.
        // Callers with large contents pass their own windows, because one byte at a time would
        // take far too many steps.
        for (const std::size_t window : windows) {
            SCOPED_TRACE("window " + std::to_string(window));
            EXPECT_EQ(MatchesFile(pattern, content, caseSensitive, true, window), expected) << "literal first";
            EXPECT_EQ(MatchesFile(pattern, content, caseSensitive, false, window), expected) << "every line";
        }
    }

    // Writes `bytes` to the file `name` in the fixture's folder and returns its full path.
    std::string WriteFile(std::string_view name, std::string_view bytes) const {
        WriteBytes(FDir / name, bytes);
        return FDir / name;
    }

    TTempFolder FDir;
};

TEST_F(MatchTest, WildMatchTableInTextMode) {
    for (const WildCase& c : kWildCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MatchesText(c.pattern, c.subject, c.caseSensitive), c.matches);
    }
}

TEST_F(MatchTest, WildMatchTableInFileMode) {
    for (const WildCase& c : kWildCases) {
        SCOPED_TRACE(c.name);
        // Here the subject is the whole file and its line ends without a break. The next call puts
        // an empty line ended by LF and one ended by CRLF before it, and one ended by a lone CR
        // after it.
        ExpectFileResult(c.pattern, c.subject, c.caseSensitive, c.matches);
        // Empty lines around it fit no pattern of the table that the subject does not fit.
        ExpectFileResult(c.pattern, "\n\r\n" + c.subject + "\r\n\r", c.caseSensitive, c.matches);
    }
}

// One line of text, stored in each encoding a member may have.
struct EncodedCase {
    const char* name;
    // UTF-8 in each row, whatever encoding the line is stored in.
    std::string pattern;
    std::string line; // UTF-8
    bool caseSensitive;
    bool matches;
};

// The umlauts and the euro sign all exist in Windows-1252, so rows using this line run in all five
// forms.
const std::string kInvoice = "Rechnung an Herr M\u00FCller in K\u00F6ln, Betrag 12,50 \u20AC";
const std::string kInvoiceInCapitals = "Rechnung an Herr M\u00DCLLER in K\u00F6ln, Betrag 12,50 \u20AC";

const EncodedCase kEncodedCases[] = {
    {"name without case", "m\u00FCller", kInvoice, false, true},
    {"name with case", "M\u00FCller", kInvoice, true, true},
    {"question mark takes the u-umlaut", "M?ller", kInvoice, true, true},
    {"name without case in capitals", "m\u00FCller", kInvoiceInCapitals, false, true},
    {"name with case is not in capitals", "M\u00FCller", kInvoiceInCapitals, true, false},
    {"question mark with case is not in capitals", "M?ller", kInvoiceInCapitals, true, false},
    {"euro sign", "12,50 \u20AC", kInvoice, true, true},
    {"question mark takes the euro sign", "12,50 ?", kInvoice, true, true},
    {"two question marks need two characters", "50 ??", kInvoice, true, false},
    {"o-umlaut is not o", "Koln", kInvoice, false, false},
    {"Greek in lower case finds capitals", "\u03C3\u03BF\u03C6\u03AF\u03B1", "\u03A3\u039F\u03A6\u038A\u0391", false,
     true},
    {"Greek with case keeps capitals apart", "\u03C3\u03BF\u03C6\u03AF\u03B1", "\u03A3\u039F\u03A6\u038A\u0391", true,
     false},
    {"final sigma folds with capital sigma", "\u03BF\u03B4\u03CC\u03C2", "\u039F\u0394\u038C\u03A3", false, true},
    {"alpha with tonos folds", "\u03AC", "\u0386", false, true},
    {"sharp s stays one letter", "strasse", "Stra\u00DFe", false, false},
    {"sharp s folds only with itself", "STRA\u00DFE", "stra\u00DFe", false, true},
    {"composed e-acute finds a decomposed one", "jos\u00E9", "Se\u00F1or Jose\u0301", false, true},
    {"composed e-acute with case finds a decomposed one", "Jos\u00E9", "Se\u00F1or Jose\u0301", true, true},
    {"decomposed e-acute finds a composed one", "Jose\u0301", "Se\u00F1or Jos\u00E9", true, true},
    {"plain e is not a decomposed e-acute", "Jose", "Se\u00F1or Jose\u0301 P\u00E9rez", true, false},
    {"question mark takes a decomposed e-acute whole", "Jos? P", "Se\u00F1or Jose\u0301 P\u00E9rez", true, true},
    {"Kelvin sign is a K", "K", "\u212A", true, true},
    {"Kelvin sign without case is a k", "5 k", "5 \u212A", false, true},
    {"long s without case is an s", "sum", "\u017Fum", false, true},
    {"long s with case is not an s", "sum", "\u017Fum", true, false},
};

// One way of storing a line: the converter gives the bytes, and `mark` is put before them as it
// stands.
struct EncodingForm {
    const char* name;
    const char* converter; // ICU's name
    std::string_view mark;
};

// The order matters, since other tests pick rows by position: index 2 as UTF-16 LE, index 4 as
// Windows-1252, and the first four as the forms that can hold any character. New rows belong at
// the end.
const EncodingForm kEncodings[] = {
    {"UTF-8", "UTF-8", ""},
    {"UTF-8 with BOM", "UTF-8", "\xEF\xBB\xBF"},
    {"UTF-16 LE", "UTF-16LE", "\xFF\xFE"},
    {"UTF-16 BE", "UTF-16BE", "\xFE\xFF"},
    {"Windows-1252", "windows-1252", ""},
};

// Four bytes for each byte of input are enough for the conversions used here; the widest growth is
// a Windows-1252 byte that takes three bytes in UTF-8. The returned size then cuts the buffer to
// what was written.
std::string Converted(std::string_view text, const char* to, const char* from) {
    std::string out(4 * text.size() + 8, '\0');
    UErrorCode error = U_ZERO_ERROR;
    const std::int32_t size = ucnv_convert(to, from, out.data(), static_cast<std::int32_t>(out.size()), text.data(),
                                           static_cast<std::int32_t>(text.size()), &error);
    EXPECT_TRUE(U_SUCCESS(error)) << u_errorName(error);
    out.resize(static_cast<std::size_t>(size));
    return out;
}

// `utf8` stored in `form`; nullopt when the encoding cannot hold every character of it.
std::optional<std::string> Stored(const std::string& utf8, const EncodingForm& form) {
    const std::string bytes = Converted(utf8, form.converter, "UTF-8");
    // ICU puts a substitute in place of a character the target cannot hold and still reports
    // success, so only the way back shows the loss. A Greek line, for instance, does not survive
    // Windows-1252 and gives nullopt.
    if (Converted(bytes, "UTF-8", form.converter) != utf8)
        return std::nullopt;
    return std::string(form.mark) + bytes;
}

TEST_F(MatchTest, EncodedTableInEveryEncoding) {
    for (const EncodedCase& c : kEncodedCases) {
        SCOPED_TRACE(c.name);
        for (const EncodingForm& form : kEncodings) {
            SCOPED_TRACE(form.name);
            const std::optional<std::string> alone = Stored(c.line, form);
            if (!alone)
                continue;
            // Text mode gets the encoded bytes too, mark included, so it has to recognise the
            // encoding just as file mode does.
            EXPECT_EQ(MatchesText(c.pattern, *alone, c.caseSensitive), c.matches) << "text mode";
            ExpectFileResult(c.pattern, *alone, c.caseSensitive, c.matches);
            // The line breaks are converted along with the line, so in UTF-16 they take two bytes
            // each. The result can be dereferenced unchecked: the added characters are ASCII,
            // which every form holds, and the line itself has just been stored.
            ExpectFileResult(c.pattern, *Stored("\n\r\n" + c.line + "\r\n\r", form), c.caseSensitive, c.matches);
        }
    }
}

// In text mode the whole source is one subject, so '*' and '?' may take a line break, which they
// must not do in a file. An empty text still counts as a subject and fits an empty or unset
// pattern, while an empty file has no line to fit.
TEST_F(MatchTest, TextModeTakesLineBreaksAsOrdinaryBytes) {
    EXPECT_TRUE(MatchesText("a*c", "a\nc", false));
    EXPECT_TRUE(MatchesText("a?c", "a\rc", false));
    EXPECT_TRUE(MatchesText("", "", false));
    EXPECT_TRUE(MatchesText(std::nullopt, "", false));
    EXPECT_FALSE(MatchesText("?", "", false));
}

struct LineCase {
    const char* name;
    std::optional<std::string> pattern;
    std::string content;
    bool matches;
};

TEST_F(MatchTest, LinesEndAtCrLfOrCrlf) {
    std::string lfLines;
    while (lfLines.size() < 1000)
        lfLines += "some filler text on a line of its own\n";
    // A break ends the line before it, so "\n" holds one empty line and an empty file none.
    // "\n\r\n\r" is three empty lines, ended by LF, CRLF and CR, and none has a byte for the '?'.
    const LineCase cases[] = {
        {"LF-only file searched past its first 255 bytes", "needle", lfLines + "the needle\n", true},
        {"star stops at LF", "a*c", "a\nc", false},
        {"star stops at CR", "a*c", "a\rc", false},
        {"star stops at CRLF", "a*c", "a\r\nc", false},
        {"question mark takes no LF", "a?c", "a\nc", false},
        {"pattern holding a line break never matches a line", "a\nb", "a\nb", false},
        {"mixed line ends", "needle", "x\r\ny\rz\n\n\r\nneedle", true},
        {"last line without a break is compared", "last", "a\nlast", true},
        {"word on the line after a lone CR", "a?c", "xx\rabc", true},
        {"empty file has no line", "", "", false},
        {"empty file has no line, pattern never set", std::nullopt, "", false},
        {"lone LF is one empty line", "", "\n", true},
        {"lone CRLF is one empty line", "", "\r\n", true},
        {"empty line does not fit a question mark", "?", "\n\r\n\r", false},
        {"Ctrl-Z alone is a line", "", "\x1A", true},
        {"Ctrl-Z does not end the file", "needle", "\x1A\nneedle", true},
        {"NUL does not end the line", "needle", "ab\0needle\n"s, true},
        {"match ending the file after CR", "end", "x\rend\r", true},
        {"case folded across CRLF lines", "NEEDLE", "a\r\nthe needle\r\nb", true},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With the one-byte window from the default list the CR and LF of a CRLF arrive in
        // separate reads, and the pair must still count as one break.
        ExpectFileResult(c.pattern, c.content, false, c.matches);
    }
}

// Guards the running time as much as the answer: a matcher that tried each placement of the six
// 'a' pieces over ten million bytes would not come to an end.
TEST_F(MatchTest, TenMegabyteLineAgainstManyStarsFinishes) {
    const std::string pattern = "*a*a*a*a*a*a*b*";
    // The only 'b' stands before all the a's, so the last piece of the pattern finds nothing after
    // them. The third check below adds a 'b' at the end, which makes the pattern fit at the very
    // last byte.
    const std::string line = "b" + std::string(10 << 20, 'a');
    // These windows replace the one-byte and seven-byte ones of the fixture, which would need
    // millions of steps for a line of this size.
    const std::size_t windows[] = {TLineBlockReader::kDefaultWindow, 4096};
    EXPECT_FALSE(MatchesText(pattern, line, false));
    ExpectFileResult(pattern, line, false, false, windows);
    ExpectFileResult(pattern, line + "b", false, true, windows);
}

TEST_F(MatchTest, WordAtEveryBlockBoundaryIsFound) {
    const std::size_t block = TLineBlockReader::kDefaultWindow;
    // The offsets put the word across the first multiple of the window at three different places,
    // and once directly behind the second multiple.
    for (const std::size_t at : {block - 3, block - 1, block, 2 * block + 1}) {
        SCOPED_TRACE(at);
        std::string content(3 * block, 'x');
        // A line break at every 80th byte keeps the lines short, so this is about ordinary lines
        // cut by a block's end and not about lines longer than the window.
        for (std::size_t i = 79; i < content.size(); i += 80)
            content[i] = '\n';
        // Eight bytes replace eight, so the size stays the same. The CR lands at `at` - 2 and the
        // word starts at `at` - 1: with `at` equal to `block`, the 'n' is the last byte of the
        // first block and "eedle" opens the second.
        content.replace(at - 2, 8, "\rneedle\n");
        const std::size_t windows[] = {TLineBlockReader::kDefaultWindow};
        ExpectFileResult("needle", content, true, true, windows);
        ExpectFileResult("ne?dle*", content, true, true, windows);
    }
}

struct LongLineCase {
    const char* name;
    std::string pattern;
    std::string content;
    // The read window in bytes, chosen so that a certain byte of `content` falls on its edge.
    std::size_t window;
    bool matches;
};

TEST_F(MatchTest, LinesLongerThanTheWindowAreMatchedWhole) {
    const std::string many(5000, 'x');
    // Offsets count from 0. With window 8, "needle" in the first row covers bytes 5 to 10 and so
    // crosses the edge. With window 9 the byte for the '?' is number 8, the last of its window. In
    // "aba*bab" the line offers only "abab", where the second piece would have to share bytes with
    // the first, so it does not fit.
    const LongLineCase cases[] = {
        {"word across a window boundary", "needle", "xxxxxneedlexxxxx", 8, true},
        {"word at the very end of a line of many windows", "needle", many + "needle", 16, true},
        {"word at the very end, followed by CRLF", "needle", many + "needle\r\nx", 16, true},
        {"word cut by a line break across windows", "needle", many + "nee\ndle", 16, false},
        {"question mark straddling a boundary", "ne?dle", "xxxxxxne" + "X"s + "dle", 9, true},
        {"question mark needs a byte before the line ends", "needle?", many + "needle", 16, false},
        {"piece longer than the window", "abcdefghij", "xxabcdefghiX abcdefghijxx", 4, true},
        {"piece longer than the window, only near misses", "abcdefghij", "abcdefghiXabcdefghi" + many, 4, false},
        {"near miss then hit across a boundary", "needle", "needlf" + many + "needle", 16, true},
        {"pieces in order over many windows", "a*b*c", "a" + many + "b" + many + "c", 16, true},
        {"pieces out of order over many windows", "a*b*c", "c" + many + "b" + many + "a", 16, false},
        {"later piece must begin after the first one ends", "aba*bab", "xxxxxxxababxx", 8, false},
        {"many stars on a long line without the closing letter", "*a*a*a*a*a*a*b*", std::string(3000, 'a'), 7, false},
        {"question marks only, enough bytes", "???", many.substr(0, 3), 1, true},
        {"question marks only, too few bytes", "???", "ab\nab", 1, false},
        {"CRLF split across windows ends the line", "x*y", "xxxxxxx\r\ny", 8, false},
        {"lone CR at a window's end, word right after", "needle", "xxxxxxx\rneedle", 8, true},
        {"CR at a window's end, LF and word after", "needle", "xxxxxxx\r\nneedle", 8, true},
        {"NUL and Ctrl-Z inside a long line are ordinary", "a\0b?c",
         many + "a\0b\x1A"
                "c",
         16, true},
        {"case folded across a boundary", "NEEDLE", "xxxxxxxneedle", 8, true},
    };
    for (const LongLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The default window reads the same content in one go and must give the same answer, which
        // separates an error at a window's edge from a wrong row.
        const std::size_t windows[] = {c.window, TLineBlockReader::kDefaultWindow};
        ExpectFileResult(c.pattern, c.content, false, c.matches, windows);
    }
}

TEST_F(MatchTest, ProgressHookIsAskedEveryWindowAndStopsTheRun) {
    const std::string hit = WriteFile("hit.txt", std::string(1000, 'x') + "needle");
    const std::string miss = WriteFile("miss.txt", std::string(1000, 'x'));
    TMatch match;
    match.SetSourceIsFile(true);
    match.SetPattern("needle");
    match.SetReadWindow(100);
    int calls = 0;
    // The hook returns true to stop the run. The counter is raised before it is compared, so it is
    // never 0 here and this hook lets the run go on to its end.
    match.OnProgress = [&calls] { return ++calls == 0; };
    match.SetSourceFiles({miss, hit});
    EXPECT_TRUE(match.Execute());
    EXPECT_FALSE(match.Aborted());
    // The file without the word is read first and fills 10 windows of 100 bytes; the other has
    // 1006 bytes and needs 11. The bound of 20 stays just below their sum.
    EXPECT_GE(calls, 20) << "at least one call per window of both files";

    calls = 0;
    // The third call falls in the first file, which alone has ten windows. The run must end right
    // there, without a further call and without reaching the file that matches.
    match.OnProgress = [&calls] { return ++calls == 3; };
    EXPECT_FALSE(match.Execute()) << "stopped in the first file, before the hit";
    EXPECT_TRUE(match.Aborted());
    EXPECT_EQ(calls, 3);

    // The same object runs again without a hook: an empty hook is allowed, and Aborted has to be
    // reset by the new run.
    match.OnProgress = nullptr;
    EXPECT_TRUE(match.Execute());
    EXPECT_FALSE(match.Aborted());
}

struct ExcerptCase {
    const char* name;
    std::string pattern;
    std::string content;
    std::string line;
    bool cutBefore;
    bool cutAfter;
};

// The digit at position i is i modulo 10, so an excerpt shifted by less than ten bytes shows up as
// a difference.
std::string Digits(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += static_cast<char>('0' + i % 10);
    return out;
}

TEST_F(MatchTest, HitLineIsTheFirstMatchingLineCutAroundTheMatch) {
    const std::string d1000 = Digits(1000);
    // 194 digits and the 6 bytes of the word make exactly 200, the longest line that is given back
    // whole.
    const std::string line200 = Digits(194) + "needle";
    // An excerpt holds at most 200 bytes and starts at most 100 before the match. With the word at
    // 500 it runs from 400: 100 bytes, 6 for the word, 94 after it. With the word at 20, nothing
    // is cut before and 174 bytes follow. Near the end of a line the excerpt is just shorter, 106
    // bytes, and is not filled up from the front. For "ab*cd" the start of "ab" counts, even
    // though "cd" then falls outside.
    const ExcerptCase cases[] = {
        {"short line whole, without its break", "needle", "a\r\nthe needle here\r\nneedle again", "the needle here",
         false, false},
        {"first line holding the first piece but not matching is passed", "needle*hay", "needle only\nneedle and hay\n",
         "needle and hay", false, false},
        {"tab and NUL kept", "needle", "x\tneedle\0y\n"s, "x\tneedle\0y"s, false, false},
        {"line of exactly the limit is whole", "needle", line200 + "\n", line200, false, false},
        {"match in the middle of a long line", "needle", d1000.substr(0, 500) + "needle" + d1000,
         d1000.substr(400, 100) + "needle" + d1000.substr(0, 94), true, true},
        {"match near the start of a long line", "needle", d1000.substr(0, 20) + "needle" + d1000,
         d1000.substr(0, 20) + "needle" + d1000.substr(0, 174), false, true},
        {"match near the end of a long line", "needle", d1000 + "needle\r\n", d1000.substr(900) + "needle", true,
         false},
        {"match begins at the first piece", "ab*cd", "x" + std::string(300, '-') + "ab" + d1000 + "cd",
         std::string(100, '-') + "ab" + d1000.substr(0, 98), true, true},
        {"empty pattern gives the first line", "", d1000 + "\nsecond", d1000.substr(0, 200), false, true},
    };
    for (const ExcerptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Windows of 64 and 7 bytes are smaller than the excerpt, so its bytes come from several
        // reads and must still be joined in order.
        for (const std::size_t window : {TLineBlockReader::kDefaultWindow, std::size_t{64}, std::size_t{7}}) {
            for (const bool literalSearch : {true, false}) {
                SCOPED_TRACE("window " + std::to_string(window) + (literalSearch ? ", literal first" : ", every line"));
                TMatch match;
                match.SetPattern(c.pattern);
                match.SetLiteralSearch(literalSearch);
                match.SetReadWindow(window);
                match.SetSourceIsFile(true);
                // The empty file comes first, so the hit line has to come from a later file of the
                // list.
                match.SetSourceFiles({WriteFile("empty.txt", ""), WriteFile("hit.txt", c.content)});
                // HitLine is looked at only after a run that matched, so a miss ends the test
                // here.
                ASSERT_TRUE(match.Execute());
                EXPECT_EQ(match.HitLine().Line, c.line);
                EXPECT_EQ(match.HitLine().CutBefore, c.cutBefore);
                EXPECT_EQ(match.HitLine().CutAfter, c.cutAfter);
            }
        }
    }
}

struct FileCase {
    const char* name;
    std::string pattern;
    std::string content;
    bool caseSensitive;
    bool matches;
};

TEST_F(MatchTest, EncodingIsDecidedFromTheWholeFile) {
    // Longer than the tiny windows and the first read of the default one, so the telling byte comes
    // late, after a hit in some of the readings.
    const std::string filler = std::string(TLineBlockReader::kDefaultWindow + 100, 'x') + "\n";
    const std::string utf8Name = "M\xC3\xBCller\n";
    // Without a mark, one bad byte anywhere makes the whole file Windows-1252. The bytes C3 BC
    // written earlier are then two characters, U+00C3 and U+00BC, and a hit found while reading
    // them as a u-umlaut must be taken back. With a mark the encoding is settled, and a bad byte
    // becomes a single replacement character that one '?' can take. A file of nothing but a mark
    // counts as empty, so not even the empty pattern fits.
    const FileCase cases[] = {
        {"UTF-8 letter before a late byte that is not UTF-8 is not read as UTF-8", "M\u00FCller",
         utf8Name + filler + "\xFC\n", true, false},
        {"the same file read as Windows-1252", "M\u00C3\u00BCller", utf8Name + filler + "\xFC\n", true, true},
        {"late Windows-1252 letter found", "K\u00F6ln", utf8Name + filler + "K\xF6ln\n", true, true},
        {"ASCII hit before a late byte that is not UTF-8 stands", "invoice", "invoice\n" + filler + "\xFC", false,
         true},
        {"UTF-8 cut short at the end is Windows-1252", "x\u00C3", "x\xC3", true, true},
        {"overlong UTF-8 is Windows-1252", "\u00C0\u00AF", "\xC0\xAF", true, true},
        {"UTF-8 mark keeps a bad byte as one replacement character", "M\u00FCller ?!",
         "\xEF\xBB\xBF" + utf8Name.substr(0, 7) + " \xFF!", true, true},
        {"UTF-16 with an odd last byte", "ab", "\xFF\xFE"s + "a\0b\0c"s, true, true},
        {"unpaired surrogate is one replacement character", "a?b", "\xFF\xFE"s + "a\0\x00\xD8"s + "b\0"s, true, true},
        {"UTF-16 line breaks end lines", "a*b", "\xFF\xFE"s + "a\0\n\0b\0"s, true, false},
        {"bytes of UTF-16 are not matched as they are", "a\0b"s, "\xFF\xFE"s + "a\0b\0"s, true, false},
        {"Windows-1252 undefined byte is the C1 control", "a\u0081b",
         "a\x81"
         "b",
         true, true},
        {"byte order mark alone holds no line", "", "\xFE\xFF", false, false},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFileResult(c.pattern, c.content, c.caseSensitive, c.matches);
    }
}

// The content contradicts its mark or goes against what a matcher expects of text. The runs must
// still end with the right answer and without an exception.
TEST_F(MatchTest, MembersThatLieAboutTheirEncodingAreReadSafely) {
    std::string noise(1 << 20, '\0');
    std::uint32_t state = 12345;
    for (char& byte : noise) {
        // The unsigned product wraps at 32 bits, which is well defined, and the fixed start gives
        // the same noise on each run. The top byte is used because the low bits of such a
        // generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    // Endless combining marks make one character that never ends; the matcher must let it go.
    std::string accents;
    while (accents.size() < (1u << 20))
        accents += "\u0301";
    const std::size_t windows[] = {TLineBlockReader::kDefaultWindow, 4096};
    // Leaves out Windows-1252, which cannot hold the combining accent: Stored would return nullopt
    // there, and the dereference below would be undefined.
    for (const EncodingForm& form : std::span(kEncodings).first(4)) {
        SCOPED_TRACE(form.name);
        ExpectFileResult("no such text", std::string(form.mark) + noise, false, false, windows);
        // The e and the first accent compose to the letter of the pattern, so there must be a hit,
        // although about half a million further accents follow before the x.
        ExpectFileResult("\u00E9", *Stored("e" + accents + "x", form), true, true, windows);
    }
}

TEST_F(MatchTest, HitLineIsTheLineAsText) {
    const std::string name = "Herr M\u00DCLLER in K\u00F6ln";
    const EncodingForm& utf16 = kEncodings[2];
    // The cut 100 bytes before the match falls inside the u-umlaut.
    const std::string longLine =
        std::string(199, 'x') + "\u00FC" + std::string(99, 'y') + "needle" + std::string(99, 'z');
    // Expected lines are UTF-8 whatever the file's encoding, in the letters as written and not in
    // the folded or composed form used for comparing. A cut never splits a character: in the last
    // row the limit of 200 bytes falls inside the first euro sign, which starts at 199, so the
    // excerpt ends before it.
    const struct {
        const char* name;
        std::string pattern;
        std::string content;
        std::string line;
    } cases[] = {
        {"UTF-16 line in UTF-8", "k\u00F6ln", *Stored("a\r\n" + name + "\r\nb", utf16), name},
        {"Windows-1252 line in UTF-8", "k\u00F6ln", "a\n" + *Stored(name, kEncodings[4]) + "\n", name},
        {"line found without case keeps its case", "m\u00FCller", name, name},
        {"decomposed letter kept as written", "Jos\u00E9", "Se\u00F1or Jose\u0301", "Se\u00F1or Jose\u0301"},
        {"cut before the match between characters", "needle", longLine,
         std::string(99, 'y') + "needle" + std::string(94, 'z')},
        {"cut after the match between characters", "x", std::string(199, 'x') + "\u20AC\u20AC", std::string(199, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool literalSearch : {true, false}) {
            TMatch match;
            match.SetPattern(c.pattern);
            match.SetLiteralSearch(literalSearch);
            match.SetSourceIsFile(true);
            match.SetSourceFiles({WriteFile("hit.txt", c.content)});
            ASSERT_TRUE(match.Execute());
            EXPECT_EQ(match.HitLine().Line, c.line);
        }
    }
}

// Files under /proc report a size of 0 although they have content. Reading has to go on until no
// more bytes come, since trusting the size would find an empty file.
TEST_F(MatchTest, ProcFileWithoutSizeIsReadToItsEnd) {
    TMatch match;
    match.SetSourceIsFile(true);
    match.SetSourceFiles({"/proc/self/status"});
    match.SetPattern("VmSize:");
    EXPECT_TRUE(match.Execute());
    // Changing only the pattern is enough for another run; the source list stays, and the earlier
    // match must not show in the new answer.
    match.SetPattern("no such line in a status file");
    EXPECT_FALSE(match.Execute());
}

TEST_F(MatchTest, SourceListIsSplitAtSemicolonsAndJoinedBack) {
    TMatch match;
    match.SetSourceIsFile(true);
    // SetSource splits only when file mode is already on, so the mode has to be set first. The
    // empty parts between ";;" and after the last ';' are dropped, which is why the joined text is
    // shorter than the one given.
    match.SetSource("a.txt;;b.txt;");
    EXPECT_EQ(match.SourceFiles(), (TStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(match.Source(), "a.txt;b.txt");
    // In text mode the source is the subject itself, and a semicolon in it is an ordinary
    // character.
    match.SetSourceIsFile(false);
    match.SetSource("a;b");
    EXPECT_EQ(match.Source(), "a;b");
}

TEST_F(MatchTest, PatternReadsBackWithoutItsStars) {
    TMatch match;
    // A pattern never set and an empty one read the same here, so Pattern cannot tell them apart.
    EXPECT_EQ(match.Pattern(), "");
    match.SetPattern("a*b?");
    // The text comes back as it was set, inner star included and with none added at either end.
    EXPECT_EQ(match.Pattern(), "a*b?");
    match.SetPattern("");
    EXPECT_EQ(match.Pattern(), "");
}

TEST_F(MatchTest, FileNameHoldingSemicolonStaysWhole) {
    TMatch match;
    match.SetSourceIsFile(true);
    match.SetPattern("needle");
    // SetSourceFiles takes a finished list and splits nothing, so it is the way to pass a name
    // that holds a semicolon; SetSource would make two names of it.
    match.SetSourceFiles({WriteFile("a;b.txt", "a needle")});
    EXPECT_TRUE(match.Execute());
}

TEST_F(MatchTest, EveryFileIsOpenedAfterAMatch) {
    const std::string hit = WriteFile("hit.txt", "needle");
    const std::string miss = WriteFile("miss.txt", "nothing");
    TMatch match;
    match.SetSourceIsFile(true);
    match.SetPattern("needle");

    match.SetSourceFiles({miss, hit});
    EXPECT_TRUE(match.Execute());
    // An empty list has no line to match and gives false, also right after a run on this object
    // that matched.
    match.SetSourceFiles({});
    EXPECT_FALSE(match.Execute());

    // The first file matches already, yet the missing second one must raise. Execute may therefore
    // not return at the first hit without opening the files that follow.
    match.SetSourceFiles({hit, FDir / "missing.txt"});
    try {
        match.Execute();
        // Reached only when nothing was thrown. The try block stands in place of EXPECT_THROW
        // because the code, text and path of the error are checked as well.
        ADD_FAILURE() << "a missing later file must raise";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode(), 2);
        EXPECT_STREQ(error.what(), "File not found");
        EXPECT_EQ(error.Path(), FDir / "missing.txt");
    }
}

TEST_F(MatchTest, UnreadableFilesRaise) {
    // Root can open these, but reading fails: a folder (EISDIR) and a process's memory at
    // address 0 (EIO).
    ASSERT_EQ(symlink("/proc/self/mem", (FDir / "mem.txt").c_str()), 0);
    const struct {
        const char* name;
        std::string path;
    } cases[] = {{"folder", FDir.Path()}, {"unreadable memory", FDir / "mem.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool literalSearch : {true, false}) {
            TMatch match;
            match.SetSourceIsFile(true);
            match.SetLiteralSearch(literalSearch);
            match.SetPattern("needle");
            match.SetSourceFiles({c.path});
            EXPECT_THROW(match.Execute(), EInOutError);
            // The match in the first file must not hide the failure of the second: the exception
            // comes in place of the answer.
            match.SetSourceFiles({WriteFile("hit.txt", "needle"), c.path});
            EXPECT_THROW(match.Execute(), EInOutError);
        }
    }
}

// A listed line as the tests compare it: its number, its excerpt, the part marked, whether cut before.
struct ListedLine {
    std::uint64_t number;
    std::string line, marked;
    bool cutBefore = false;
    bool operator==(const ListedLine&) const = default;
};

// googletest uses this to print the lines when a comparison fails, and the brackets make empty or
// blank parts visible.
std::ostream& operator<<(std::ostream& out, const ListedLine& line) {
    return out << line.number << " [" << line.line << "] marked [" << line.marked << "]"
               << (line.cutBefore ? " cut" : "");
}

TEST_F(MatchTest, EveryMatchingLineIsListedWithItsNumberAndMark) {
    struct Case {
        const char* name;
        std::string pattern, content;
        bool caseSensitive;
        std::vector<ListedLine> expected;
        bool asciiOnly = true; // long lines beyond ASCII are excerpted in their compared form
    };
    // 506 bytes, with the word at 250. The excerpt begins at 150 and holds 100 x's, the word and
    // 94 y's, 200 bytes in all.
    const std::string longLine = std::string(250, 'x') + "needle" + std::string(250, 'y');
    const Case cases[] = {
        {"every kind of line break, the last line without one",
         "needle",
         "one needle\r\ntwo\rthree needle\nfour\n\nsix needle",
         false,
         {{1, "one needle", "needle"}, {3, "three needle", "needle"}, {6, "six needle", "needle"}}},
        {"a member with no match lists nothing", "needle", "hay\nstack\n", false, {}},
        {"wildcards mark from the first piece to the end of the last",
         "a?c*e",
         "xxabcdde end\nace\n",
         false,
         {{1, "xxabcdde end", "abcdde"}}},
        {"case folded beyond ASCII marks the line's own letters",
         "m\xC3\xBCller",
         "Herr M\xC3\x9CLLER hier\n",
         false,
         {{1, "Herr M\xC3\x9CLLER hier", "M\xC3\x9CLLER"}},
         false},
        {"Windows-1252 lines are listed as UTF-8",
         "caf\xC3\xA9",
         "un caf\xE9\r\n",
         false,
         {{1, "un caf\xC3\xA9", "caf\xC3\xA9"}},
         false},
        {"UTF-16 lines are numbered as text",
         "needle",
         std::string("\xFF\xFEn\0o\0\n\0n\0e\0e\0d\0l\0e\0", 20),
         false,
         {{2, "needle", "needle"}}},
        {"a long line is cut around the match",
         "needle",
         "first\n" + longLine + "\n",
         false,
         {{2, std::string(100, 'x') + "needle" + std::string(94, 'y'), "needle", true}}},
        {"an empty pattern lists every line, unmarked", "", "a\n\nb", false, {{1, "a", ""}, {2, "", ""}, {3, "b", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t window : kWindows) {
            if (window != TLineBlockReader::kDefaultWindow && !c.asciiOnly)
                continue;
            SCOPED_TRACE("window " + std::to_string(window));
            TMatch match;
            match.SetPattern(c.pattern);
            match.SetCaseSensitive(c.caseSensitive);
            match.SetReadWindow(window);
            std::vector<TMatchingLine> lines;
            // The limit of 100 is above any row's count, so the returned number and the size of
            // the list must both equal the expected lines.
            EXPECT_EQ(match.ListMatches(WriteFile("member.txt", c.content), 100, lines), c.expected.size());
            std::vector<ListedLine> listed;
            for (const TMatchingLine& line : lines) {
                const std::string& text = line.Excerpt.Line;
                // Both checks have to come before the substr below: a start past the end would
                // throw, and an end before the start would wrap around to a huge length.
                ASSERT_LE(line.MarkBegin, line.MarkEnd);
                ASSERT_LE(line.MarkEnd, text.size());
                // The marks are byte offsets into the excerpt, not into the line of the file. In
                // the cut line the word is marked from 100 to 106, although it stands at 250 in
                // the file.
                listed.push_back({line.Number, text, text.substr(line.MarkBegin, line.MarkEnd - line.MarkBegin),
                                  line.Excerpt.CutBefore});
            }
            EXPECT_EQ(listed, c.expected);
        }
    }
}

TEST_F(MatchTest, ListingKeepsTheFirstLinesAndCountsThemAll) {
    std::string content;
    for (int i = 1; i <= 50; ++i)
        content += (i % 2 ? "needle " : "hay ") + std::to_string(i) + "\n";
    TMatch match;
    match.SetPattern("needle");
    std::vector<TMatchingLine> lines;
    // The limit bounds only what is stored in `lines`; counting goes on to the end of the file.
    EXPECT_EQ(match.ListMatches(WriteFile("many.txt", content), 3, lines), 25u);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].Number, 5u);
    EXPECT_EQ(lines[2].Excerpt.Line, "needle 5");

    int asked = 0;
    // Stops at the very first call, before a line has been counted, so the count is 0. Only
    // Aborted tells this from a file without a match.
    match.OnProgress = [&] { return ++asked == 1; };
    EXPECT_EQ(match.ListMatches(WriteFile("many.txt", content), 3, lines), 0u);
    EXPECT_TRUE(match.Aborted());
}

} // namespace

// The ASCII characters that the forms of other characters hold, found in ICU's data as the matcher
// once found them at every start: every character that decomposes or changes when folded, brought to
// its form.
TEST(ComparableForm, TheAsciiCharactersThatOthersStandForAreThoseOfIcusData) {
    for (const bool caseSensitive : {true, false}) {
        SCOPED_TRACE(caseSensitive ? "with case" : "without case");
        UErrorCode error = U_ZERO_ERROR;
        // The set takes the characters that do not pass the quick check for decomposed text and
        // those that change when case-folded. Hangul syllables are taken out: they decompose only
        // into other Hangul letters, so no ASCII can come of them.
        const icu::UnicodeSet candidates(
            icu::UnicodeString(u"[[:^NFD_QC=Y:][:CWCF:]-[:Hangul_Syllable_Type=LV:]-[:Hangul_Syllable_Type=LVT:]]"),
            error);
        ASSERT_TRUE(U_SUCCESS(error)) << u_errorName(error);
        TComparableForm form(caseSensitive);
        // A set of char is sorted and free of repeats, so the tables in TComparableForm have to
        // list their characters in ascending order, each once.
        std::set<char> found;
        for (icu::UnicodeSetIterator it(candidates); it.next();) {
            // ASCII characters are passed over, because the table is about what other characters
            // turn into. Entries that are strings have no single code point to ask about.
            if (it.isString() || it.getCodepoint() < 0x80)
                continue;
            std::string encoded;
            icu::UnicodeString(it.getCodepoint()).toUTF8String(encoded);
            for (const char c : form.Of(encoded)) {
                // In UTF-8 each byte of a character beyond ASCII is 0x80 or more, so going byte by
                // byte cannot mistake part of one for an ASCII character.
                if (static_cast<unsigned char>(c) >= 0x80)
                    continue;
                found.insert(c);
                // Without case both forms of a letter count: the Kelvin sign folds to 'k', and the
                // table then has to hold 'K' and 'k'. With case only the 'K' it composes to is
                // entered.
                if (!caseSensitive) {
                    found.insert(static_cast<char>(u_toupper(c)));
                    found.insert(static_cast<char>(u_tolower(c)));
                }
            }
        }
        const std::string_view table =
            caseSensitive ? TComparableForm::AsciiFromOthersWithCase : TComparableForm::AsciiFromOthersWithoutCase;
        EXPECT_EQ(std::string(found.begin(), found.end()), std::string(table));
    }
}
