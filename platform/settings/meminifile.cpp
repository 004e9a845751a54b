/*
 * Keeps one parsed copy of the settings file from construction on. Reads and edits work on that
 * copy, and edits that change it set a flag; UpdateFile writes the text back when the flag is set.
 * Nothing else here writes the file, so changes without a later UpdateFile are lost.
 */
#include "meminifile.h"

#include "inifilestore.h"
#include "wholefile.h"

#include <optional>
#include <utility>

namespace {

std::string WriteErrorMessage(const std::string& path) {
    return "Unable to write to " + path;
}

} // namespace

TMemIniFile::TMemIniFile(std::string fileName) : FFileName(std::move(fileName)) {
    const std::optional<std::string> content = LoadIniFile(FFileName);
    // Remembered because both cases leave usable text: a missing file counts as loaded, an
    // unreadable one does not.
    FLoaded = content.has_value();
    if (content)
        FText = TIniText(*content);
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) const {
    const std::optional<std::string_view> value = FText.Value(section, ident);
    return value ? IniReadableString(*value) : defaultValue;
}

int TMemIniFile::ReadInteger(const std::string& section, const std::string& ident, int defaultValue) const {
    return IniIntegerValue(ReadString(section, ident, {})).value_or(defaultValue);
}

void TMemIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    if (const std::string reason = WhyNotStorable(section, ident, value); !reason.empty())
        throw EIniFileError(WriteErrorMessage(FFileName) + ": " + reason);
    FText.SetValue(section, ident, value);
    FModified = true;
}

void TMemIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
    WriteString(section, ident, std::to_string(value));
}

void TMemIniFile::EraseSection(const std::string& section) {
    if (FText.EraseSection(section))
        FModified = true;
}

void TMemIniFile::UpdateFile() {
    // With nothing changed, even a file that could not be read causes no error.
    if (!FModified)
        return;
    if (!FLoaded || !ReplaceWholeFile(FFileName, FText.Content()))
        throw EIniFileError(WriteErrorMessage(FFileName));
    // Reached only after a successful replacement, so after a throw the changes stay pending and a
    // later call tries again.
    FModified = false;
}
