#pragma once

#include <stdexcept>
#include <string>

// A write that did not happen. The message is "Unable to write to " + the settings file's path; when
// the cause is a name or value that the file's form cannot hold, the reason follows after ": ".
class EIniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A settings file of the Windows INI form: "[Section]" lines, "Key=Value" lines and ";" comment lines.
// - Section and key names are compared without regard to ASCII case; blanks (space, tab) around names
//   and values are ignored, and a value enclosed in a pair of equal quotes (" or ') loses them.
//   WriteString adds such quotes when a value would otherwise lose its blanks or quotes, so every
//   value that can be written reads back exactly.
// - When a section or key occurs twice, the first occurrence counts.
// - Every call reads the file afresh; a missing or unreadable file reads as empty, and so does a file
//   larger than 1 MiB, which is never loaded.
// - Every write replaces the whole file at once (a new file beside it, flushed, then renamed over it),
//   so a crash leaves either the old file or the new one. Lines the write does not change stay byte for
//   byte; new lines take the file's own line end. A link is followed and the file it names replaced;
//   an existing file keeps its permission bits.
// - A write throws EIniFileError when the system refuses it, when the file exists but cannot be read
//   (rewriting it would lose its content), or when a value holds a line break or a name could not be
//   found again (a section name with "]", a key with "=" or starting with ";" or "["); the file is
//   then left as it was.
// TMemIniFile (meminifile.h) reads the file once and writes it once for callers that make many calls.
class TIniFile {
public:
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return FFileName; }

    // The stored value cut to its first 1023 characters, or `defaultValue` when the key is absent.
    // A key that is present with an empty value reads as empty.
    std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue) const;

    // The stored value as an integer: "0x" or "0X" at the start of a value longer than two characters
    // stands for "$"; leading spaces are skipped; then either an optional sign and decimal digits in
    // -2147483647..2147483647, or "$" and hexadecimal digits of at most eight significant ones taken
    // as 32 bits ("$FFFFFFFF" is -1), with nothing after the digits. Anything else gives `defaultValue`.
    int ReadInteger(const std::string& section, const std::string& ident, int defaultValue) const;

    void WriteString(const std::string& section, const std::string& ident, const std::string& value);

    // Writes the decimal form of `value`.
    void WriteInteger(const std::string& section, const std::string& ident, int value);

    // Removes every occurrence of the section, with all its lines up to the next section's header.
    // Leaves the file untouched when there is no such section.
    void EraseSection(const std::string& section);

private:
    std::string FFileName;
};
