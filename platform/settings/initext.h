#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// The text of a settings file of the Windows INI form, held line by line and edited in memory.
// - Section and key names are compared without regard to ASCII case; blanks (space, tab) around names
//   and values are ignored, and a value enclosed in a pair of equal quotes (" or ') loses them.
// - When a key occurs twice in a section (also in two occurrences of one section) the first counts.
// - Content() gives back every byte of lines that no edit touched; new lines take the file's own line
//   end, "\n" when it has none.
// Parsing, every lookup and every edit but EraseSection take time independent of the file's length
// (after the one pass that parses it), so a whole window's settings load and save in linear time.
class TIniText {
public:
    explicit TIniText(std::string_view content = {});
    // The indexes point into the lines, so a copy would point into the original; moves keep them.
    TIniText(const TIniText&) = delete;
    TIniText& operator=(const TIniText&) = delete;
    TIniText(TIniText&&) = default;
    TIniText& operator=(TIniText&&) = default;

    // The stored value, quotes removed; nothing when the key is absent.
    std::optional<std::string_view> Value(std::string_view section, std::string_view ident) const;

    // Changes the key's first occurrence in place, or adds it after the last key of the section's
    // first occurrence, or adds the section at the end. The value is stored so that it reads back as
    // given; the caller checks first that it can be (WhyNotStorable).
    void SetValue(std::string_view section, std::string_view ident, const std::string& value);

    // Removes every occurrence of the section, with all its lines up to the next section's header.
    // True when something was removed.
    bool EraseSection(std::string_view section);

    std::string Content() const;

private:
    enum class TEol : std::uint8_t { None, Lf, CrLf, Cr };
    enum class TKind : std::uint8_t { Header, Key, Other };
    // One line, or a run of lines that are neither headers nor keys (comments, blank lines), kept as one
    // so that a file of many such lines costs little memory.
    struct TLine {
        std::string Text; // without its (last) line end
        TEol Eol;         // None only for a last line that has none
        TKind Kind;
    };
    using TLines = std::list<TLine>; // stable positions, so the indexes below survive edits
    using TPosition = TLines::iterator;

    static std::string_view EolText(TEol eol);
    TPosition Insert(TPosition before, std::string text, TKind kind);

    std::string FBom;
    TLines FLines;
    TEol FEol = TEol::Lf;
    // Both keyed by the ASCII upper-case section name; FKeys adds "]" and the upper-case key name,
    // which no section name can hold.
    std::unordered_map<std::string, TPosition> FKeys;            // each key's first occurrence
    std::unordered_map<std::string, TPosition> FInsertionPoints; // the line a new key goes after
};

// Why `section`, `ident` and `value` cannot be written so that they read back; empty when they can.
std::string WhyNotStorable(std::string_view section, std::string_view ident, std::string_view value);

// A stored value as the settings file's integer: "0x" or "0X" at the start of a value longer than two
// characters stands for "$"; leading spaces are skipped; then either an optional sign and decimal
// digits in -2147483647..2147483647, or "$" and hexadecimal digits of at most eight significant ones
// taken as 32 bits ("$FFFFFFFF" is -1), with nothing after the digits. Nothing for anything else.
std::optional<int> IniIntegerValue(std::string text);

// What a read returns of a stored value: its first 1023 characters.
std::string IniReadableString(std::string_view value);
