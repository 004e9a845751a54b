// What reading an archive through libarchive is taken to need, from its headers alone: the figure
// an archive asks for beside others, a read alone when its headers cannot tell, or a refusal when
// they declare more than one archive may take.
#include "readermemory.h"

#include "filebytes.h"
#include "tempfolder.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t KiB = 1u << 10, MiB = 1u << 20;

// Gives the fixture's bytes rather than its path, so that a row can cut them before the test
// writes them out.
std::string Fixture(const std::string& name) {
    return ReadBytes(std::string(GLIMBER_ZIP_FIXTURES) + "/formats/" + name);
}

// Writes the lowest `bytes` bytes of `value`, lowest first, and drops what lies above them: 1000
// in 8 bytes is e8 03 and six zeros. `bytes` must stay at 8 or below, since a shift by 64 has no
// defined result.
std::string LittleEndianBytes(std::uint64_t value, unsigned bytes) {
    std::string out;
    for (unsigned i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xff);
    return out;
}

std::string Crc32(const std::string& bytes) {
    return LittleEndianBytes(lzma_crc32(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0), 4);
}

// An xz stream's header and its first block's, whose one filter is LZMA2 with the properties byte
// `dictionary`, followed by bytes that are no LZMA2 data and no index.
std::string XzWithDictionary(std::uint8_t dictionary) {
    const std::string flags("\0\1", 2); // CRC32 as the check
    // The first byte gives the block header's size as (2 + 1) * 4 = 12 bytes: these 8 and the 4 of
    // the CRC added next. A properties byte of 28 stands for 2 << (28 / 2 + 11) bytes, 64 MiB; 40
    // is the largest the format knows, so 41 makes the header invalid although its CRC is right.
    std::string block = std::string("\x02\x00\x21\x01", 4) + static_cast<char>(dictionary) + std::string(3, '\0');
    block += Crc32(block);
    // The magic is split after \xfd because the 7 that follows is a hex digit and would be taken
    // into the escape.
    return std::string("\xfd"
                       "7zXZ\0",
                       6) +
           flags + Crc32(flags) + block + std::string(64, '\x55');
}

// The 13 bytes an .lzma file starts with: properties, dictionary size, unpacked size. A size of
// all ones means that it is not known, so only the dictionary can bound the memory then.
std::string LzmaHeader(std::uint64_t dictionary, std::uint64_t size) {
    return "\x5d" + LittleEndianBytes(dictionary, 4) + LittleEndianBytes(size, 8) + std::string(64, '\x55');
}

struct TRow {
    const char* Name;
    // A function, so that the bytes are made when the row's test runs and the 17 MiB of one row
    // are not held while the others run.
    std::function<std::string()> Bytes;
    // Asked wants a figure, Alone a result without one, and Refused a problem; only Asked looks at
    // the bounds below and only Refused at Detail.
    enum class TExpect { Asked, Alone, Refused } Expect;
    // What it asks for beside what libarchive and the reader hold for any kind.
    std::uint64_t AtLeast = 0, AtMost = 0;
    const char* Detail = ""; // in a refusal's detail
    // What libarchive and the reader hold: for a tar unpacked whole, its headers are asked for once
    // it is unpacked.
    std::uint64_t Beside = LibarchiveBesideDecoder;
};
using E = TRow::TExpect;

// The bounds show which number in a header counts. The lzma of 1000 bytes has to stay below 1 MiB
// despite its 64 MiB dictionary, as its size is stated; with the size unknown the same dictionary
// has to be asked for in full. For bzip2 the least is four bytes for each byte of a block: 4 *
// 900'000 = 3'600'000.
const TRow Rows[] = {
    {"a plain tar", [] { return Fixture("tree.tar"); }, E::Asked, 0, 0},
    {"bytes that are no kind libarchive reads", [] { return std::string(4096, '\xff'); }, E::Asked, 0, 0},
    {"a small tar.gz, held unpacked whole with its packed bytes", [] { return Fixture("tree.tar.gz"); }, E::Asked,
     10 * KiB, 1 * MiB, "", LibarchiveBesideOrdinary},
    {"a tar.gz too large to unpack whole, streamed",
     [] { return std::string("\x1f\x8b\x08\x00", 4) + std::string(17 * MiB, '\0'); }, E::Asked, 0, 1 * MiB},
    {"bzip2 in blocks of 100 kB", [] { return "BZh1" + std::string(64, '\x55'); }, E::Asked, 400'000, 1 * MiB},
    {"bzip2 in blocks of 900 kB", [] { return "BZh9" + std::string(64, '\x55'); }, E::Asked, 3'600'000, 4 * MiB},
    {"an xz of 10 KiB whose block declares 8 MiB", [] { return Fixture("tree.tar.xz"); }, E::Asked, 10 * KiB, 1 * MiB},
    {"an xz whose block declares 64 MiB and no index tells less", [] { return XzWithDictionary(28); }, E::Asked,
     64 * MiB, 65 * MiB},
    {"an xz whose block declares 4 GiB", [] { return XzWithDictionary(40); }, E::Refused, 0, 0,
     "MiB of memory, and at most 160 MiB may be taken"},
    {"an xz with a damaged block header", [] { return XzWithDictionary(41); }, E::Asked, 0, 1 * MiB},
    {"an xz cut short in its stream header",
     [] {
         return std::string("\xfd"
                            "7zXZ\0\0",
                            7);
     },
     E::Asked, 0, 1 * MiB},
    {"an lzma of 1000 bytes with a 64 MiB dictionary", [] { return LzmaHeader(64 * MiB, 1000); }, E::Asked, 1000,
     1 * MiB},
    {"an lzma of unknown size with a 64 MiB dictionary", [] { return LzmaHeader(64 * MiB, ~std::uint64_t{0}); },
     E::Asked, 64 * MiB, 65 * MiB},
    {"an lzip of 10 KiB", [] { return Fixture("tree.tar.lz"); }, E::Asked, 10 * KiB, 1 * MiB},
    {"an lzip that declares 512 MiB", [] { return std::string("LZIP\x01\x1d", 6) + std::string(64, '\x55'); },
     E::Refused, 0, 0, "of memory"},
    {"a zstd frame that declares a window of 2 MiB and no size", [] { return Fixture("tree.tar.zst"); }, E::Asked,
     2 * MiB, 4 * MiB},
    {"a zstd frame with a window of 256 MiB", [] { return Fixture("long-window.tar.zst"); }, E::Refused, 0, 0,
     "window of 256 MiB, and at most 128 MiB"},
    {"lz4 in blocks of 4 MiB", [] { return std::string("\x04\x22\x4d\x18\x64\x70", 6) + std::string(64, '\x55'); },
     E::Asked, 8 * MiB, 9 * MiB},
    {"lz4 in its legacy form", [] { return std::string("\x02\x21\x4c\x18", 4) + std::string(64, '\x55'); }, E::Asked,
     16 * MiB, 17 * MiB},
    // A 7z is read as no tar: what a tar's headers may take is not counted.
    {"a solid 7z, its header packed", [] { return Fixture("tree-solid.7z"); }, E::Asked, 0, 2 * MiB, "",
     LibarchiveBesideOrdinary},
    {"a 7z of 1 GiB of zeros with a dictionary of 256 KiB", [] { return Fixture("zeros-small-dictionary.7z"); },
     E::Asked, 256 * KiB, 2 * MiB, "", LibarchiveBesideOrdinary},
    {"a 7z of 1 GiB of zeros with a dictionary of 1 GiB", [] { return Fixture("zeros-large-dictionary.7z"); },
     E::Refused, 0, 0, "of memory"},
    {"a 7z cut short in its header", [] { return Fixture("tree-solid.7z").substr(0, 100); }, E::Asked, 0, 0, "",
     LibarchiveBesideOrdinary},
    {"a rar, whose members tell their dictionaries", [] { return std::string("Rar!\x1a\x07\x00", 7) + "xyz"; },
     E::Alone},
};

class ReaderMemory : public ::testing::TestWithParam<TRow> {
protected:
    TTempFolder Folder;
};

TEST_P(ReaderMemory, AsksWhatTheHeadersDeclare) {
    const TRow& row = GetParam();
    const std::string path = Folder / "archive";
    WriteBytes(path, row.Bytes());
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const TUnpackBounds bounds;
    // Three outcomes come back through one type: a problem, an empty optional, or a figure. The
    // descriptor is closed before a failed assertion on them can leave the test.
    const TArchiveResult<std::optional<std::uint64_t>> memory = LibarchiveReaderMemory(fd, fs::file_size(path), bounds);
    ::close(fd);
    switch (row.Expect) {
    case E::Refused:
        // The message is evaluated only when the assertion fails, so Value is not asked of a
        // refused result.
        ASSERT_FALSE(memory.Ok()) << "asked " << (memory.Value() ? *memory.Value() : 0);
        EXPECT_EQ(memory.Problem().Code, NcUnpackBound);
        EXPECT_NE(memory.Problem().Detail.find(row.Detail), std::string::npos) << memory.Problem().Detail;
        break;
    case E::Alone:
        ASSERT_TRUE(memory.Ok()) << memory.Problem().Detail;
        EXPECT_FALSE(memory.Value().has_value()) << "asked " << *memory.Value();
        break;
    case E::Asked:
        ASSERT_TRUE(memory.Ok()) << memory.Problem().Detail;
        ASSERT_TRUE(memory.Value().has_value()) << "read alone";
        // Both ends are included: a row with 0 and 0 demands exactly `Beside`, and the xz of 64
        // MiB at least `Beside` + 64 MiB and at most 1 MiB more.
        EXPECT_GE(*memory.Value(), row.Beside + row.AtLeast);
        EXPECT_LE(*memory.Value(), row.Beside + row.AtMost);
        EXPECT_LE(*memory.Value(), bounds.MemoryGrowth);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReaderMemory, ::testing::ValuesIn(Rows), [](const ::testing::TestParamInfo<TRow>& row) {
    std::string name;
    // GoogleTest takes only letters, digits and underscores in these names, and no two may be
    // equal: "a plain tar" becomes aplaintar, so rows must not differ in spaces or punctuation
    // alone.
    for (const char* p = row.param.Name; *p != '\0'; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
});

} // namespace
