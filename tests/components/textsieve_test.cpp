// The sieve tells from a file's bytes in memory exactly what a search of the file finds: the same
// decoding, the same lines, the same pattern.
#include "match.h"
#include "textsieve.h"

#include "filebytes.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

// UTF-16 with its mark, from ASCII.
std::string Utf16(std::string_view ascii, bool bigEndian) {
    // The byte order mark is U+FEFF, written in the order that the rest of the text uses.
    std::string out = bigEndian ? "\xFE\xFF"s : "\xFF\xFE"s;
    // Each character becomes one two-byte unit whose high byte is zero: 'a' is 00 61 in big-endian
    // order and 61 00 in little-endian. This holds for ASCII input only.
    for (const char c : ascii) {
        if (bigEndian)
            out.push_back('\0');
        out.push_back(c);
        if (!bigEndian)
            out.push_back('\0');
    }
    return out;
}

struct TSieveCase {
    const char* Name;
    // The pattern, in UTF-8 and with wildcards, as "in?oi*e" shows.
    std::string Text;
    bool CaseSensitive;
    // The raw bytes of the file in whatever encoding the row is about. A std::string keeps the
    // zero bytes that UTF-16 brings.
    std::string File;
    bool Matches;
};

// Rows that turn on the decoding give the file as escaped bytes. In the late-byte row, FF can't
// occur in UTF-8, so the whole file is read as windows-1252; C3 BC then stands for two characters
// instead of one ü, and the word is gone. In the horn rows, the acute still composes with the e
// across the horn, because the horn has a lower combining class, and the horn ends up after the é.
// That is why "été" fails there: the horn stands between é and t.
const TSieveCase SieveCases[] = {
    {"the word", "invoice", false, "one\nthe INVOICE is here\n", true},
    {"no word", "invoice", false, "nothing to see\n", false},
    {"the anchor, not the word", "invoice", false, "of invoke and debit\n", false},
    {"the word across a line break", "invoice", false, "inv\noice\n", false},
    {"the word across a CR", "invoice", false, "invo\rice", false},
    {"after a CR", "invoice", false, "first\rinvoice", true},
    {"case kept", "Invoice", true, "invoice", false},
    {"wildcards", "in?oi*e", false, "an inVOICE", true},
    {"a line break in the text never matches", "a\nb", false, "a\nb", false},
    {"an empty file", "invoice", false, "", false},
    {"utf-8, folded beyond ASCII", "m\xC3\xBCller", false, "Herr M\xC3\x9CLLER", true},
    {"windows-1252", "m\xC3\xBCller", false, "Herr M\xDCller", true},
    {"utf-8 until a late byte makes it windows-1252", "m\xC3\xBCller", false,
     "Herr M\xC3\xBCller\n"s + std::string(1000, 'x') + "\xFF\n", false},
    {"utf-16 LE", "invoice", false, Utf16("an Invoice\r\n", false), true},
    {"utf-16 BE without the word", "invoice", false, Utf16("nothing\n", true), false},
    {"utf-16 LE: the word's bytes are not there", "invoice", false, Utf16("INVOICE", false), true},
    {"the Kelvin sign folds to k", "kelvin", false, "\xE2\x84\xAA"s + "elvin", true},
    {"the long s folds to s", "stop", false, "\xC5\xBFtop", true},
    {"decomposed in the file", "jos\xC3\xA9", false, "Jose\xCC\x81", true},
    {"an I with a dot above is no i before an n", "invoice", false, "\xC4\xB0nvoice", false},
    {"an I with a dot above is an i and its dot", "i\xCC\x87nvoice", false, "\xC4\xB0NVOICE", true},
    {"a mark joins the word's last letter", "invoice", false, "invoice\xCC\x81", false},
    // A mark of a lower class between a letter and its accent stays after the accented letter.
    {"a horn between an e and its acute", "\xC3\xA9", true, "e\xCC\x9B\xCC\x81", true},
    {"a horn between the e of a word and its acute", "caf\xC3\xA9", false, "CAFE\xCC\x9B\xCC\x81", true},
    {"a horn after the e of a word keeps it from the next letter", "\xC3\xA9t\xC3\xA9", false,
     "e\xCC\x9B\xCC\x81t\xC3\xA9", false},
    {"an iota subscript after the macron of an alpha", "\xE1\xBE\xB1", false, "\xE1\xBE\xB3\xCC\x84", true},
    {"after a UTF-8 mark", "invoice", false, "\xEF\xBB\xBFinvoice", true},
    {"the word at the end of a line past the read window", "invoice", false, std::string(600 << 10, 'x') + "invoice\n",
     true},
};

class TextSieve : public ::testing::TestWithParam<TSieveCase> {};

// The answer of a search of the file, for the case's own check.
bool FileMatches(const TSieveCase& c, const std::string& path) {
    // Case and pattern come from the same row fields that the sieve is built from, so both answers
    // are about the same question.
    TMatch match;
    match.SetCaseSensitive(c.CaseSensitive);
    match.SetPattern(c.Text);
    match.SetSourceIsFile(true);
    match.SetSourceFiles({path});
    return match.Execute();
}

} // namespace

TEST_P(TextSieve, SaysWhatASearchOfTheFileFinds) {
    const TSieveCase& c = GetParam();
    TTempFolder folder;
    const std::string path = folder / "member.txt";
    WriteBytes(path, c.File);
    // Stops here if the real search disagrees with the row, so that a failure further down points
    // to the sieve and not to a wrong expectation.
    ASSERT_EQ(FileMatches(c, path), c.Matches) << "the case itself";
    const TTextSieve sieve(c.Text, c.CaseSensitive);
    EXPECT_TRUE(sieve.Sifts());
    // Equality checks both directions: a sieve that lets through a file without a match fails as
    // well as one that drops a file with a match.
    EXPECT_EQ(sieve.MayMatch(c.File), c.Matches);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextSieve, ::testing::ValuesIn(SieveCases),
                         [](const ::testing::TestParamInfo<TSieveCase>& param) {
                             // GoogleTest takes only ASCII letters, digits and underscores in
                             // these names, and they must be unique, so two rows may not differ in
                             // punctuation alone. The cast matters because isalnum is undefined
                             // for negative char values.
                             std::string name;
                             for (const char c : std::string(param.param.Name))
                                 name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
                             return name;
                         });

TEST(TextSieveAlone, AnEmptyTextSiftsNothing) {
    const TTextSieve sieve("", false);
    EXPECT_FALSE(sieve.Sifts());
    // With no pattern to look for, the sieve rules nothing out, so a caller has to take every file
    // as a possible match.
    EXPECT_TRUE(sieve.MayMatch("anything"));
}

// The inflating threads ask one sieve at once, each comparing through a form of its own.
TEST(TextSieveAlone, ThreadsAskOneSieveAtOnce) {
    const TTextSieve sieve("m\xC3\xBCller", false);
    const std::string hit = "Herr M\xC3\x9CLLER und Frau M\xC3\xB6ller\n";
    // Differs from the pattern only in the vowel: ö is C3 B6 and ü is C3 BC.
    const std::string miss = "Herr M\xC3\xB6ller\n";
    std::vector<std::thread> threads;
    // One slot for each thread, sized before any starts, so no two threads write the same element
    // and the vector never reallocates under them.
    std::vector<int> wrong(8, 0);
    // The index is captured by value because the loop goes on changing it; the sieve, the texts
    // and the counters are shared by reference and must outlive the threads.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each round adds 0 when both answers are right and up to 2 when they are not.
            for (int i = 0; i < 200; ++i)
                wrong[t] += (sieve.MayMatch(hit) ? 0 : 1) + (sieve.MayMatch(miss) ? 1 : 0);
        });
    // The counters may be read only after every join, and destroying a thread that is still
    // joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}
