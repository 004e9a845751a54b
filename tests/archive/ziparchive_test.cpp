/*
 * Builds zip archives byte by byte, with Python's zipfile or with the zip tool, and checks what
 * TZipArchive makes of them: names, unpacked bytes, notice code and detail. Most tests go through
 * Write, which puts the bytes in the scratch folder, and Read, which opens that file in two ways
 * and expects equal TRead values. The last two tests also hand a TCountedBytes to the functions
 * that walk headers and directories, to bound what a reading costs. Damaged archives are whole
 * ones cut or overwritten at fixed offsets, so those offsets depend on the layout the builders
 * write.
 */
#include "ziparchive.h"

#include "filebytes.h"
#include "runtool.h"
#include "tempfolder.h"
#include "zipdirectory.h"
#include "zipfixture.h"
#include "zipsalvage.h"
#include "zipshareddata.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>

using namespace ziptest;

namespace {

// Writes an archive with Python's zipfile from (name, method, data) triples, either to a plain
// file or through a stream that cannot seek, so that each member's CRC and sizes follow its data
// in a data descriptor. A method ending in "+zip64" gives the member zip64 headers.
const char* const PythonZipScript = R"(
import io, sys, zipfile
methods = {'store': zipfile.ZIP_STORED, 'deflate': zipfile.ZIP_DEFLATED}
class Unseekable(io.RawIOBase):
    def __init__(self, out): self.out = out
    def writable(self): return True
    def write(self, data): return self.out.write(data)
path, seekable, args = sys.argv[1], sys.argv[2] == 'seekable', sys.argv[3:]
with open(path, 'wb') as out:
    with zipfile.ZipFile(out if seekable else Unseekable(out), 'w') as archive:
        for name, method, data in zip(args[0::3], args[1::3], args[2::3]):
            info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
            info.compress_type = methods[method.removesuffix('+zip64')]
            with archive.open(info, 'w', force_zip64=method.endswith('+zip64')) as member:
                member.write(data.encode())
)";

struct TMember {
    std::string Name;
    std::string Data; // unpacked, or what kept it from being read
    bool operator==(const TMember&) const = default;
};
// GoogleTest finds this by the argument's type and uses it in failure messages; only the first 40
// bytes are shown, since members run to thousands.
void PrintTo(const TMember& member, std::ostream* out) {
    *out << '"' << member.Name << "\" (" << member.Data.size() << " bytes: " << member.Data.substr(0, 40) << ")";
}

// What opening an archive gave.
struct TRead {
    int RefusedWith = 0;          // the notice code when it could not be opened
    std::string Notice;           // the detail of that problem, or of the archive's damage
    std::vector<TMember> Members; // in order, with their unpacked bytes
    bool operator==(const TRead&) const = default;
};
void PrintTo(const TRead& read, std::ostream* out) {
    *out << "refused with " << read.RefusedWith << ", notice \"" << read.Notice << "\", members:";
    // The argument writes the separating space first and then passes on the address of the same
    // stream.
    for (const TMember& member : read.Members)
        PrintTo(member, &(*out << ' '));
}

// A failure comes back as text in place of the data, so it shows up in the comparison with the
// expected members instead of ending the test. Any method but store is unpacked as deflate, so the
// archives here may use only these two.
std::string Unpacked(TZipArchive& archive, const TZipEntry& entry) {
    if (TArchiveStatus own = entry.OwnData(); !own.Ok())
        return "shares data: " + own.Problem().Detail;
    TArchiveResult<TPackedBytes> packed = archive.ReadPacked(entry);
    if (!packed.Ok())
        return "unreadable: " + packed.Problem().Detail;
    // Points into the buffer `packed` owns, which therefore has to live until the data is copied
    // or inflated.
    const auto* bytes = reinterpret_cast<const char*>(packed.Value().get());
    if (entry.Method == ZIP_CM_STORE)
        return std::string(bytes, entry.PackedSize);
    // The entry's stated size makes the buffer. Data that unpacks to more does not reach the
    // stream's end and counts as damaged; data that unpacks to less leaves zeros at the end, which
    // the comparison finds.
    std::string data(entry.Size, '\0');
    z_stream stream{};
    // Negative window bits ask zlib for raw deflate data: a zip member has no zlib header or
    // checksum around it.
    inflateInit2(&stream, -MAX_WBITS);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    stream.avail_in = static_cast<uInt>(entry.PackedSize);
    stream.next_out = reinterpret_cast<Bytef*>(data.data());
    stream.avail_out = static_cast<uInt>(data.size());
    // The whole input and the room for the whole output are there, so one call has to reach the
    // end of the stream; any other result means that the data or its stated size is wrong.
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? data : "damaged deflate data";
}

// An archive that does not open gives its problem's code and detail and no members. One that opens
// with damage keeps the code 0, puts the damage's detail in Notice and still lists what could be
// found.
TRead ReadOneWay(const std::string& path, std::uint64_t inMemoryLimit) {
    TArchiveResult<std::unique_ptr<TZipArchive>> opened = TZipArchive::Open(path, inMemoryLimit);
    if (!opened.Ok())
        return {opened.Problem().Code, opened.Problem().Detail, {}};
    TZipArchive& archive = *opened.Value();
    TRead read;
    if (archive.Damage())
        read.Notice = archive.Damage()->Detail;
    for (const TZipEntry& entry : archive.Entries())
        read.Members.push_back({entry.Name, Unpacked(archive, entry)});
    return read;
}

// Reads the archive whole into memory and from its file as needed, which must agree.
TRead Read(const std::string& path) {
    TRead inMemory = ReadOneWay(path, std::numeric_limits<std::uint64_t>::max());
    // EXPECT and not ASSERT, because ASSERT can only leave a function that returns nothing. A
    // difference is reported here, and the caller still compares the reading from memory with what
    // it expects.
    EXPECT_EQ(ReadOneWay(path, 0), inMemory) << "read from the file and in memory";
    return inMemory;
}

const std::string Text = SampleText(6000, 11);

// The 32-bit field of an archive's end record (the file's last 22 bytes) at `at` within it.
std::uint32_t EndRecordField(const std::string& archive, std::size_t at) {
    // The field is little-endian, so the bytes are taken from the highest down: 2e 01 00 00 gives
    // 0x12e, 302. Offset 12 is the directory's size and 16 its offset. This holds only for an
    // archive without a comment, as a comment would lie in the last 22 bytes.
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(archive[archive.size() - 22 + at + i]);
    return value;
}

class ZipArchiveTest : public ::testing::Test {
protected:
    // Returns the path so that a case can be written Read(Write(bytes)); cases that give no name
    // use archive.zip one after the other.
    std::string Write(std::string_view bytes, const std::string& name = "archive.zip") {
        std::string path = Scratch / name;
        WriteBytes(path, bytes);
        return path;
    }

    // The members go to the script as command-line arguments, three for each, which the script
    // takes apart again in steps of three. Names and data must therefore be text without NUL
    // bytes.
    std::string PythonZip(bool seekable, const std::vector<std::array<std::string, 3>>& members) {
        std::string path = Scratch / "python.zip";
        std::vector<std::string> args{path, seekable ? "seekable" : "unseekable"};
        for (const auto& member : members)
            args.insert(args.end(), member.begin(), member.end());
        EXPECT_EQ(RunPython(PythonZipScript, args), 0);
        return ReadBytes(path);
    }

    TTempFolder Scratch;
};

// The field holds the CRC-32 of the stored name it was made for, beside a version and the UTF-8
// name. One made for old.txt does not match the name stored here, so the stored bytes stay the
// member's name; the same goes for another version or a field cut short.
TEST_F(ZipArchiveTest, AUnicodePathFieldNamesTheMemberOnlyWhenWrittenForItsStoredName) {
    const std::string stored = "caf\x82.txt"; // code page 437, as older Windows tools store it
    const std::string utf8 = "caf\xC3\xA9.txt";
    const std::string field = UnicodePathField(stored, utf8);
    // A two-byte identifier, the size 5 in two bytes, and five bytes of content: nine in all,
    // given as a length because the content holds NULs.
    const std::string timestamp("UT\x05\x00\x01\x00\x00\x00\x00", 9); // another field before it
    struct TCase {
        const char* Name;
        std::string LocalExtra;
        std::string CentralExtra;
        std::string Expected;
    } cases[] = {
        {"in both headers", field, field, utf8},
        // The local header's name is still compared as stored, so the entry keeps its data.
        {"in the central header only", "", field, utf8},
        {"after another field and before padding", timestamp + field, timestamp + field + std::string(3, '\0'), utf8},
        {"written for a name since changed", "", UnicodePathField("old.txt", utf8), stored},
        {"of a version not known", "", UnicodePathField(stored, utf8, 2), stored},
        {"cut short", "", field.substr(0, field.size() - 4), stored},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path =
            Write(RawZip({{stored, "text", ZIP_CM_STORE, {}, -1, 0, 0, c.LocalExtra, c.CentralExtra},
                          {"plain.txt", Text, ZIP_CM_DEFLATE}}));
        EXPECT_EQ(Read(path), (TRead{0, "", {{c.Expected, "text"}, {"plain.txt", Text}}}));
        // Read keeps no archive open, so it is opened once more: StoredName has to give the raw
        // bytes whatever the field made of Name.
        TArchiveResult<std::unique_ptr<TZipArchive>> opened = TZipArchive::Open(path, 0);
        ASSERT_TRUE(opened.Ok());
        EXPECT_EQ(opened.Value()->Entries()[0].StoredName(), stored);
    }
}

// An extra field starts with four bytes, two of identifier and two of size, so one to three bytes
// left over cannot be a field. They must neither make the entry fail nor undo a field read before
// them, as the last case shows.
TEST_F(ZipArchiveTest, PaddingTooShortForAnExtraFieldIsIgnored) {
    const std::string field = UnicodePathField("a.txt", "\xC3\xA4.txt");
    struct TCase {
        const char* Name;
        std::string LocalExtra;
        std::string CentralExtra;
        std::string ExpectedName;
    } cases[] = {
        {"one byte in the local header, as zipalign pads", std::string(1, '\0'), "", "a.txt"},
        {"two bytes in both headers", std::string(2, '\0'), std::string(2, '\0'), "a.txt"},
        {"three bytes in both headers", std::string(3, '\0'), std::string(3, '\0'), "a.txt"},
        {"three bytes after a field", field + "\x01\x02\x03", field + "\x01\x02\x03", "\xC3\xA4.txt"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Write(
            RawZip({{"a.txt", Text, ZIP_CM_DEFLATE, {}, -1, 0, 0, c.LocalExtra, c.CentralExtra}, {"b.txt", "b"}}));
        EXPECT_EQ(Read(path), (TRead{0, "", {{c.ExpectedName, Text}, {"b.txt", "b"}}}));
    }
}

const std::string Stub = "#!/bin/sh\necho 'a self-extractor would run here'\nexit 0\n";

// A stub moves each record by its length. Adjusted offsets count from the file's start and
// unadjusted ones from the archive's, so the reader has to find out which it has; all the builds
// must give the same two members and no notice.
TEST_F(ZipArchiveTest, BytesBeforeTheArchiveAreSkippedWhetherItsOffsetsCountThemOrNot) {
    const std::vector<TRawMember> members{{"a.txt", Text, ZIP_CM_DEFLATE}, {"b.txt", "b"}};
    // Info-ZIP's zip writes the same two members from files in `folder`.
    auto zipTool = [](const std::string& folder, const std::vector<std::string>& options) {
        // The tool runs inside `folder` and is given bare file names, so the members are stored
        // without a path and compare equal to those RawZip writes.
        WriteBytes(folder + "/a.txt", Text);
        WriteBytes(folder + "/b.txt", "b");
        std::vector<std::string> argv{"zip", "-q", "-X"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"tool.zip", "a.txt", "b.txt"});
        EXPECT_EQ(RunTool(argv, folder), 0);
        return ReadBytes(folder + "/tool.zip");
    };
    struct TCase {
        const char* Name;
        std::function<std::string(const std::string& folder)> Build;
    } cases[] = {
        {"offsets adjusted", [&](const std::string&) { return RawZip(members, {.Prefix = Stub}); }},
        {"offsets not adjusted",
         [&](const std::string&) { return RawZip(members, {.Prefix = Stub, .OffsetsAdjusted = false}); }},
        {"zip64 records, offsets adjusted",
         [&](const std::string&) { return RawZip(members, {.Prefix = Stub, .Zip64Records = true}); }},
        {"zip64 records, offsets not adjusted",
         [&](const std::string&) {
             return RawZip(members, {.Prefix = Stub, .OffsetsAdjusted = false, .Zip64Records = true});
         }},
        {"zip's archive after a stub", [&](const std::string& folder) { return Stub + zipTool(folder, {}); }},
        {"zip's archive after a stub, adjusted by zip -A",
         [&](const std::string& folder) {
             // With -A, zip rewrites the offsets in the file itself, so the result is read back
             // after the run.
             WriteBytes(folder + "/sfx.zip", Stub + zipTool(folder, {}));
             EXPECT_EQ(RunTool({"zip", "-q", "-A", "sfx.zip"}, folder), 0);
             return ReadBytes(folder + "/sfx.zip");
         }},
        {"zip's zip64 archive after a stub",
         [&](const std::string& folder) { return Stub + zipTool(folder, {"-fz"}); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new folder for each case: zip adds to an archive that exists already, so a tool.zip
        // left by the case before would be updated and not made afresh.
        TTempFolder folder;
        const std::string bytes = c.Build(folder.Path());
        // Without the stub in front the case would only test an ordinary archive, so it stops
        // here.
        ASSERT_TRUE(bytes.starts_with(Stub));
        EXPECT_EQ(Read(Write(bytes)), (TRead{0, "", {{"a.txt", Text}, {"b.txt", "b"}}}));
    }
}

TEST_F(ZipArchiveTest, AMultiDiskArchiveIsRefusedWithItsNotice) {
    const TRead refused{NcDamagedArchive, "multi-disk archives are not supported", {}};
    // zip's smallest split size, and a stored member larger than it: the last part is read.
    WriteBytes(Scratch / "big.txt", SampleText(100'000, 3));
    // Stored with -0, the 100'000 bytes stay above the part size of 64 KiB, 65'536 bytes; packed,
    // they might fit in one part and nothing would be split.
    ASSERT_EQ(RunTool({"zip", "-q", "-0", "-s", "64k", "split.zip", "big.txt"}, Scratch.Path()), 0);
    ASSERT_TRUE(std::filesystem::exists(Scratch / "split.z01"));
    EXPECT_EQ(Read(Scratch / "split.zip"), refused);

    std::string bytes = RawZip({{"a.txt", "a"}});
    // With no comment the record is the last 22 bytes, and the disk number follows its four-byte
    // signature. Setting the low byte to 1 makes the only part claim to be the second.
    bytes[bytes.size() - 22 + 4] = 1; // the end record's own disk
    EXPECT_EQ(Read(Write(bytes)), refused);
}

// Signature and two disk numbers of zero take 8 bytes, then come the count twice (for this disk
// and in all), the directory's size and offset, and the comment's size: 8 + 2 + 2 + 4 + 4 + 2 =
// 22. The comment itself is left to the caller.
std::string EndRecord(std::uint16_t count, std::uint32_t size, std::uint32_t offset, std::uint16_t commentSize) {
    std::string record("PK\5\6\0\0\0\0", 8);
    for (auto [value, width] :
         {std::pair<std::uint32_t, int>{count, 2}, {count, 2}, {size, 4}, {offset, 4}, {commentSize, 2}})
        for (int i = 0; i < width; ++i)
            record += static_cast<char>((value >> (8 * i)) & 0xFF);
    return record;
}

TEST_F(ZipArchiveTest, AnEndRecordThatTheCommentImitatesIsPassedOver) {
    const std::vector<TRawMember> members{{"a.txt", Text, ZIP_CM_DEFLATE}, {"b.txt", "b"}};
    const std::string plain = RawZip(members);
    // Taken from the archive without a comment, but true for the ones with it as well: the comment
    // comes last and moves neither the directory nor its size.
    const std::uint32_t directorySize = EndRecordField(plain, 12);
    const std::uint32_t directoryOffset = EndRecordField(plain, 16);
    // The imitations grow more convincing. The third states a comment of 5 bytes and is followed
    // by just the 5 of "after", so it ends the file properly. The fourth also leads to the real
    // directory, and only its count of 3 against the 2 entries there gives it away.
    struct TCase {
        const char* Name;
        std::string Comment;
    } cases[] = {
        {"leading nowhere", "see " + EndRecord(1, 46, 0, 0)},
        {"of an empty archive, ending the file", "see " + EndRecord(0, 0, 0, 0)},
        {"of an empty archive, more comment after it", "see " + EndRecord(0, 0, 0, 5) + "after"},
        {"leading to the directory with another count", EndRecord(3, directorySize, directoryOffset, 4) + "tail"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Read(Write(RawZip(members, {.Comment = c.Comment}))),
                  (TRead{0, "", {{"a.txt", Text}, {"b.txt", "b"}}}));
    }
}

// The offset of the local header of the `n`th member (from 0) in archive bytes whose members
// hold no local header signature of their own.
std::size_t LocalHeaderAt(const std::string& bytes, int n) {
    // `n` must be below the number of members: past the last header find gives npos, and npos + 1
    // is 0, so the search would start again from the front.
    std::size_t at = bytes.find("PK\3\4");
    for (int i = 0; i < n; ++i)
        at = bytes.find("PK\3\4", at + 1);
    return at;
}

TEST_F(ZipArchiveTest, AnArchiveCutInsideItsThirdMemberListsTheTwoBefore) {
    const std::string one = SampleText(3000, 1), two = SampleText(2000, 2), three = SampleText(4000, 3);
    auto python = [&](bool seekable, const std::string& method) {
        return PythonZip(seekable, {{{"one.txt", method, one},
                                     {"two.txt", method, two},
                                     {"three.txt", method, three},
                                     {"four.txt", method, "four"}}});
    };
    // The same four members as from Python, but with the place of the sizes chosen for each, which
    // gives the descriptors without a signature that the script does not write.
    auto raw = [&](TSizesAt sizesAt, std::int32_t method) {
        std::vector<TRawMember> members{{"one.txt", one, method},
                                        {"two.txt", two, method},
                                        {"three.txt", three, method},
                                        {"four.txt", "four", method}};
        for (TRawMember& member : members)
            member.SizesAt = sizesAt;
        return RawZip(members);
    };
    // Each archive is built inside the loop, after the trace is set, so that a failure while
    // building names its case too.
    struct TCase {
        const char* Name;
        std::function<std::string()> Build;
    } cases[] = {
        {"deflated, sizes in the headers", [&] { return python(true, "deflate"); }},
        {"deflated, data descriptors", [&] { return python(false, "deflate"); }},
        {"stored, data descriptors", [&] { return python(false, "store"); }},
        {"zip64 data descriptors", [&] { return python(false, "deflate+zip64"); }},
        {"deflated, descriptors without signature", [&] { return raw(TSizesAt::UnsignedDescriptor, ZIP_CM_DEFLATE); }},
        {"stored, descriptors without signature", [&] { return raw(TSizesAt::UnsignedDescriptor, ZIP_CM_STORE); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string whole = c.Build();
        // Keeps the third local header, 30 fixed bytes and the 9 of "three.txt", and 100 bytes
        // after them, so the third member has begun and cannot be whole.
        const std::string cut = whole.substr(0, LocalHeaderAt(whole, 2) + 30 + 9 + 100);
        // The uncut archive has to list all four, so that a member missing below is due to the
        // cut.
        EXPECT_EQ(Read(Write(whole)).Members.size(), 4u);
        EXPECT_EQ(Read(Write(cut)), (TRead{0,
                                           "no central directory, the 2 whole members before the cut are searched",
                                           {{"one.txt", one}, {"two.txt", two}}}));
    }
}

// Before its entries are made, the reader asks for the memory they take: from the directory's count
// when there is one, and for as many entries as the file has room for when it was cut short. When
// that is refused, the archive is not opened at all.
TEST_F(ZipArchiveTest, TheMemoryOfTheEntriesIsAskedForBeforeTheyAreMade) {
    std::vector<TRawMember> members;
    for (int i = 0; i < 50; ++i)
        members.push_back({"m" + std::to_string(i) + ".txt", "x", ZIP_CM_STORE});
    const std::string whole = RawZip(members);
    struct TCase {
        const char* Name;
        std::string Bytes;
        bool Granted;
        std::uint64_t Least, Most; // the memory asked for
    } cases[] = {
        {"a directory", whole, true, 50 * sizeof(TZipEntry), 4 * whole.size()},
        {"refused", whole, false, 50 * sizeof(TZipEntry), 4 * whole.size()},
        {"cut short", whole.substr(0, LocalHeaderAt(whole, 40)), true, (whole.size() / 2) * sizeof(TZipEntry) / 30,
         std::numeric_limits<std::uint64_t>::max()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::uint64_t> asked;
        TArchiveResult<TPlainFile> file = OpenPlainFile(Write(c.Bytes));
        ASSERT_TRUE(file.Ok());
        // The callback notes the figure and answers as the case says. It holds `asked` and `c` by
        // reference, and both outlive the call to Open.
        TArchiveResult<std::unique_ptr<TZipArchive>> opened =
            TZipArchive::Open(std::move(file).Value(), nullptr, [&](std::uint64_t bytes) {
                asked.push_back(bytes);
                return c.Granted;
            });
        // One request is expected for the whole archive, not one for each entry; the assertion
        // also has to hold before asked[0] is read.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_GE(asked[0], c.Least);
        EXPECT_LE(asked[0], c.Most);
        // Stops the case on a mismatch, because the branches below read Problem from a refused
        // result and Value from an opened one. Refused memory has to give NcCannotOpen, not the
        // code for a damaged archive.
        ASSERT_EQ(opened.Ok(), c.Granted);
        if (!c.Granted)
            EXPECT_EQ(opened.Problem().Code, NcCannotOpen);
        else
            EXPECT_FALSE(opened.Value()->Entries().empty());
    }
}

TEST_F(ZipArchiveTest, WhereTheCutFallsDecidesWhichMembersAreListed) {
    // Written through the stream that cannot seek, so that each member ends with a descriptor and
    // a cut can fall inside one.
    const std::string whole = PythonZip(
        false, {{{"one.txt", "deflate", Text}, {"two.txt", "store", "second"}, {"three.txt", "deflate", Text}}});
    // The first central header's signature marks the directory's start, as long as no member's
    // data holds the same four bytes.
    const std::size_t directory = whole.find("PK\1\2");
    const TMember one{"one.txt", Text}, two{"two.txt", "second"}, three{"three.txt", Text};
    // Size is the number of bytes kept. Three bytes less than the third header's offset leaves the
    // second member's data complete but its descriptor not, so only one member is whole. Fifty
    // bytes into the directory is less than its first entry, 46 fixed bytes and 7 of name, so all
    // three members have to come from their local headers.
    struct TCase {
        const char* Name;
        std::size_t Size;
        TRead Expected;
    } cases[] = {
        {"inside the first member",
         LocalHeaderAt(whole, 0) + 100,
         {NcDamagedArchive, "no central directory, and no whole member before the cut", {}}},
        {"inside the second descriptor",
         LocalHeaderAt(whole, 2) - 3,
         {0, "no central directory, the 1 whole member before the cut is searched", {one}}},
        {"just after the second descriptor",
         LocalHeaderAt(whole, 2),
         {0, "no central directory, the 2 whole members before the cut are searched", {one, two}}},
        {"inside the third local header",
         LocalHeaderAt(whole, 2) + 20,
         {0, "no central directory, the 2 whole members before the cut are searched", {one, two}}},
        {"inside the directory",
         directory + 50,
         {0, "no central directory, the 3 whole members before the cut are searched", {one, two, three}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Read(Write(whole.substr(0, c.Size))), c.Expected);
    }
}

// Stored data may hold anything, a descriptor's signature and a size that fits included: only a
// descriptor whose CRC and size are those of the data before it ends the member.
TEST_F(ZipArchiveTest, StoredDataThatImitatesADescriptorDoesNotEndTheMember) {
    // Lowest byte first, as a descriptor stores its fields: 0xDEADBEEF becomes ef be ad de.
    auto le32 = [](std::uint32_t value) {
        std::string bytes;
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    // In the first case the imitation comes after 3 bytes and states the size 3 twice, so only its
    // CRC is wrong. The second does the same after 4 bytes without a signature, with what looks
    // like the next local header behind it. The third holds a true descriptor, but one for the
    // inner archive's data and not for all the bytes of the outer member before it.
    struct TCase {
        const char* Name;
        std::string Data;
    } cases[] = {
        {"with a signature", "abc" + std::string("PK\7\x08") + le32(0xDEADBEEF) + le32(3) + le32(3) + "more"},
        {"without a signature", "abcd" + le32(0xDEADBEEF) + le32(4) + le32(4) + "PK\3\4 and more"},
        {"a stored archive",
         RawZip({{"inner.txt", "inner", ZIP_CM_STORE, {}, -1, 0, 0, {}, {}, TSizesAt::SignedDescriptor}})},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (TSizesAt sizesAt : {TSizesAt::SignedDescriptor, TSizesAt::UnsignedDescriptor}) {
            const std::string whole = RawZip({{"odd.bin", c.Data, ZIP_CM_STORE, {}, -1, 0, 0, {}, {}, sizesAt},
                                              {"next.txt", "next", ZIP_CM_STORE, {}, -1, 0, 0, {}, {}, sizesAt}});
            // Without the directory and the end record, the members' ends can be told only from
            // the descriptors.
            const std::string cut = whole.substr(0, EndRecordField(whole, 16)); // up to the directory
            EXPECT_EQ(Read(Write(cut)).Members, (std::vector<TMember>{{"odd.bin", c.Data}, {"next.txt", "next"}}));
        }
    }
}

// Claims that would have memory taken for them, or a walk go round and round, are refused from
// what the file really holds. Behind a prefix, so that no local header walk takes over.
TEST_F(ZipArchiveTest, ClaimsBeyondTheFileAreRefused) {
    const TRead refused{NcDamagedArchive, "the central directory cannot be read", {}};
    const std::string plain = RawZip({{"a.txt", "a"}}, {.Prefix = Stub});
    const std::string zip64 = RawZip({{"a.txt", "a"}}, {.Prefix = Stub, .Zip64Records = true});
    // The zip64 end record. The count of all entries lies 32 bytes into it and the directory's
    // size 40 bytes, each 8 bytes wide.
    const std::size_t record = zip64.find("PK\6\6");
    // Little-endian, so 0x40 is the highest byte and the value is 0x40 << 56 = 2^62. Multiplied by
    // the size of an entry it no longer fits in 64 bits, so a check that multiplies first could be
    // passed by a wrapped product.
    const std::string twoTo62("\0\0\0\0\0\0\0\x40", 8);
    // Bytes refers to one of the two archives above and is copied for each case, so a claim
    // written for one does not carry over to the next.
    struct TCase {
        const char* Name;
        const std::string& Bytes;
        std::size_t At; // where the claim is written over the bytes
        std::string Claim;
        std::string Appended = {};
    } cases[] = {
        {"an end record counting 65535 entries", plain, plain.size() - 12, "\xFF\xFF"},
        {"an end record's directory larger than the file", plain, plain.size() - 10, "\xF0\xFF\xFF\x7F"},
        {"an end record of a file split over two disks, amid the bytes", plain, plain.size() - 18, "\1", "more"},
        {"a zip64 record counting 2^62 entries", zip64, record + 32, twoTo62},
        {"a zip64 record's directory of 2^62 bytes", zip64, record + 40, twoTo62},
        {"a zip64 locator leading nowhere", zip64, record, "PK\7\7"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string bytes = c.Bytes;
        // Replaces as many bytes as the claim has, so nothing after it moves. In the end record,
        // 12 bytes from the end is the count of all entries, 10 the directory's size and 18 the
        // disk number.
        bytes.replace(c.At, c.Claim.size(), c.Claim);
        bytes += c.Appended;
        EXPECT_EQ(Read(Write(bytes)), refused);
    }
    // A signature of an end record anywhere makes the file a damaged archive; text without one is
    // no archive at all and has another code and no detail.
    EXPECT_EQ(Read(Write("just text, though it holds PK\5\6 and then twenty bytes more")), refused);
    EXPECT_EQ(Read(Write("just text")), (TRead{NcNotAnArchive, "", {}}));
}

// Archive bytes in memory that count how many of them are read.
class TCountedBytes {
public:
    explicit TCountedBytes(std::string data) : FData(std::move(data)) {}
    // The reading function holds `this`, so the object has to stay where it is for as long as the
    // returned TArchiveBytes is used.
    TArchiveBytes Bytes() {
        auto readAt = [this](std::uint64_t offset, void* out, std::size_t size) {
            // The offset is checked first, so the subtraction cannot wrap; adding offset and size
            // instead could overflow and let a range outside the data through. A refused read is
            // not counted.
            if (offset > FData.size() || size > FData.size() - offset)
                return false;
            std::memcpy(out, FData.data() + offset, size);
            FRead += size;
            ++FCalls;
            return true;
        };
        return {readAt, FData.size()};
    }
    std::uint64_t Read() const { return FRead; }
    std::uint64_t Calls() const { return FCalls; }
    std::uint64_t Size() const { return FData.size(); }

private:
    std::string FData;
    std::uint64_t FRead = 0;
    std::uint64_t FCalls = 0;
};

// Files built to make a reader go over the same bytes again and again are read in a few passes.
TEST_F(ZipArchiveTest, HostileFilesAreReadInAFewPasses) {
    // A member whose sizes follow its data, and then megabytes of descriptor signatures that never fit.
    std::string signatures = RawZip({{"a.txt", "a", ZIP_CM_STORE, {}, -1, 0, 0, {}, {}, TSizesAt::SignedDescriptor}});
    // Keeps the fixed 30 bytes of the local header and the 5 of "a.txt", so the signatures that
    // follow take the place of the member's data.
    signatures.resize(LocalHeaderAt(signatures, 0) + 30 + 5);
    // 2^20 signatures of 4 bytes make 4 MiB, and each could start a descriptor. A reader that took
    // the CRC from the member's start at each one would read the data about a million times over.
    for (int i = 0; i < (1 << 20); ++i)
        signatures += "PK\7\x08";
    TCountedBytes walked(signatures);
    EXPECT_TRUE(WalkLocalHeaders(walked.Bytes()).empty());
    // Twice the file's size leaves room for one pass to look for descriptors and one more over the
    // data.
    EXPECT_LE(walked.Read(), 2 * walked.Size());
    EXPECT_EQ(Read(Write(signatures)),
              (TRead{NcDamagedArchive, "no central directory, and no whole member before the cut", {}}));

    // Many members whose sizes follow their data, before the cut.
    std::vector<TRawMember> described;
    for (int i = 0; i < 3000; ++i)
        described.push_back({"d" + std::to_string(i),
                             SampleText(1000, static_cast<unsigned>(i)),
                             ZIP_CM_STORE,
                             {},
                             -1,
                             0,
                             0,
                             {},
                             {},
                             TSizesAt::SignedDescriptor});
    const std::string describedZip = RawZip(described);
    TCountedBytes cut(describedZip.substr(0, EndRecordField(describedZip, 16)));
    // All 3000 members have to be found as well, so the bound below cannot be met by giving up
    // early.
    EXPECT_EQ(WalkLocalHeaders(cut.Bytes()).size(), described.size());
    EXPECT_LE(cut.Read(), 3 * cut.Size());

    // A large directory, and a comment full of end records that lead to it with the wrong count.
    std::vector<TRawMember> members;
    for (int i = 0; i < 30'000; ++i)
        members.push_back({"member" + std::to_string(i) + ".txt", "m"});
    const std::string plain = RawZip(members);
    // Size and offset are the real ones and only the count, 7 for 30'000, is wrong, so the
    // directory must be looked into before the record can be turned down.
    const std::string wrongCount = EndRecord(7, EndRecordField(plain, 12), EndRecordField(plain, 16), 0);
    std::string comment;
    // A comment's size has 16 bits, so at most 65'535 bytes go in: 2978 records of 22 bytes,
    // 65'516 in all. Reading the directory for each would cost thousands of passes.
    while (comment.size() + wrongCount.size() <= 0xFFFF)
        comment += wrongCount;
    const std::string imitated = RawZip(members, {.Comment = comment});
    TCountedBytes directory(imitated);
    // What it returns is left aside; only the bytes read for it count here.
    ReadCentralDirectory(directory.Bytes(), {});
    EXPECT_LE(directory.Read(), 8 * directory.Size());
    // Read from its local headers when the directory is not reached.
    const TRead read = Read(Write(imitated));
    ASSERT_EQ(read.Members.size(), members.size());
    EXPECT_EQ(read.Members.back(), (TMember{"member29999.txt", "m"}));
}

// Local headers that lie close together are read through a window when each read is a system
// call, whatever order the directory lists them in, and what shares bytes is found the same way.
TEST_F(ZipArchiveTest, LocalHeadersCloseTogetherAreReadThroughAWindowWithTheSameFindings) {
    std::vector<TRawMember> members{{"a.txt", Text, ZIP_CM_DEFLATE},
                                    {"a.txt", Text, ZIP_CM_DEFLATE, {}, 0},
                                    {"b.txt", Text, ZIP_CM_DEFLATE, "evil.txt"}};
    for (int i = 0; i < 3000; ++i)
        members.push_back({"member" + std::to_string(i) + ".txt", "m"});
    // An entry that points back at the first member's bytes comes out of the file's order.
    members.push_back({"late.txt", Text, ZIP_CM_DEFLATE, {}, 0, 0});
    const std::string archive = RawZip(members);
    // Gives each entry's name, whether it shares data and where its data starts as one string, so
    // that two readings can be compared whole, together with the number of reads the search took.
    const auto findings = [&](bool readsCost, TCountedBytes& file) {
        TDirectoryRead directory = ReadCentralDirectory(file.Bytes(), {});
        // Reading the directory goes through the same counter, so its calls are noted here and
        // taken off at the end.
        const std::uint64_t directoryCalls = file.Calls();
        FindSharedData(directory.Entries, file.Bytes(), readsCost);
        std::vector<std::string> found;
        for (const TZipEntry& entry : directory.Entries)
            found.push_back(entry.Name + (entry.OwnData().Ok() ? "" : " shares") +
                            (entry.DataOffset ? " at " + std::to_string(*entry.DataOffset) : ""));
        return std::pair{found, file.Calls() - directoryCalls};
    };
    // Each way of reading has its own counter over a copy of the same bytes, so neither adds to
    // the other's figures.
    TCountedBytes oneByOne(archive), windowed(archive);
    const auto [alone, aloneCalls] = findings(false, oneByOne);
    const auto [through, windowCalls] = findings(true, windowed);
    // The window may change the cost and nothing else: names, sharing and data offsets must agree
    // entry by entry.
    EXPECT_EQ(through, alone);
    EXPECT_EQ(std::count_if(alone.begin(), alone.end(),
                            [](const std::string& found) { return found.find(" shares") != std::string::npos; }),
              3);
    // There are 3 + 3000 + 1 = 3004 entries. One by one, that means at least as many reads;
    // through the window at most 3004 / 10 = 300 are allowed.
    EXPECT_GE(aloneCalls, members.size());
    EXPECT_LE(windowCalls, members.size() / 10);
    // Bounds the bytes as well as the calls, the directory's included, so that few calls are not
    // bought with windows that read the same stretch repeatedly.
    EXPECT_LE(windowed.Read(), 3 * windowed.Size());
}

} // namespace
