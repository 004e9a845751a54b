#pragma once

#include "inifile.h"
#include "initext.h"

#include <string>

// The settings file read once into memory, changed there, and written back once. Every read, write
// and erase means what TIniFile's does (same form, same rules, same messages), but works on the copy
// in memory; UpdateFile then makes all the changes in one atomic replacement of the file, so a crash
// leaves either the old file or the whole new one.
class TMemIniFile {
public:
    // Reads the file. A missing file starts empty; a file that exists but cannot be read (or is larger
    // than 1 MiB) reads as empty too, and UpdateFile refuses to replace it.
    explicit TMemIniFile(std::string fileName);

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue) const;
    int ReadInteger(const std::string& section, const std::string& ident, int defaultValue) const;

    // Throws EIniFileError, changing nothing, when the name or value cannot be stored.
    void WriteString(const std::string& section, const std::string& ident, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& ident, int value);
    void EraseSection(const std::string& section);

    // Writes the file when anything changed since it was read, replacing it whole at once. Throws
    // EIniFileError ("Unable to write to " + the path) when the system refuses or the file could not
    // be read; the file is then left as it was.
    void UpdateFile();

private:
    std::string FFileName;
    bool FLoaded = false; // false when the file exists but could not be read
    bool FModified = false;
    TIniText FText;
};
