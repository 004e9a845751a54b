#pragma once

// What the extraction fuzzers share: a folder of their own with the archive and the extraction
// folder, and the check that whatever the bytes, nothing was written outside the extraction
// folder, no link was made and no more was written than the budget allows.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// Removed when the fuzzer ends.
struct TExtractBox {
    explicit TExtractBox(const char* name) {
        std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        Root = pattern;
        Archive = Root / "archive";
        Out = Root / "out";
    }
    ~TExtractBox() { fs::remove_all(Root); }
    fs::path Root;
    fs::path Archive;
    fs::path Out;
};

[[noreturn]] inline void FuzzFail(const char* what, const fs::path& path) {
    std::fprintf(stderr, "fuzz: %s: %s\n", what, path.c_str());
    std::abort();
}

// Everything in the box must be the archive or below the extraction folder, with no link, and the
// files may not add up to more than `ceiling`.
inline void CheckExtractBox(const TExtractBox& box, std::uint64_t ceiling) {
    std::uintmax_t written = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(box.Root))
        if (entry.path() != box.Archive && entry.path() != box.Out)
            FuzzFail("written outside the extraction folder", entry.path());
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(box.Out)) {
        if (entry.is_symlink())
            FuzzFail("link made", entry.path());
        if (!entry.is_regular_file() && !entry.is_directory())
            FuzzFail("neither a file nor a folder made", entry.path());
        if (entry.is_regular_file())
            written += entry.file_size();
    }
    if (written > ceiling)
        FuzzFail("more written than the budget", box.Out);
}
