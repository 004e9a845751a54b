/*
 * Serves each settings call straight from the disk, keeping nothing between calls but the path. A
 * read loads and parses the whole file, looks one key up and drops the text; a write loads, edits
 * the text in memory and replaces the file. Integers go through the string calls, so both follow
 * the same rules.
 */
#include "inifile.h"

#include "inifilestore.h"
#include "initext.h"
#include "wholefile.h"

#include <optional>
#include <utility>

namespace {

std::string WriteErrorMessage(const std::string& path) {
    return "Unable to write to " + path;
}

TIniText LoadForWrite(const std::string& path) {
    // A missing file loads as empty, so a first write creates it; a failed load must stop here,
    // before its content is replaced.
    const std::optional<std::string> content = LoadIniFile(path);
    if (!content)
        throw EIniFileError(WriteErrorMessage(path));
    return TIniText(*content);
}

void Save(const std::string& path, const TIniText& text) {
    if (!ReplaceWholeFile(path, text.Content()))
        throw EIniFileError(WriteErrorMessage(path));
}

} // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
    const TIniText text(LoadIniFile(FFileName).value_or(std::string()));
    const std::optional<std::string_view> value = text.Value(section, ident);
    return value ? IniReadableString(*value) : defaultValue;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident, int defaultValue) const {
    // An absent key reads as empty, which is no integer, so it gives the default too.
    return IniIntegerValue(ReadString(section, ident, {})).value_or(defaultValue);
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    if (const std::string reason = WhyNotStorable(section, ident, value); !reason.empty())
        throw EIniFileError(WriteErrorMessage(FFileName) + ": " + reason);
    TIniText text = LoadForWrite(FFileName);
    text.SetValue(section, ident, value);
    Save(FFileName, text);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
    WriteString(section, ident, std::to_string(value));
}

void TIniFile::EraseSection(const std::string& section) {
    TIniText text = LoadForWrite(FFileName);
    // Without this test, erasing an absent section would rewrite the file, or create a missing
    // one.
    if (text.EraseSection(section))
        Save(FFileName, text);
}
