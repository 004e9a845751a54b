// Archive bytes in, extraction into a scratch folder out: whatever the bytes, nothing crashes,
// nothing is written outside the extraction folder, no link is made, no more is written than the
// budget allows, and a stopped extraction gives no notice. Each input runs through both ways an
// archive goes: read into memory with its members unpacked whole, and read from its file with its
// members streamed.

#include "zipmaster.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t WriteCeiling = 4u << 20;

// A folder of its own, removed when the fuzzer ends: the archive and the extraction folder.
struct TBox {
    TBox() {
        std::string pattern = (fs::temp_directory_path() / "extract-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        Root = pattern;
        Archive = Root / "archive.zip";
        Out = Root / "out";
    }
    ~TBox() { fs::remove_all(Root); }
    fs::path Root;
    fs::path Archive;
    fs::path Out;
};

const TBox& Box() {
    static const TBox box;
    return box;
}

void Fail(const char* what, const fs::path& path) {
    std::fprintf(stderr, "extract_fuzz: %s: %s\n", what, path.c_str());
    std::abort();
}

// Everything in the box must be the archive or below the extraction folder, with no link, and
// the files may not add up to more than the ceiling.
void CheckBox() {
    std::uintmax_t written = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(Box().Root))
        if (entry.path() != Box().Archive && entry.path() != Box().Out)
            Fail("written outside the extraction folder", entry.path());
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Box().Out)) {
        if (entry.is_symlink())
            Fail("link made", entry.path());
        if (entry.is_regular_file())
            written += entry.file_size();
    }
    if (written > WriteCeiling)
        Fail("more written than the budget", Box().Out);
}

// Stops through OnProgress after `stopAfter` calls when it is not negative; a stopped extraction
// gives no notice. With `readAhead`, the archive is read ahead in a batch, as a search run does.
void ExtractOnce(bool streamed, bool readAhead, int stopAfter) {
    fs::create_directory(Box().Out);
    TZipMaster zip;
    zip.SetExtrBaseDir(Box().Out.string());
    zip.SetWriteCeiling(WriteCeiling);
    if (streamed)
        zip.SetWholeBufferLimit(0);
    bool noticed = false;
    zip.OnMessage = [&noticed](int code, const std::string& message) {
        if (code == 0 || message.empty())
            Fail("empty notice", Box().Archive);
        noticed = true;
    };
    if (readAhead) {
        zip.BeginBatch();
        zip.ReadAhead(Box().Archive.string(), {});
    }
    zip.SetZipFilename(Box().Archive.string());
    noticed = false; // notices about the archive itself come before the extraction starts
    int calls = 0;
    zip.OnProgress = [&calls, stopAfter] { return stopAfter >= 0 && ++calls > stopAfter; };
    zip.Extract({});
    if (zip.Aborted() && noticed)
        Fail("a stopped extraction gave a notice", Box().Archive);
    CheckBox();
    fs::remove_all(Box().Out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream archive(Box().Archive, std::ios::binary | std::ios::trunc);
        archive.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // An odd last byte also stops the extractions after a few progress calls, so stopping is
    // fuzzed too.
    int stopAfter = size > 0 && (data[size - 1] & 1) != 0 ? data[size - 1] >> 5 : -1;
    // The byte before it chooses whether the whole-buffer extraction reads ahead.
    const bool readAhead = size > 1 && (data[size - 2] & 1) != 0;
    ExtractOnce(false, readAhead, stopAfter);
    ExtractOnce(true, false, stopAfter);
    return 0;
}
