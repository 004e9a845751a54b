#include "comparableform.h"

#include "utf8scan.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <stdexcept>

namespace {

const icu::Normalizer2& Instance(const icu::Normalizer2* (*get)(UErrorCode&)) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = get(error);
    if (U_FAILURE(error))
        throw std::runtime_error(std::string("ICU normalization data missing: ") + u_errorName(error));
    return *normalizer;
}

const icu::Normalizer2& Nfc() {
    static const icu::Normalizer2& nfc = Instance(icu::Normalizer2::getNFCInstance);
    return nfc;
}

const icu::Normalizer2& Nfd() {
    static const icu::Normalizer2& nfd = Instance(icu::Normalizer2::getNFDInstance);
    return nfd;
}

void Normalize(const icu::Normalizer2& normalizer, std::string_view text, std::string& out) {
    out.clear();
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode error = U_ZERO_ERROR;
    normalizer.normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())), sink, nullptr,
                             error);
    if (U_FAILURE(error))
        throw std::runtime_error(std::string("text normalization failed: ") + u_errorName(error));
}

void AppendUtf8(UChar32 c, std::string& out) {
    char encoded[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(encoded, length, c);
    out.append(encoded, static_cast<std::size_t>(length));
}

// Folds every character, ASCII letters too: decomposed, a letter such as Ä is an ASCII letter and a
// mark. The text is UTF-8 as ICU wrote it.
void Fold(std::string_view text, std::string& out) {
    out.clear();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto size = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < size;) {
        UChar32 c;
        U8_NEXT(bytes, at, size, c);
        if (c < 0)
            c = 0xFFFD;
        else
            c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        AppendUtf8(c, out);
    }
}

// Below U+0300 nearly every character is a segment of its own whose form is one character; for
// text made only of those, the form is found a character at a time, several times faster than
// through ICU's normalizers. Which ones they are, and their forms, ICU says once; 0 marks the rest.
using TQuickForms = std::array<char32_t, 0x300>;

TQuickForms QuickForms(TComparableForm& form) {
    TQuickForms forms{};
    for (UChar32 c = 1; c < static_cast<UChar32>(forms.size()); ++c) {
        std::string encoded;
        AppendUtf8(c, encoded);
        const std::string_view text = form.Of(encoded);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto size = static_cast<std::int32_t>(text.size());
        std::int32_t at = 0;
        UChar32 only;
        U8_NEXT(bytes, at, size, only);
        if (at == size && only > 0 && form.StartsSegment(static_cast<char32_t>(c)))
            forms[static_cast<std::size_t>(c)] = static_cast<char32_t>(only);
    }
    return forms;
}

// Writes the form of `text` to `out` when every character of it has a quick form.
bool QuickForm(std::string_view text, const TQuickForms& forms, std::string& out) {
    out.clear();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto size = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < size;) {
        UChar32 c;
        U8_NEXT(bytes, at, size, c);
        if (c < 0 || c >= static_cast<UChar32>(forms.size()) || (c != 0 && forms[static_cast<std::size_t>(c)] == 0))
            return false;
        const auto quick = c == 0 ? 0 : static_cast<UChar32>(forms[static_cast<std::size_t>(c)]);
        AppendUtf8(quick, out);
    }
    return true;
}

} // namespace

std::string_view TComparableForm::Of(std::string_view text) {
    if (IsAscii(text))
        return text;
    if (FQuick) {
        if (QuickForm(text, *FQuick, FForm))
            return FForm;
    } else {
        // The forms that fill the tables take ICU's way for every character.
        static const TQuickForms none{};
        auto quickForms = [](bool caseSensitive) {
            TComparableForm form(caseSensitive);
            form.FQuick = &none;
            return QuickForms(form);
        };
        static const TQuickForms sensitive = quickForms(true);
        static const TQuickForms blind = quickForms(false);
        FQuick = FCaseSensitive ? &sensitive : &blind;
        return Of(text);
    }
    if (FCaseSensitive) {
        Normalize(Nfc(), text, FForm);
    } else {
        // Decomposed first, so that a composed letter folds as its base letter does.
        Normalize(Nfd(), text, FDecomposed);
        Fold(FDecomposed, FFolded);
        Normalize(Nfc(), FFolded, FForm);
    }
    return FForm;
}

bool TComparableForm::StartsSegment(char32_t c) const noexcept {
    const auto code = static_cast<UChar32>(c);
    return Nfc().hasBoundaryBefore(code) &&
           (FCaseSensitive || Nfc().hasBoundaryBefore(u_foldCase(code, U_FOLD_CASE_DEFAULT)));
}

std::size_t TComparableForm::SourceOffset(std::string_view text, std::size_t formOffset) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto size = static_cast<std::int32_t>(text.size());
    std::size_t formSoFar = 0;
    std::int32_t segment = 0;
    for (std::int32_t at = 0; at <= size;) {
        const std::int32_t here = at;
        UChar32 c = 0;
        if (at < size)
            U8_NEXT(bytes, at, size, c);
        else
            ++at;
        if (here == segment || (here < size && (c < 0 || !StartsSegment(static_cast<char32_t>(c)))))
            continue;
        formSoFar +=
            Of(text.substr(static_cast<std::size_t>(segment), static_cast<std::size_t>(here - segment))).size();
        if (formSoFar > formOffset)
            return static_cast<std::size_t>(segment);
        segment = here;
    }
    return text.size();
}

bool TComparableForm::ComesFromOthers(char c) const {
    return c != '\0' &&
           (FCaseSensitive ? AsciiFromOthersWithCase : AsciiFromOthersWithoutCase).find(c) != std::string_view::npos;
}
