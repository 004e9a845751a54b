// Settings text in: the file is read as it stands, then names and values taken from the input
// are written into it, and each value written reads back exactly (cut to 1023 characters, as
// reading does). A write the file's form cannot hold may be refused, but then the file is left
// as it was.

#include "inifile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ValueReadLimit = 1023;
constexpr int WritesPerInput = 4;

// A folder of its own, removed when the fuzzer ends.
struct TScratchFolder {
    TScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "inifile-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        Path = pattern;
    }
    ~TScratchFolder() { fs::remove_all(Path); }
    fs::path Path;
};

const fs::path& SettingsPath() {
    static const TScratchFolder folder;
    static const fs::path path = folder.Path / "settings.ini";
    return path;
}

std::string FileText() {
    std::ifstream in(SettingsPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Fail(const char* what, const std::string& section, const std::string& ident) {
    std::fprintf(stderr, "inifile_fuzz: %s: [%s] %s\n", what, section.c_str(), ident.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    {
        std::ofstream file(SettingsPath(), std::ios::binary | std::ios::trunc);
        file << input.ConsumeRandomLengthString(4096);
    }
    TIniFile ini(SettingsPath().string());
    for (int i = 0; i < WritesPerInput && input.remaining_bytes() > 0; ++i) {
        std::string section = input.ConsumeRandomLengthString(32);
        std::string ident = input.ConsumeRandomLengthString(32);
        bool asInteger = input.ConsumeBool();
        // The lowest int is written but, as the reading rules say, does not read back.
        int number = input.ConsumeIntegralInRange<int>(-2147483647, 2147483647);
        std::string value = input.ConsumeRandomLengthString(2048);
        ini.ReadString(section, ident, "default"); // whatever the file holds, reading never fails
        std::string before = FileText();
        try {
            if (asInteger)
                ini.WriteInteger(section, ident, number);
            else
                ini.WriteString(section, ident, value);
        } catch (const EIniFileError&) {
            if (FileText() != before)
                Fail("a refused write changed the file", section, ident);
            continue;
        }
        if (asInteger ? ini.ReadInteger(section, ident, ~number) != number
                      : ini.ReadString(section, ident, value + "?") != value.substr(0, ValueReadLimit))
            Fail("the value written does not read back", section, ident);
    }
    return 0;
}
