// Greek, where case folding brings a letter beside others (ᾳ is αι without case): every way of
// searching a file, and the sieve on its bytes, answers as a plain matcher written here does. It
// brings the line and the pattern to NFC with each code point of the decomposed text case-folded
// (without case) and matches code point by code point.
#include "match.h"
#include "textsieve.h"

#include "filebytes.h"
#include "tempfolder.h"

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Folding works on the decomposed text because only there do the marks stand as code points of
// their own. For example ᾴ decomposes to α, U+0301 and U+0345; folding turns U+0345 into ι, and
// composing then gives the two code points ά and ι. Folding the composed letter in one step could
// not yield two code points.
std::u32string Comparable(const std::string& utf8, bool caseSensitive) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(error);
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(error);
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    icu::UnicodeString folded;
    // With case there is composition only, so ᾳ stays the single code point U+1FB3 and the pattern
    // αι does not fit it, as the last row of the table expects.
    if (caseSensitive) {
        folded = text;
    } else {
        const icu::UnicodeString decomposed = nfd->normalize(text, error);
        // moveIndex32 steps over a surrogate pair as one code point, so char32At never starts in
        // the middle of one.
        for (std::int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1))
            folded.append(u_foldCase(decomposed.char32At(i), U_FOLD_CASE_DEFAULT));
    }
    const icu::UnicodeString composed = nfc->normalize(folded, error);
    EXPECT_TRUE(U_SUCCESS(error));
    std::u32string out;
    for (std::int32_t i = 0; i < composed.length(); i = composed.moveIndex32(i, 1))
        out.push_back(static_cast<char32_t>(composed.char32At(i)));
    return out;
}

// Whether `pattern` ('?' one code point, no stars) lies anywhere in `line`.
bool PlainMatch(const std::u32string& line, const std::u32string& pattern) {
    // The bound is written as a sum because line.size() - pattern.size() would wrap around for a
    // pattern longer than the line. An empty pattern fits at once.
    for (std::size_t at = 0; at + pattern.size() <= line.size(); ++at) {
        std::size_t i = 0;
        // A '?' takes one code point of the folded line, so in α?θ it takes the iota that ᾳ was
        // split into.
        while (i < pattern.size() && (pattern[i] == U'?' || pattern[i] == line[at + i]))
            ++i;
        if (i == pattern.size())
            return true;
    }
    return false;
}

struct TGreekCase {
    const char* Name;
    const char* Pattern;
    const char* Line;
    bool CaseSensitive;
    bool Matches;
};

// Rows with marks out of order rely on canonical ordering: in ᾳ, U+0301, θ the accent sorts before
// the iota subscript, which gives ά, ι, θ. That is why άιθ fits this line and αθ does not.
const TGreekCase GreekCases[] = {
    {"capitals with tonos", "αθήνα", "στην ΑΘΉΝΑ σήμερα", false, true},
    {"mixed case in the pattern", "ΑθΉνΑ", "η αθήνα", false, true},
    {"without tonos", "αθήνα", "Αθηναίος Αθηνά", false, false},
    {"tonos on another letter", "αθήνα", "Αθηνά", false, false},
    {"tonos as a combining mark", "αθήνα", "Αθη\u0301να", false, true},
    {"tonos as an oxia", "αθήνα", "Αθ\u1F75να", false, true},
    {"capital with oxia", "αθήνα", "ΑΘ\u1FCBΝΑ", false, true},
    {"theta symbol", "αθήνα", "αϑήνα", false, true},
    {"iota subscript after the last letter", "αθήνα", "αθήνᾳ", false, true},
    {"capital iota adscript after the last letter", "αθήνα", "ΑΘΉΝᾼ", false, true},
    {"iota subscript on the first letter", "αθήνα", "ᾳθήνα", false, false},
    {"iota subscript on the eta", "αθήνα", "αθῄνα", false, false},
    {"iota subscript is an iota", "αι", "ᾳ", false, true},
    {"capital iota adscript is an iota", "αι", "ᾼ", false, true},
    {"combining iota subscript", "αιθ", "α\u0345θ", false, true},
    {"an iota subscript in the pattern", "ᾳθ", "ΑΙΘ", false, true},
    {"the iota alone", "ιθ", "ᾳθ", false, true},
    {"an iota after another letter", "θι", "θᾳ", false, false},
    {"eta with tonos and iota", "ήι", "ῄ", false, true},
    {"eta with tonos before a nu", "ήν", "ῄν", false, false},
    {"alpha with tonos and iota", "άι", "ᾴ", false, true},
    {"alpha with psili and iota", "ἀι", "ᾀ", false, true},
    {"a question mark for the iota", "α?θ", "ᾳθ", false, true},
    {"a mark between the alpha and its iota subscript", "α\u0323ιθ", "ᾳ\u0323θ", false, true},
    {"an accent after the iota subscript", "άιθ", "ᾳ\u0301θ", false, true},
    {"an accent after the iota subscript, the alpha bare", "αθ", "ᾳ\u0301θ", false, false},
    {"final sigma", "σοφός", "ΣΟΦΌΣ", false, true},
    {"final sigma in the text", "σοφόσ", "σοφός", false, true},
    {"dialytika and tonos", "ΐ", "ι\u0308\u0301", false, true},
    {"dialytika and oxia", "ΐα", "\u1FD3α", false, true},
    {"capital iota with dialytika and tonos", "ΐ", "Ϊ\u0301", false, true},
    {"case kept", "Αθήνα", "αθήνα", true, false},
    {"case kept, decomposed", "Αθήνα", "Αθη\u0301να", true, true},
    {"case kept, no iota in a subscript", "αι", "ᾳ", true, false},
};

class GreekMatch : public ::testing::TestWithParam<TGreekCase> {};

} // namespace

TEST_P(GreekMatch, EveryWayAnswersAsThePlainMatcher) {
    const TGreekCase& c = GetParam();
    // The expected answer of the row is checked against the plain matcher first. A row that is
    // itself wrong ends the test here, before TMatch or the sieve is asked.
    ASSERT_EQ(PlainMatch(Comparable(c.Line, c.CaseSensitive), Comparable(c.Pattern, c.CaseSensitive)), c.Matches)
        << "the case itself";
    // The line stands between two others, one ended by CRLF and one by LF. The sieve is given the
    // whole file, so no pattern of a row expected to fail may occur in these neighbours.
    const std::string file = std::string("πρώτη γραμμή\r\n") + c.Line + "\nτέλος\n";
    TTempFolder folder;
    const std::string path = folder / "greek.txt";
    WriteBytes(path, file);
    // Seven bytes are fewer than most of these lines hold, and being odd the window can also end
    // inside a two-byte Greek letter.
    for (const std::size_t window : {TLineBlockReader::kDefaultWindow, std::size_t{7}}) {
        for (const bool literalSearch : {true, false}) {
            SCOPED_TRACE("window " + std::to_string(window) + (literalSearch ? ", literal first" : ", every line"));
            TMatch match;
            match.SetCaseSensitive(c.CaseSensitive);
            match.SetPattern(c.Pattern);
            match.SetLiteralSearch(literalSearch);
            match.SetReadWindow(window);
            match.SetSourceIsFile(true);
            match.SetSourceFiles({path});
            EXPECT_EQ(match.Execute(), c.Matches);
        }
    }
    // Over the whole file the sieve has to be exact for these rows: a "may match" on a row without
    // a match fails as well.
    const TTextSieve sieve(c.Pattern, c.CaseSensitive);
    EXPECT_EQ(sieve.MayMatch(file), c.Matches) << "the sieve";
    TTextSieve::TAlong along(sieve);
    for (const char byte : file)
        along.Piece(std::string_view(&byte, 1));
    // Fed single bytes, the sieve may answer yes too often but must not miss a match, so only a no
    // on a matching row fails.
    EXPECT_TRUE(along.MayMatch() || !c.Matches) << "the sieve byte by byte";
}

// googletest wants test names of ASCII letters, digits and underscores, so other characters become
// '_'. Two rows whose names differ only in such characters would clash.
INSTANTIATE_TEST_SUITE_P(Cases, GreekMatch, ::testing::ValuesIn(GreekCases),
                         [](const ::testing::TestParamInfo<TGreekCase>& param) {
                             std::string name;
                             // The cast is needed because isalnum is undefined for a negative
                             // char.
                             for (const char c : std::string(param.param.Name))
                                 name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
                             return name;
                         });
