#include "formspellings.h"

#include "comparableform.h"
#include "utf8scan.h"

#include <unicode/caniter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace {

std::string Utf8Of(char32_t c) {
    char encoded[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(encoded, length, static_cast<UChar32>(c));
    return std::string(encoded, static_cast<std::size_t>(length));
}

// A form keeps the case of a text that is all ASCII, as the matcher folds ASCII letters itself:
// without case, two forms are the same when they are once ASCII letters are folded too.
std::string AsciiFolded(std::string text, bool caseSensitive) {
    if (!caseSensitive)
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    return text;
}

char32_t AsciiFolded(char32_t c, bool caseSensitive) {
    return !caseSensitive && c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

icu::UnicodeSet SetOf(const char16_t* pattern) {
    UErrorCode error = U_ZERO_ERROR;
    icu::UnicodeSet set(icu::UnicodeString(pattern), error);
    if (U_FAILURE(error))
        throw std::runtime_error(std::string("ICU character data missing: ") + u_errorName(error));
    return set;
}

template <class Visit> void ForEachIn(const icu::UnicodeSet& set, Visit visit) {
    for (std::int32_t range = 0; range < set.getRangeCount(); ++range)
        for (UChar32 c = set.getRangeStart(range); c <= set.getRangeEnd(range); ++c)
            visit(static_cast<char32_t>(c));
}

// The characters of the form of `c` alone, ASCII letters folded as the matcher folds them.
std::u32string FormOf(TComparableForm& form, char32_t c, bool caseSensitive) {
    return CodePoints(AsciiFolded(std::string(form.Of(Utf8Of(c))), caseSensitive));
}

// What the forms of single characters tell: which characters a form gives another one for, and
// which it brings beside others. Only characters that change under canonical decomposition can do
// either (beyond plain case, which the case closure tells): their forms are looked at once.
struct TFormData {
    std::unordered_map<char32_t, std::vector<char32_t>> Singles; // a form's character -> others whose form it is
    // A form's character -> the forms of more than one character that hold it (ᾳ: αι).
    std::unordered_map<char32_t, std::vector<std::u32string>> Beside;
    std::unordered_set<char32_t> Jamo; // beside others in ways no single form tells

    bool BesideOthers(char32_t c) const { return Beside.contains(c) || Jamo.contains(c); }
};

TFormData MakeFormData(bool caseSensitive) {
    TFormData data;
    TComparableForm form(caseSensitive);
    // Hangul syllables compose again from their parts; their parts, the jamo, count as brought
    // beside others.
    const icu::UnicodeSet changing = SetOf(u"[[:NFD_QC=No:]-[:Hangul_Syllable_Type=LV:]-[:Hangul_Syllable_Type=LVT:]]");
    ForEachIn(changing, [&](char32_t c) {
        const std::u32string points = FormOf(form, c, caseSensitive);
        if (points.size() == 1) {
            if (points[0] != c)
                data.Singles[points[0]].push_back(c);
            return;
        }
        for (const char32_t each : points) {
            std::vector<std::u32string>& forms = data.Beside[each];
            if (std::find(forms.begin(), forms.end(), points) == forms.end())
                forms.push_back(points);
        }
    });
    ForEachIn(SetOf(u"[[:Hangul_Syllable_Type=L:][:Hangul_Syllable_Type=V:][:Hangul_Syllable_Type=T:]]"),
              [&](char32_t c) { data.Jamo.insert(c); });
    return data;
}

// Made for the one a search needs, the first time it is asked for: a run waits for it to begin.
const TFormData& FormData(bool caseSensitive) {
    if (caseSensitive) {
        static const TFormData withCase = MakeFormData(true);
        return withCase;
    }
    static const TFormData withoutCase = MakeFormData(false);
    return withoutCase;
}

// The characters that may be spelt as `c` before their canonical equivalents are taken.
std::vector<char32_t> Bases(char32_t c, bool caseSensitive, const TFormData& data) {
    std::vector<char32_t> bases{c};
    if (!caseSensitive) {
        icu::UnicodeSet cases(static_cast<UChar32>(c), static_cast<UChar32>(c));
        cases.closeOver(USET_CASE_INSENSITIVE);
        ForEachIn(cases, [&](char32_t other) { bases.push_back(other); });
    }
    if (const auto singles = data.Singles.find(c); singles != data.Singles.end())
        bases.insert(bases.end(), singles->second.begin(), singles->second.end());
    return bases;
}

// The form of each byte of Windows-1252, decoded as the text decoder decodes it.
std::array<std::u32string, 256> Windows1252Forms(bool caseSensitive) {
    std::array<std::u32string, 256> forms;
    TComparableForm form(caseSensitive);
    forms[0] = std::u32string(1, U'\0');
    // One converter for every byte: opening one costs more than converting a byte.
    UErrorCode opened = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("windows-1252", &opened), &ucnv_close);
    if (U_FAILURE(opened))
        throw std::runtime_error(std::string("ICU converter missing: ") + u_errorName(opened));
    for (int byte = 1; byte < 256; ++byte) {
        const char in = static_cast<char>(byte);
        UChar decoded[4];
        UErrorCode error = U_ZERO_ERROR;
        ucnv_reset(converter.get());
        const std::int32_t units = ucnv_toUChars(converter.get(), decoded, 4, &in, 1, &error);
        if (U_FAILURE(error))
            continue;
        std::string out;
        icu::UnicodeString(decoded, units).toUTF8String(out);
        forms[static_cast<std::size_t>(byte)] = CodePoints(AsciiFolded(std::string(form.Of(out)), caseSensitive));
    }
    return forms;
}

} // namespace

namespace {

// The texts whose form is exactly `c`; with `alone`, none when some text brings `c` into a form
// beside others.
std::vector<std::string> SpellingsOf(char32_t c, bool caseSensitive, bool alone);

// Each search makes the matcher anew for every archive: what was found once is kept.
std::vector<std::string> KnownSpellingsOf(char32_t c, bool caseSensitive, bool alone) {
    static std::mutex lock;
    static std::map<std::tuple<char32_t, bool, bool>, std::vector<std::string>> known;
    const std::tuple<char32_t, bool, bool> key{AsciiFolded(c, caseSensitive), caseSensitive, alone};
    {
        std::lock_guard held(lock);
        if (const auto found = known.find(key); found != known.end())
            return found->second;
    }
    std::vector<std::string> spellings = SpellingsOf(std::get<0>(key), caseSensitive, alone);
    std::lock_guard held(lock);
    return known.emplace(key, std::move(spellings)).first->second;
}

icu::UnicodeString Decomposed(char32_t c) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(error);
    if (U_FAILURE(error))
        throw std::runtime_error(std::string("ICU normalization data missing: ") + u_errorName(error));
    return nfd->normalize(icu::UnicodeString(static_cast<UChar32>(c)), error);
}

char32_t FirstOfDecomposition(char32_t c) {
    return static_cast<char32_t>(Decomposed(c).char32At(0));
}

// Whether `c` decomposes into a base character and marks. A line may hold another mark between
// them, of a lower class, that does not compose with the base: its form is then `c` beside that
// mark (e + U+031B + U+0301 is é and U+031B), though it holds no spelling of `c`.
bool Composed(char32_t c) {
    const icu::UnicodeString decomposed = Decomposed(c);
    for (std::int32_t at = 0; at < decomposed.length(); at = decomposed.moveIndex32(at, 1))
        if (u_getCombiningClass(decomposed.char32At(at)) != 0)
            return true;
    return false;
}

// The base characters that a mark's form begins with (without case, U+0345 is ι).
std::unordered_set<char32_t> MakeMarkBases(bool caseSensitive) {
    std::unordered_set<char32_t> bases;
    TComparableForm form(caseSensitive);
    ForEachIn(SetOf(u"[:^ccc=0:]"), [&](char32_t c) {
        const std::u32string points = FormOf(form, c, caseSensitive);
        if (!points.empty() && u_getCombiningClass(static_cast<UChar32>(points[0])) == 0)
            bases.insert(points[0]);
    });
    return bases;
}

const std::unordered_set<char32_t>& MarkBases(bool caseSensitive) {
    if (caseSensitive) {
        static const std::unordered_set<char32_t> withCase = MakeMarkBases(true);
        return withCase;
    }
    static const std::unordered_set<char32_t> withoutCase = MakeMarkBases(false);
    return withoutCase;
}

// Whether the character after `at` of `piece` rules out a mark between `piece[at]` and it in a
// line's form: a base character that no mark's form begins with.
bool NoMarkAfter(std::u32string_view piece, std::size_t at, bool caseSensitive) {
    if (at + 1 >= piece.size())
        return false;
    const char32_t next = piece[at + 1];
    return next != U'?' && u_getCombiningClass(static_cast<UChar32>(next)) == 0 &&
           !MarkBases(caseSensitive).contains(next);
}

// Whether a line's form, where a form of more than one character holds `near`, can hold the
// pattern's character `wanted` there instead. In a line, that form's character may be composed
// with marks that follow it, or give way to such marks, but it never becomes another base
// character: a wanted base character of another decomposition is not there.
bool MayStandFor(char32_t wanted, char32_t near) {
    return wanted == U'?' || u_getCombiningClass(static_cast<UChar32>(wanted)) != 0 ||
           FirstOfDecomposition(wanted) == FirstOfDecomposition(near);
}

// Whether `form`, a form of a single character that holds `c` beside others, may give the
// character at `at` of `piece` (which is `c`): a base character next to `c` in `form` must be
// next to it in the piece too, wherever the piece goes on.
bool MayGive(const std::u32string& form, std::u32string_view piece, std::size_t at) {
    for (std::size_t k = 0; k < form.size(); ++k) {
        if (form[k] != piece[at])
            continue;
        const bool before = k == 0 || at == 0 || MayStandFor(piece[at - 1], form[k - 1]);
        const bool after = k + 1 == form.size() || at + 1 == piece.size() || MayStandFor(piece[at + 1], form[k + 1]);
        if (before && after)
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> TFormSpellings::Of(char32_t c, bool caseSensitive) {
    return KnownSpellingsOf(c, caseSensitive, true);
}

std::vector<std::string> TFormSpellings::InPiece(std::u32string_view piece, std::size_t at, bool caseSensitive) {
    const char32_t c = AsciiFolded(piece[at], caseSensitive);
    std::vector<std::string> spellings = Of(c, caseSensitive);
    if (!spellings.empty())
        return spellings;
    const TFormData& data = FormData(caseSensitive);
    const auto beside = data.Beside.find(c);
    const bool composed = Composed(c);
    // Around a mark the characters of a line's form move with the marks' order: only a base
    // character is told by its neighbours.
    if (data.Jamo.contains(c) || (beside == data.Beside.end() && !composed) ||
        u_getCombiningClass(static_cast<UChar32>(c)) != 0)
        return {};
    std::u32string folded(piece);
    for (char32_t& each : folded)
        each = AsciiFolded(each, caseSensitive);
    if (composed && !NoMarkAfter(folded, at, caseSensitive))
        return {};
    if (beside != data.Beside.end())
        for (const std::u32string& form : beside->second)
            if (MayGive(form, folded, at))
                return {};
    return KnownSpellingsOf(c, caseSensitive, false);
}

namespace {

std::vector<std::string> SpellingsOf(char32_t c, bool caseSensitive, bool alone) {
    // Most ASCII characters stand in no form for another: they need none of ICU's data.
    if (c < 0x80 && !TComparableForm(caseSensitive).ComesFromOthers(static_cast<char>(c))) {
        std::vector<std::string> spellings{std::string(1, static_cast<char>(c))};
        if (!caseSensitive && c >= U'a' && c <= U'z')
            spellings.emplace_back(1, static_cast<char>(c - U'a' + U'A'));
        return spellings;
    }
    const TFormData& data = FormData(caseSensitive);
    if (alone && (data.BesideOthers(c) || Composed(c)))
        return {};
    TComparableForm form(caseSensitive);
    const std::string wanted = Utf8Of(c);
    std::vector<std::string> spellings;
    for (const char32_t base : Bases(c, caseSensitive, data)) {
        UErrorCode error = U_ZERO_ERROR;
        icu::CanonicalIterator equivalents(icu::UnicodeString(static_cast<UChar32>(base)), error);
        if (U_FAILURE(error))
            throw std::runtime_error(std::string("ICU canonical data missing: ") + u_errorName(error));
        for (icu::UnicodeString each = equivalents.next(); !each.isBogus(); each = equivalents.next()) {
            std::string text;
            each.toUTF8String(text);
            if (AsciiFolded(std::string(form.Of(text)), caseSensitive) == wanted &&
                std::find(spellings.begin(), spellings.end(), text) == spellings.end())
                spellings.push_back(std::move(text));
        }
    }
    // The character itself first.
    const auto own = std::find(spellings.begin(), spellings.end(), wanted);
    if (own != spellings.end())
        std::rotate(spellings.begin(), own, own + 1);
    return spellings;
}

} // namespace

namespace {

const std::array<std::u32string, 256>& Windows1252FormsOf(bool caseSensitive) {
    if (caseSensitive) {
        static const std::array<std::u32string, 256> withCase = Windows1252Forms(true);
        return withCase;
    }
    static const std::array<std::u32string, 256> withoutCase = Windows1252Forms(false);
    return withoutCase;
}

} // namespace

bool TFormSpellings::Windows1252Holds(char32_t c, bool caseSensitive) {
    c = AsciiFolded(c, caseSensitive);
    for (const std::u32string& form : Windows1252FormsOf(caseSensitive))
        if (form.find(c) != std::u32string::npos)
            return true;
    return false;
}

std::vector<unsigned char> TFormSpellings::InWindows1252(char32_t c, bool caseSensitive) {
    const std::array<std::u32string, 256>& forms = Windows1252FormsOf(caseSensitive);
    c = AsciiFolded(c, caseSensitive);
    std::vector<unsigned char> bytes;
    for (std::size_t byte = 0; byte < forms.size(); ++byte) {
        if (forms[byte] == std::u32string(1, c))
            bytes.push_back(static_cast<unsigned char>(byte));
        else if (forms[byte].find(c) != std::u32string::npos)
            return {}; // brought beside others
    }
    return bytes;
}
