// What libarchive is taken to hold for a tar's long names and extended headers, read from the
// tar's own headers in its unpacked image: hostile headers too.
#include "tarheadermemory.h"

#include "filebytes.h"
#include "tarbuilder.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <numeric>

namespace {

constexpr std::uint64_t KiB = 1u << 10, MiB = 1u << 20;

// One 512-byte header of `type` stating `size` bytes of data, with its checksum.
std::string Header(const std::string& name, char type, std::uint64_t size) {
    // The replacements below put in as many bytes as they take out, so the header stays 512 bytes
    // long; `name` must fit the 100 bytes of its field, which the names here do.
    std::string header(512, '\0');
    header.replace(0, name.size(), name);
    // Eleven octal digits and the NUL fill the field's 12 bytes. The largest size used here, 4
    // GiB, is a 4 and ten zeros in octal and just fits; from 8 GiB on a digit would be lost.
    std::snprintf(header.data() + 124, 12, "%011llo", static_cast<unsigned long long>(size));
    header[156] = type;
    header.replace(257, 6, std::string("ustar\0", 6));
    header.replace(263, 2, "00");
    // The checksum is taken with its own field counted as eight spaces, and after the other fields
    // are set; a byte changed later no longer matches it, which the row with the damaged checksum
    // uses.
    header.replace(148, 8, std::string(8, ' '));
    const unsigned sum = std::accumulate(header.begin(), header.end(), 0u,
                                         [](unsigned total, char c) { return total + static_cast<unsigned char>(c); });
    std::snprintf(header.data() + 148, 8, "%06o", sum);
    return header;
}

// A header and its data, padded to whole blocks.
std::string Entry(const std::string& name, char type, const std::string& data) {
    // The outer remainder keeps data that already ends on a block from getting one more: 5 bytes
    // are padded with 507, 100 KiB with none.
    return Header(name, type, data.size()) + data + std::string((512 - data.size() % 512) % 512, '\0');
}

// Two blocks of zeros, the mark that ends a tar.
const std::string End(1024, '\0');

std::string TarOf(const std::vector<TTarMember>& members) {
    TTempFolder folder;
    const std::string path = folder / "archive.tar";
    WriteTar(path, members);
    return ReadBytes(path);
}

struct TRow {
    const char* Name;
    std::function<std::string()> Image;
    std::uint64_t AtLeast, AtMost;
};

// The bounds take eight bytes of memory for each byte of a header's data. Where the upper one has
// 201 for 200, the spare KiB leaves room for what a header holds beside the name. Images that
// cannot be followed as a tar expect the most, in both bounds.
const TRow Rows[] = {
    {"an ordinary tar, its names in pax headers",
     [] {
         return TarOf(
             {{"docs/a.txt", "alpha"}, {std::string(300, 'n') + ".txt", "beta"}, {"big.bin", "", {}, 3 * MiB}});
     },
     0, 0},
    {"nothing but the end", [] { return End; }, 0, 0},
    {"an empty image", [] { return std::string(); }, 0, 0},
    {"a name of 200 KiB in a pax header",
     [] {
         return TarOf({{std::string(200 * KiB, 'n'), "x"}});
     },
     8 * 200 * KiB, 8 * 201 * KiB},
    {"GNU long names of 100 KiB each for several members: the largest counts",
     [] {
         // Each name serves one member, so 100 KiB count and not the 500 KiB of all five.
         std::string tar;
         for (int i = 0; i < 5; ++i)
             tar += Entry("././@LongLink", 'L', std::string(100 * KiB, 'a' + i)) + Entry("short", '0', "data");
         return tar + End;
     },
     8 * 100 * KiB, 8 * 101 * KiB},
    {"a long name and a long link name before one member count together",
     [] {
         return Entry("././@LongLink", 'L', std::string(100 * KiB, 'a')) +
                Entry("././@LongLink", 'K', std::string(100 * KiB, 'b')) + Entry("link", '2', "") + End;
     },
     8 * 200 * KiB, 8 * 201 * KiB},
    {"global headers count for every member after them",
     [] {
         // Unlike a long name, the first global header still counts when the second comes: 60 + 60
         // = 120 KiB.
         return Entry("g1", 'g', std::string(60 * KiB, 'g')) + Entry("a", '0', "x") +
                Entry("g2", 'g', std::string(60 * KiB, 'g')) + Entry("b", '0', "y") + End;
     },
     8 * 120 * KiB, 8 * 121 * KiB},
    {"a long name of 1 MiB and a pax header of 1 MiB: the most",
     [] {
         return Entry("././@LongLink", 'L', std::string(MiB, 'a')) + Entry("pax", 'x', std::string(MiB, 'b')) +
                Entry("f", '0', "") + End;
     },
     LibarchiveHeadersAtMost, LibarchiveHeadersAtMost},
    {"a pax header that states 4 GiB in an image of 300 KiB: no more than the image holds",
     [] { return Header("pax", 'x', std::uint64_t{4} << 30) + std::string(300 * KiB, 'p'); }, 8 * 300 * KiB,
     8 * 300 * KiB},
    {"a damaged checksum",
     [] {
         std::string tar = Entry("a", '0', "x") + End;
         tar[0] = 'b';
         return tar;
     },
     LibarchiveHeadersAtMost, LibarchiveHeadersAtMost},
    {"a size that is no number",
     [] {
         std::string header = Header("a", '0', 0);
         header.replace(124, 3, "zz9");
         return header + End;
     },
     LibarchiveHeadersAtMost, LibarchiveHeadersAtMost},
    {"garbage", [] { return std::string(8 * KiB, '\x5a'); }, LibarchiveHeadersAtMost, LibarchiveHeadersAtMost},
    {"a cpio", [] { return ReadBytes(std::string(GLIMBER_ZIP_FIXTURES) + "/formats/tree.cpio"); },
     LibarchiveHeadersAtMost, LibarchiveHeadersAtMost},
    {"a header cut short after a member", [] { return Entry("a", '0', "x") + std::string(100, '\1'); }, 0, 0},
};

class ExtendedHeaderMemory : public ::testing::TestWithParam<TRow> {};

TEST_P(ExtendedHeaderMemory, IsWhatTheTarsOwnHeadersHold) {
    const TRow& row = GetParam();
    const std::string image = row.Image();
    // Only the bytes in memory are looked at: the header stating 4 GiB over 300 KiB of data has to
    // come out as 8 * 300 KiB.
    const std::uint64_t held =
        LibarchiveExtendedHeaderMemory(reinterpret_cast<const unsigned char*>(image.data()), image.size());
    EXPECT_GE(held, row.AtLeast);
    EXPECT_LE(held, row.AtMost);
    EXPECT_LE(held, LibarchiveHeadersAtMost);
}

INSTANTIATE_TEST_SUITE_P(Tars, ExtendedHeaderMemory, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<TRow>& row) {
                             std::string name;
                             // Only letters and digits pass into the test's name, so rows must
                             // differ in those: "a cpio" becomes acpio.
                             for (const char* p = row.param.Name; *p != '\0'; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

} // namespace
