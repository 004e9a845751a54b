/*
 * Parses settings text into a list of lines and edits it there, so that untouched lines come back
 * byte for byte. Two hash maps point into the list: one finds a key's line, the other the line
 * after which a section's next key goes. Parsing fills both, and each edit must keep them in step
 * with the list. Values are not stored apart: a lookup parses the key's line again. The free
 * functions at the end check what can be written and convert what was read.
 */
#include "initext.h"

#include "asciicase.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <system_error>
#include <utility>

namespace {

constexpr std::size_t MaxStringLength = 1023;
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Takes off one pair only, and a lone quote stays, as it has no partner: ""a"" gives "a".
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The form of `value` that reads back as `value`: quoted only when reading would otherwise trim or
// unquote it.
std::string Stored(const std::string& value) {
    // Runs the same steps as a read and compares. A value of x with a blank on either side would
    // come back as x, so it gets quotes; "x" becomes ""x"", of which a read removes the outer
    // pair.
    if (Unquote(Trim(value)) == value)
        return value;
    return '"' + value + '"';
}

enum class TLineKind { Other, Section, Key };

struct TParsedLine {
    TLineKind Kind = TLineKind::Other;
    std::string_view Name;  // the section's or key's name, trimmed
    std::string_view Value; // a key's value, trimmed, quotes still on
};

// Comments, blank lines and lines without "=" are Other. A header's name runs to its first "]"
// (or to the end of the line when it has none).
TParsedLine ParseLine(std::string_view text) {
    const std::string_view body = Trim(text);
    if (body.empty() || body.front() == ';')
        return {};
    if (body.front() == '[') {
        const std::string_view inner = body.substr(1);
        return {TLineKind::Section, Trim(inner.substr(0, inner.find(']'))), {}};
    }
    // The first "=" splits the line, so a value may hold more of them: a=b=c is key a with value
    // b=c.
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos)
        return {};
    return {TLineKind::Key, Trim(body.substr(0, equals)), Trim(body.substr(equals + 1))};
}

std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        c = FoldAscii(c);
    return folded;
}

// `foldedSection` must be folded already; only the key name is folded here. Section MAIN and key
// Width give MAIN]WIDTH.
std::string KeyId(std::string_view foldedSection, std::string_view ident) {
    std::string id(foldedSection);
    id += ']';
    id += Folded(ident);
    return id;
}

// ---- Integers ----

// Decimal digits only, of a value within -2147483647..2147483647 once `negative` is applied.
std::optional<int> DecimalValue(std::string_view digits, bool negative) {
    std::uint64_t magnitude = 0;
    // Parsing into an unsigned type accepts no second sign, so "--5" fails. The 64-bit width lets
    // 2147483648 arrive whole and be refused by the range test, and with it -2147483648. No digits
    // at all is an error as well.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc{} || end != digits.data() + digits.size() || magnitude > 2147483647u)
        return std::nullopt;
    const int value = static_cast<int>(magnitude);
    return negative ? -value : value;
}

// Hexadecimal digits only, taken as a 32-bit pattern; more than eight significant digits overflow it.
std::optional<int> HexValue(std::string_view digits) {
    std::uint32_t bits = 0;
    // Leading zeros do not count towards the 32 bits: 00000000FF is 255, while 1FFFFFFFF is out of
    // range.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits, 16);
    if (error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return static_cast<std::int32_t>(bits);
}

} // namespace

TIniText::TIniText(std::string_view content) {
    if (content.starts_with(Utf8Bom)) {
        FBom = Utf8Bom;
        content.remove_prefix(Utf8Bom.size());
    }
    bool eolSeen = false;
    std::string section;          // folded name of the section the lines are in
    bool inSection = false;       // false before the first header: such keys belong to no section
    bool firstOccurrence = false; // the section has not occurred above
    while (!content.empty()) {
        const std::size_t end = content.find_first_of("\r\n");
        TEol eol = TEol::None;
        std::size_t eolLength = 0;
        if (end != std::string_view::npos) {
            eolLength = content.substr(end, 2) == "\r\n" ? 2 : 1;
            eol = eolLength == 2 ? TEol::CrLf : content[end] == '\n' ? TEol::Lf : TEol::Cr;
            // The first line end found becomes the one that added lines get, even if later lines
            // differ.
            if (!eolSeen)
                FEol = eol;
            eolSeen = true;
        }
        const std::string_view text = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + eolLength);

        const TParsedLine parsed = ParseLine(text);
        const TKind kind = parsed.Kind == TLineKind::Section ? TKind::Header
                           : parsed.Kind == TLineKind::Key   ? TKind::Key
                                                             : TKind::Other;
        // Joins this line to the run above. The run's former line end moves into its text and the
        // new one takes its place, so mixed ends survive. Headers and keys are never joined,
        // because the maps need a position for each.
        if (kind == TKind::Other && !FLines.empty() && FLines.back().Kind == TKind::Other) {
            TLine& run = FLines.back();
            run.Text.append(EolText(run.Eol)).append(text);
            run.Eol = eol;
            continue;
        }
        const TPosition line = FLines.insert(FLines.end(), {std::string(text), eol, kind});
        if (parsed.Kind == TLineKind::Section) {
            section = Folded(parsed.Name);
            inSection = true;
            // For a repeated section try_emplace inserts nothing and gives false, so the insertion
            // point stays within the first occurrence. Until a key follows, that point is the
            // header itself.
            firstOccurrence = FInsertionPoints.try_emplace(section, line).second;
        } else if (parsed.Kind == TLineKind::Key && inSection) {
            // A repeated key does not replace the first in the map, but its line stays in the
            // list, and within the first occurrence it still moves the insertion point.
            FKeys.try_emplace(KeyId(section, parsed.Name), line);
            if (firstOccurrence)
                FInsertionPoints[section] = line;
        }
    }
}

std::optional<std::string_view> TIniText::Value(std::string_view section, std::string_view ident) const {
    const auto key = FKeys.find(KeyId(Folded(Trim(section)), Trim(ident)));
    if (key == FKeys.end())
        return std::nullopt;
    // The result is a view into the line's own text, so it holds only until that line is changed
    // or erased.
    return Unquote(ParseLine(key->second->Text).Value);
}

void TIniText::SetValue(std::string_view section, std::string_view ident, const std::string& value) {
    section = Trim(section);
    ident = Trim(ident);
    const std::string folded = Folded(section);
    std::string id = KeyId(folded, ident);
    if (const auto key = FKeys.find(id); key != FKeys.end()) {
        // Only the value changes: the key keeps its spelling and the blanks around "=" stay.
        std::string& text = key->second->Text;
        // A line in FKeys has an "=", as ParseLine requires one, so find cannot fail here.
        // Everything from the value to the line's end is replaced, including trailing blanks.
        std::size_t valueStart = text.find('=') + 1;
        while (valueStart < text.size() && IsBlank(text[valueStart]))
            ++valueStart;
        text.replace(valueStart, std::string::npos, Stored(value));
        return;
    }
    std::string line = std::string(ident) + '=' + Stored(value);
    TPosition added;
    if (const auto point = FInsertionPoints.find(folded); point != FInsertionPoints.end()) {
        added = Insert(std::next(point->second), std::move(line), TKind::Key);
        // The new key becomes the insertion point, so keys added one after another keep their
        // order, and comments or blank lines below the last key stay below.
        point->second = added;
    } else {
        Insert(FLines.end(), '[' + std::string(section) + ']', TKind::Header);
        added = Insert(FLines.end(), std::move(line), TKind::Key);
        FInsertionPoints.emplace(folded, added);
    }
    FKeys.emplace(std::move(id), added);
}

bool TIniText::EraseSection(std::string_view section) {
    const std::string folded = Folded(Trim(section));
    // Each section has an insertion point, even one without keys, so this erase also tells whether
    // the section exists.
    if (!FInsertionPoints.erase(folded))
        return false;
    // The map entries go before the lines they point to. The "]" in the prefix keeps section MAIN
    // from taking the keys of MAIN2.
    std::erase_if(FKeys, [&](const auto& key) { return key.first.starts_with(folded + ']'); });
    bool inSection = false;
    // Relies on the list being visited in order: each header switches the flag, and the lines
    // after it follow. Comments just above the next header therefore go too.
    std::erase_if(FLines, [&](const TLine& line) {
        if (line.Kind == TKind::Header)
            inSection = SameIgnoringCase(ParseLine(line.Text).Name, folded);
        return inSection;
    });
    return true;
}

std::string TIniText::Content() const {
    std::string content = FBom;
    for (const TLine& line : FLines)
        content.append(line.Text).append(EolText(line.Eol));
    return content;
}

std::string_view TIniText::EolText(TEol eol) {
    switch (eol) {
    case TEol::Lf:
        return "\n";
    case TEol::CrLf:
        return "\r\n";
    case TEol::Cr:
        return "\r";
    case TEol::None:
        break;
    }
    return {};
}

// Inserts in front of `before`. A last line without an end is given one first, or the new line
// would be glued to it: adding y=2 after a final x=1 gives x=1, a line end, y=2 and a line end.
TIniText::TPosition TIniText::Insert(TPosition before, std::string text, TKind kind) {
    if (before != FLines.begin() && std::prev(before)->Eol == TEol::None)
        std::prev(before)->Eol = FEol;
    return FLines.insert(before, {std::move(text), FEol, kind});
}

std::string WhyNotStorable(std::string_view section, std::string_view ident, std::string_view value) {
    const std::string_view key = Trim(ident);
    if (HasLineBreak(section) || section.find(']') != std::string_view::npos)
        return "the section name \"" + std::string(section) + "\" holds a line break or \"]\"";
    // The test for an empty key must come first, since front() needs a character. A leading ";"
    // would read back as a comment and a leading "[" as a header.
    if (key.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos || key.front() == ';' ||
        key.front() == '[')
        return "the name \"" + std::string(ident) + "\" cannot be stored as a key";
    if (HasLineBreak(value))
        return "the value of [" + std::string(section) + "] " + std::string(ident) + " holds a line break";
    return {};
}

std::optional<int> IniIntegerValue(std::string text) {
    // Done before the spaces are skipped, so "0x1F" is 31 but the same text after a space is no
    // integer.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    std::string_view rest = text;
    // For text of spaces alone the search gives npos; min cuts it to the size, which remove_prefix
    // must not exceed.
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    if (rest.starts_with('$'))
        return HexValue(rest.substr(1));
    const bool negative = rest.starts_with('-');
    if (negative || rest.starts_with('+'))
        rest.remove_prefix(1);
    return DecimalValue(rest, negative);
}

std::string IniReadableString(std::string_view value) {
    return std::string(value.substr(0, MaxStringLength));
}
