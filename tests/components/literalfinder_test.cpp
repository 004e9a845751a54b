/*
 * Checks that TLiteralFinder returns the first offset at or after a start where a literal fits,
 * with '?' standing for any byte and ASCII case folded on request. Three tests approach this from
 * different sides: fixed cases with known offsets, a lone fit moved through texts of growing
 * length, and random texts compared with the byte-by-byte NaiveFind. Each test repeats its work
 * for the instruction sets that VectorSets returns, so a processor with fewer of them runs fewer
 * rounds but the same cases.
 */
#include "literalfinder.h"

#include "asciicase.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace std::string_literals;
using TVectors = TLiteralFinder::TVectors;

// The plain definition: the first start at or after `from` where every byte fits, '?' any byte.
std::size_t NaiveFind(std::string_view text, std::string_view literal, bool caseSensitive, std::size_t from) {
    // Adding on the left keeps the test right for a text shorter than the literal and for a `from`
    // past the end: the loop does not run and npos is returned.
    for (std::size_t start = from; start + literal.size() <= text.size(); ++start) {
        bool fits = true;
        for (std::size_t i = 0; i < literal.size() && fits; ++i)
            fits = literal[i] == '?' || (caseSensitive ? text[start + i] == literal[i]
                                                       : FoldAscii(text[start + i]) == FoldAscii(literal[i]));
        if (fits)
            return start;
    }
    return std::string_view::npos;
}

// Every set this processor has.
std::vector<TVectors> VectorSets() {
    // Sse2 is taken as present without asking. Any better set brings in Avx2, so a processor whose
    // best is Avx512 is tested with all three, not just with the one it would choose.
    std::vector<TVectors> sets{TVectors::Sse2};
    if (TLiteralFinder::BestVectors() != TVectors::Sse2)
        sets.push_back(TVectors::Avx2);
    if (TLiteralFinder::BestVectors() == TVectors::Avx512)
        sets.push_back(TVectors::Avx512);
    return sets;
}

struct FindCase {
    const char* name;
    std::string literal;
    std::string text;
    bool caseSensitive;
    std::size_t from;
    std::size_t expected;
};

TEST(LiteralFinderTest, FindsTheFirstFitAtOrAfterFrom) {
    const std::size_t npos = std::string_view::npos;
    const std::string pad(100, '.');
    // The offsets follow from the 100 bytes of `pad`. The near miss "wore " adds 5 and gives 105;
    // "only letters are folded" has 100 + 3 + 100 = 203; the long literal starts after a 20-byte
    // near miss and a space, at 121.
    const FindCase cases[] = {
        {"at the start", "word", "word" + pad, true, 0, 0},
        {"at the very end", "word", pad + "word", true, 0, 100},
        {"after a near miss", "word", pad + "wore word", true, 0, 105},
        {"from skips an earlier fit", "word", "word" + pad + "word", true, 1, 104},
        {"from at the end", "word", "word", true, 4, npos},
        {"from past the end", "word", "word", true, 5, npos},
        {"text shorter than the literal", "words", "word", true, 0, npos},
        {"case folded", "WoRd", pad + "wORD", false, 0, 100},
        {"case kept", "WoRd", pad + "word", true, 0, npos},
        {"only letters are folded", "a@[", pad + "A`{" + pad + "a@[", false, 0, 203},
        {"high bytes are not folded", "\xE4", pad + "\xC4", false, 0, npos},
        {"question mark takes any byte", "w?rd", pad + "w\nrd", true, 0, 100},
        {"question mark at the ends", "?or?", pad + "\0or\0"s + pad, true, 0, 100},
        {"long literal differing past its 16th byte", "abcdefghijklmnopqrsX",
         pad + "abcdefghijklmnopqrsY abcdefghijklmnopqrsx", false, 0, 121},
        {"one byte", "z", pad + "z", true, 0, 100},
    };
    for (const TVectors vectors : VectorSets()) {
        for (const FindCase& c : cases) {
            SCOPED_TRACE(c.name);
            const TLiteralFinder finder(c.literal, c.caseSensitive, vectors);
            EXPECT_EQ(finder.Find(c.text, c.from), c.expected);
        }
    }
}

// A single fit placed at each position of texts of every length up to past the widest step: no
// position of a vector step, of the step after it or of the scalar tail may be skipped.
TEST(LiteralFinderTest, FindsALoneFitAtEveryPosition) {
    const std::size_t npos = std::string_view::npos;
    // The finder ignores case here, so the last run, lower case against capitals, needs folding at
    // each position. With 21 bytes it is also longer than a 16-byte vector.
    const struct {
        const char* literal;
        const char* placed;
    } runs[] = {{"b", "b"}, {"a?c", "axc"}, {"abcdefghijklmnopqrstu", "ABCDEFGHIJKLMNOPQRSTU"}};
    for (const TVectors vectors : VectorSets()) {
        for (const auto& run : runs) {
            const TLiteralFinder finder(run.literal, false, vectors);
            const std::string_view placed = run.placed;
            for (std::size_t size = placed.size(); size <= 200; ++size) {
                for (std::size_t at = 0; at + placed.size() <= size; ++at) {
                    std::string text(size, '.');
                    text.replace(at, placed.size(), placed);
                    ASSERT_EQ(finder.Find(text, 0), at) << run.literal << " in " << size << " bytes";
                    // The rest of the text holds dots and the tail of the placed bytes, neither of
                    // which fits, so a search one byte later must come back empty.
                    ASSERT_EQ(finder.Find(text, at + 1), npos) << run.literal << " in " << size << " bytes";
                }
            }
        }
    }
}

// Small alphabets make fits, near misses and anchor hits frequent at every offset of the
// vector steps and of the scalar tail.
TEST(LiteralFinderTest, AgreesWithThePlainDefinitionOnRandomTexts) {
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // '@' and '`' differ in the same single bit as 'A' and 'a'. Folding by that bit alone would
    // take them for one character.
    const std::string textBytes = "abAB@`\n\r?";
    const std::string literalBytes = "abAB@`?";
    auto pick = [&](const std::string& bytes, std::size_t length) {
        std::string out(length, ' ');
        for (char& c : out)
            c = bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random)];
        return out;
    };
    for (const TVectors vectors : VectorSets()) {
        for (int round = 0; round < 3000; ++round) {
            const std::string text = pick(textBytes, std::uniform_int_distribution<std::size_t>(0, 600)(random));
            std::string literal = pick(literalBytes, std::uniform_int_distribution<std::size_t>(1, 20)(random));
            // One byte is set to 'b' so that the literal never consists of question marks alone.
            literal[std::uniform_int_distribution<std::size_t>(0, literal.size() - 1)(random)] = 'b';
            const bool caseSensitive = round % 2 == 0;
            // The upper bound is included, so a search may also start right at the end of the
            // text, and with an empty text always does.
            const std::size_t from = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
            const TLiteralFinder finder(literal, caseSensitive, vectors);
            ASSERT_EQ(finder.Find(text, from), NaiveFind(text, literal, caseSensitive, from))
                << "literal '" << literal << "' text '" << text << "' from " << from << " case " << caseSensitive;
        }
    }
}

} // namespace
