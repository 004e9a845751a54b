#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Settings of an extraction (TZipMaster) that callers choose.

enum TExtrOption : unsigned {
    ExtrDirNames = 1 // members go in subfolders repeating their stored folders
};
using TExtrOptions = unsigned;

// The most one archive may write unless its extractor is told otherwise.
inline constexpr std::uint64_t DefaultWriteCeiling = std::uint64_t{4} << 30;

// What reading one archive through libarchive may cost beyond the bytes it writes, which the
// write budget bounds.
struct TUnpackBounds {
    // Unpacked bytes passed by (members not asked for, what precedes a member in a solid 7z block,
    // headers in a compressed stream): at most this, plus 64 for every byte of the archive's file,
    // so that the time spent stays in proportion to the file.
    std::uint64_t PassByAllowance = 256u << 20;
    // How much the process may grow while the archive is read: libarchive's decoders take what the
    // archive declares (a 7z dictionary of a gigabyte, say) and touch it as they unpack.
    std::uint64_t MemoryGrowth = 160u << 20;
};

// How a PDF's text is read: by poppler's pdftotext, run as a process of its own (its licence keeps
// it out of ours, and a crash of it stays its own), within these limits; past one it is ended and
// the PDF gets a notice. The text it writes is drawn from the write budget like any member's.
struct TPdfHelper {
    std::string Program = "pdftotext";                             // looked for on PATH unless it holds a '/'
    std::uint64_t MemoryLimit = std::uint64_t{1} << 30;            // address space
    std::chrono::seconds ProcessorTime{60};                        // CPU time
    std::chrono::milliseconds TimeLimit = std::chrono::minutes(2); // time on the clock
};
