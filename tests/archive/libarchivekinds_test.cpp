// Archives read through libarchive, as TZipMaster gives them: every kind chosen by content, the
// same files and names as a ZIP's, and hostile archives kept within the same bounds.
#include "zipmaster.h"

#include "extractorsharing.h"
#include "filebytes.h"
#include "readermemory.h"
#include "recordingconsumer.h"
#include "tarbuilder.h"
#include "tarheadermemory.h"
#include "tempfolder.h"
#include "wholegzip.h"
#include "zipbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One of the small archives committed beside the tests (see fixtures/make_format_fixtures.py).
std::string Fixture(const std::string& name) {
    return std::string(GLIMBER_ZIP_FIXTURES) + "/formats/" + name;
}

struct TNotice {
    int Code;
    std::string Message;
};

class LibarchiveKindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(Out);
        Zip.SetExtrBaseDir(Out);
        Zip.OnMessage = [this](int code, const std::string& message) { Notices.push_back({code, message}); };
    }

    // Through a consumer that writes what fits the filters and records what it is told.
    void Extract(const std::string& archive, const TStringList& filters = {}) {
        Zip.SetZipFilename(archive);
        Recorded.emplace(filters);
        Zip.Extract(*Recorded);
    }

    std::set<int> NoticeCodes() const {
        std::set<int> codes;
        for (const TNotice& notice : Notices)
            codes.insert(notice.Code);
        return codes;
    }
    std::string AllNotices() const {
        std::string all;
        for (const TNotice& notice : Notices)
            all += notice.Message + "\n";
        return all;
    }

    void ResetOut() {
        fs::remove_all(Out);
        fs::create_directory(Out);
        Notices.clear();
    }

    // Nothing but the archive and the extraction folder in the scratch folder, and no link below it.
    void ExpectNothingOutside(const std::string& archive) const {
        for (const fs::directory_entry& entry : fs::directory_iterator(Scratch.Path()))
            EXPECT_TRUE(entry.path() == Out || entry.path() == archive) << entry.path();
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Out))
            EXPECT_TRUE(entry.is_regular_file() || (entry.is_directory() && !entry.is_symlink())) << entry.path();
    }

    TTempFolder Scratch;
    std::string Out = Scratch / "out";
    TZipMaster Zip;
    std::optional<TRecordingConsumer> Recorded; // of the last Extract
    std::vector<TNotice> Notices;
};

// ---------------------------------------------------------------------------------------------
// Every kind, by content

TEST_F(LibarchiveKindsTest, EveryKindIsReadByContentWhateverItsNameInAndOutOfABatch) {
    const char* const fixtures[] = {"tree.tar",         "tree.tar.gz", "tree.tar.bz2", "tree.tar.xz",
                                    "tree.tar.zst",     "tree.tar.lz", "tree.tar.lz4", "tree-solid.7z",
                                    "tree-nonsolid.7z", "tree.cpio",   "tree.iso"};
    for (bool inBatch : {false, true}) {
        if (inBatch)
            Zip.BeginBatch();
        for (const char* fixture : fixtures) {
            SCOPED_TRACE(std::string(fixture) + (inBatch ? " in a batch" : ""));
            ResetOut();
            const std::string archive = Scratch / "archive.zip"; // the name says ZIP; the bytes decide
            fs::copy_file(Fixture(fixture), archive, fs::copy_options::overwrite_existing);
            Extract(archive, {"*.txt"});
            EXPECT_TRUE(Notices.empty()) << AllNotices();
            EXPECT_EQ(FilesBelow(Out), (std::set<std::string>{"docs/deep/note.txt", "readme.txt"}));
            EXPECT_EQ(ReadBytes(Out + "/docs/deep/note.txt"), "first line\nthe invoice 42 is here\n");
            EXPECT_EQ(Zip.SuccessCount(), 2);
            // Two small files and the two folders docs/deep, a block each.
            EXPECT_EQ(Zip.BytesWritten(), 4 * BlockSizeAt(Out));
            EXPECT_TRUE(Zip.Complete());
            EXPECT_EQ(Recorded->WrittenFiles(), (std::vector<std::string>{"docs/deep/note.txt", "readme.txt"}));
            EXPECT_EQ(Recorded->NameAt("docs/deep/note.txt"), "docs/deep/note.txt");
            fs::remove(archive);
        }
        Zip.EndBatch();
    }
}

TEST_F(LibarchiveKindsTest, WithoutFolderNamesEveryFileGoesInTheFolderItself) {
    Zip.SetExtrOptions(0);
    Extract(Fixture("tree-solid.7z"), {"*.txt"});
    EXPECT_EQ(FilesBelow(Out), (std::set<std::string>{"note.txt", "readme.txt"}));
}

TEST_F(LibarchiveKindsTest, ASecondExtractReadsTheArchiveAgain) {
    Zip.SetZipFilename(Fixture("tree.tar.gz"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ResetOut();
        Zip.Extract({"*.csv"});
        EXPECT_EQ(FilesBelow(Out), std::set<std::string>{"data.csv"});
    }
}

TEST_F(LibarchiveKindsTest, ATarEndingInAZipIsReadAsATar) {
    const std::string zip = Scratch / "inner.zip";
    MakeZip(zip, {{"zipped.txt", "inside the zip"}});
    const std::string archive = Scratch / "outer.tar";
    WriteTar(archive, {{"first.txt", "tar member"}, {"inner.zip", ReadBytes(zip)}});
    Extract(archive);
    EXPECT_TRUE(Notices.empty()) << AllNotices();
    EXPECT_EQ(FilesBelow(Out), (std::set<std::string>{"first.txt", "inner.zip"}));
}

TEST_F(LibarchiveKindsTest, AnArchiveWithoutMembersWritesNothingAndSaysNothing) {
    for (TTarFilter filter : {TTarFilter::None, TTarFilter::Gzip, TTarFilter::Xz}) {
        SCOPED_TRACE(static_cast<int>(filter));
        ResetOut();
        const std::string archive = Scratch / "empty.tar";
        WriteTar(archive, {}, filter);
        Extract(archive);
        EXPECT_TRUE(Notices.empty()) << AllNotices();
        EXPECT_TRUE(Zip.Complete());
        EXPECT_TRUE(FilesBelow(Out).empty());
    }
}

TEST_F(LibarchiveKindsTest, WhatNoReaderKnowsGetsTheNotAnArchiveNotice) {
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* Detail;
    } cases[] = {
        {"plain text", "just some text that is no archive\n", ""},
        {"an empty file", "", "the file is empty"},
        {"gzip of plain text", ReadBytes(Fixture("tree.tar.gz")).substr(0, 10) + std::string(40, 'x'), ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetOut();
        const std::string archive = Scratch / "file.tar.gz";
        WriteBytes(archive, c.Bytes);
        Extract(archive);
        ASSERT_EQ(Notices.size(), 1u) << AllNotices();
        EXPECT_EQ(Notices[0].Code, NcNotAnArchive);
        EXPECT_TRUE(Notices[0].Message.starts_with(NoticeText(NcNotAnArchive))) << Notices[0].Message;
        EXPECT_NE(Notices[0].Message.find(c.Detail), std::string::npos) << Notices[0].Message;
        EXPECT_TRUE(FilesBelow(Out).empty());
    }
}

// Every name of a hard-linked file is searched with the file's bytes, wherever the archive keeps
// them: with the first name (tar, ISO image), the last (cpio newc and crc) or every name (old cpio).
TEST_F(LibarchiveKindsTest, EveryNameOfAHardLinkedFileIsAFileWithTheFilesBytes) {
    const std::map<std::string, std::string> expected = {{"first.txt", "the invoice 42 is here\n"},
                                                         {"second.txt", "the invoice 42 is here\n"},
                                                         {"plain.txt", "nothing to see\n"},
                                                         {"three-a.txt", "three names, one invoice\n"},
                                                         {"three-b.txt", "three names, one invoice\n"},
                                                         {"three-c.txt", "three names, one invoice\n"},
                                                         {"empty-a.txt", ""},
                                                         {"empty-b.txt", ""}};
    std::set<std::string> names;
    for (const auto& [name, bytes] : expected)
        names.insert(name);
    for (const char* fixture :
         {"links.tar", "links.tar.gz", "links-newc.cpio", "links-crc.cpio", "links-odc.cpio", "links.iso.gz"}) {
        for (const TStringList& filters : {TStringList{"*.txt"}, TStringList{"second.txt", "three-?.txt"}}) {
            SCOPED_TRACE(std::string(fixture) + " with " + filters.front());
            ResetOut();
            Extract(Fixture(fixture), filters);
            EXPECT_TRUE(Notices.empty()) << AllNotices();
            EXPECT_TRUE(Zip.Complete());
            std::set<std::string> wanted;
            for (const std::string& name : names)
                if (MemberFitsFilters(name, filters))
                    wanted.insert(name);
            EXPECT_EQ(FilesBelow(Out), wanted);
            for (const std::string& name : wanted)
                EXPECT_EQ(ReadBytes(Out + "/" + name), expected.at(name)) << name;
            ExpectNothingOutside("");
        }
    }
}

// Links to a large file read it again for each name, which counts against the bound on what is
// unpacked only to be passed by: many of them end the reading instead of unpacking without end.
TEST_F(LibarchiveKindsTest, ManyLinksToALargeFileMeetTheUnpackingBound) {
    const std::string archive = Scratch / "links.tar.gz";
    std::vector<TTarMember> members = {{"zeros.txt", "", TTarMember::TKind::File, 12u << 20}};
    for (int i = 0; i < 64; ++i)
        members.push_back({"link" + std::to_string(i) + ".txt", "zeros.txt", TTarMember::TKind::Hardlink});
    members.push_back({"last.txt", "after the links"});
    WriteTar(archive, members, TTarFilter::Gzip);
    Zip.SetUnpackBounds({.PassByAllowance = 32u << 20});
    Zip.SetZipFilename(archive);
    TRecordingConsumer checked([](const TMemberInfo&) { return TMemberDecision{TMemberAction::Check}; });
    Zip.Extract(checked);
    EXPECT_EQ(NoticeCodes(), std::set<int>{NcUnpackBound}) << AllNotices();
    EXPECT_NE(AllNotices().find("hard-linked"), std::string::npos) << AllNotices();
    EXPECT_LT(checked.Dones.size(), 10u);
    EXPECT_FALSE(Zip.Complete());
}

// ---------------------------------------------------------------------------------------------
// Hostile archives

// A ustar header as GNU tar writes it, for what no tool writes: a long-name record of gigabytes.
std::string TarHeader(const std::string& name, char type, std::uint64_t size) {
    std::string header(512, '\0');
    name.copy(header.data(), std::min<std::size_t>(name.size(), 100));
    const auto octal = [&header](std::size_t at, std::size_t width, std::uint64_t value) {
        std::snprintf(header.data() + at, width, "%0*llo", static_cast<int>(width - 1),
                      static_cast<unsigned long long>(value));
    };
    octal(100, 8, 0644);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, size);
    octal(136, 12, 1704067200);
    header[156] = type;
    std::string("ustar  ").copy(header.data() + 257, 7);
    std::fill(header.begin() + 148, header.begin() + 156, ' ');
    unsigned sum = 0;
    for (unsigned char c : header)
        sum += c;
    std::snprintf(header.data() + 148, 8, "%06o", sum);
    return header;
}

// A tar whose long-name record ('L') states 2 GiB, the record sparse; `before` comes first.
void WriteTarWithHugeLongName(const std::string& archive, const std::string& before) {
    WriteBytes(archive, before + TarHeader("././@LongLink", 'L', std::uint64_t{1} << 31));
    fs::resize_file(archive, before.size() + 512 + (std::uint64_t{1} << 31) + 1024);
}

struct THostileCase {
    const char* Name;
    std::function<void(const std::string& archive)> Make;
    std::set<std::string> Written;
    std::set<int> Codes;
    const char* Detail = ""; // found in the notices
    TUnpackBounds Bounds = {};
};

const THostileCase HostileCases[] = {
    {"names that climb out, links, devices and FIFOs",
     [](const std::string& archive) {
         using K = TTarMember::TKind;
         WriteTar(archive, {{"../climb.txt", "out"},
                            {"/absolute.txt", "out"},
                            {"a/../../deeper.txt", "out"},
                            {"link", "/tmp", K::Symlink},
                            {"link/through.txt", "written as a plain file in a folder of ours"},
                            {"up", "..", K::Symlink},
                            {"up/escape.txt", "also ours"},
                            {"hard.txt", "/etc/passwd", K::Hardlink},
                            {"fifo.txt", "", K::Fifo},
                            {"device.txt", "", K::Device},
                            {"ok.txt", "fine"}});
     },
     {"link/through.txt", "up/escape.txt", "ok.txt"},
     {NcUnsafeName},
     "3 members"},
    {"a gzip bomb before the member asked for",
     [](const std::string& archive) {
         WriteTar(archive, {{"zeros.bin", "", TTarMember::TKind::File, 64u << 20}, {"note.txt", "invoice"}},
                  TTarFilter::Gzip);
     },
     {},
     {NcUnpackBound},
     "unpacked only to be passed by",
     {.PassByAllowance = 1u << 20}},
    {"the same gzip within the bounds",
     [](const std::string& archive) {
         WriteTar(archive, {{"zeros.bin", "", TTarMember::TKind::File, 64u << 20}, {"note.txt", "invoice"}},
                  TTarFilter::Gzip);
     },
     {"note.txt"},
     {}},
    {"1 GiB of zeros before the member in a solid 7z block",
     [](const std::string& archive) { fs::copy_file(Fixture("zeros-small-dictionary.7z"), archive); },
     {},
     {NcUnpackBound},
     "unpacked only to be passed by"},
    {"the same with a dictionary of 1 GiB",
     [](const std::string& archive) { fs::copy_file(Fixture("zeros-large-dictionary.7z"), archive); },
     {},
     {NcUnpackBound},
     "of memory"},
    {"a 7z cut short",
     [](const std::string& archive) {
         const std::string bytes = ReadBytes(Fixture("tree-solid.7z"));
         WriteBytes(archive, bytes.substr(0, bytes.size() / 2));
     },
     {},
     {NcDamagedArchive}},
    {"a tar cut short in a member",
     [](const std::string& archive) {
         WriteTar(archive, {{"whole.txt", "whole"}, {"cut.txt", std::string(20000, 'c')}});
         WriteBytes(archive, ReadBytes(archive).substr(0, 512 * 3 + 8000));
     },
     {"whole.txt"},
     {NcDamagedArchive}},
    {"members deeper than 64 folders or with a name piece longer than NAME_MAX",
     [](const std::string& archive) {
         std::string deep;
         for (int i = 0; i < 65; ++i)
             deep += "d/";
         WriteTar(archive, {{deep + "deep.txt", "deep"}, {std::string(256, 'n') + ".txt", "long"}, {"ok.txt", "fine"}});
     },
     {"ok.txt"},
     {NcTooDeep, NcNameTooLong}},
    {"a zstd frame that asks for a window of 256 MiB",
     [](const std::string& archive) { fs::copy_file(Fixture("long-window.tar.zst"), archive); },
     {},
     {NcUnpackBound},
     "window of 256 MiB"},
    {"a long-name record of 2 GiB first",
     [](const std::string& archive) { WriteTarWithHugeLongName(archive, ""); },
     {},
     {NcReaderLimit},
     "long name"},
    {"a long-name record of 2 GiB after a member",
     [](const std::string& archive) {
         WriteTarWithHugeLongName(archive, TarHeader("first.txt", '0', 5) + "first" + std::string(507, '\0'));
     },
     {"first.txt"},
     {NcReaderLimit},
     "long name"},
    // libarchive decrypts no 7z: that is told apart from a password missing or not fitting.
    {"encrypted members",
     [](const std::string& archive) { fs::copy_file(Fixture("encrypted-members.7z"), archive); },
     {},
     {NcEncryptionUnsupported}},
    {"encrypted names",
     [](const std::string& archive) { fs::copy_file(Fixture("encrypted-names.7z"), archive); },
     {},
     {NcEncryptionUnsupported}},
};

class LibarchiveHostileTest : public LibarchiveKindsTest, public ::testing::WithParamInterface<THostileCase> {};

TEST_P(LibarchiveHostileTest, WritesOnlyBelowTheFolderGivesTheNoticesAndTheNextArchiveIsRead) {
    const THostileCase& c = GetParam();
    const std::string archive = Scratch / "hostile";
    c.Make(archive);
    Zip.SetUnpackBounds(c.Bounds);
    Extract(archive, {"*.txt"});
    EXPECT_EQ(FilesBelow(Out), c.Written);
    EXPECT_EQ(NoticeCodes(), c.Codes) << AllNotices();
    EXPECT_NE(AllNotices().find(c.Detail), std::string::npos) << AllNotices();
    ExpectNothingOutside(archive);
    EXPECT_EQ(Zip.Complete(), c.Codes.empty());

    ResetOut();
    Extract(Fixture("tree.tar.gz"), {"*.txt"});
    EXPECT_TRUE(Notices.empty()) << AllNotices();
    EXPECT_EQ(FilesBelow(Out), (std::set<std::string>{"docs/deep/note.txt", "readme.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Hostile, LibarchiveHostileTest, ::testing::ValuesIn(HostileCases),
                         [](const ::testing::TestParamInfo<THostileCase>& row) {
                             std::string name;
                             for (const char* p = row.param.Name; *p != '\0'; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

TEST_F(LibarchiveKindsTest, TheBudgetCountsTheBytesAsTheyAreWritten) {
    const std::string archive = Scratch / "big.tar.xz";
    WriteTar(archive,
             {{"one.bin", "", TTarMember::TKind::File, 3u << 20},
              {"two.bin", "", TTarMember::TKind::File, 3u << 20},
              {"small.txt", "small"}},
             TTarFilter::Xz);
    Zip.SetWriteCeiling(4u << 20);
    Extract(archive);
    EXPECT_EQ(FilesBelow(Out), (std::set<std::string>{"one.bin", "small.txt"}));
    EXPECT_EQ(NoticeCodes(), std::set<int>{NcTooLarge}) << AllNotices();
    EXPECT_EQ(Zip.BytesWritten(), (3u << 20) + BlockSizeAt(Out));
}

TEST_F(LibarchiveKindsTest, OnProgressStopsInsideAMemberAndInsideWhatIsPassedBy) {
    const std::string big = Scratch / "big.tar.gz";
    WriteTar(big, {{"first.txt", "first"}, {"big.bin", "", TTarMember::TKind::File, 64u << 20}, {"last.txt", "last"}},
             TTarFilter::Gzip);
    struct TCase {
        const char* Name;
        std::string Archive;
        TStringList Filters;
        std::function<bool(int calls)> Stop;
        std::set<std::string> Written;
    } cases[] = {
        {"inside a member being written", big, {}, [this](int) { return fs::exists(Out + "/big.bin"); }, {"first.txt"}},
        {"inside a solid block passed by",
         Fixture("zeros-small-dictionary.7z"),
         {"*.txt"},
         [](int calls) { return calls > 3; },
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetOut();
        int calls = 0;
        Zip.OnProgress = [&] { return c.Stop(++calls); };
        Extract(c.Archive, c.Filters);
        EXPECT_TRUE(Zip.Aborted());
        EXPECT_FALSE(Zip.Complete());
        EXPECT_EQ(FilesBelow(Out), c.Written);
        EXPECT_TRUE(Notices.empty()) << AllNotices();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Beside other archives

namespace {

// Grants what it is asked for and writes down each ask, as "memory 123", "alone", "back 123" and
// "own growth"; whether the process's growth is the archive's own is answered by `ownGrowth`.
class TRecordingAdmission final : public TArchiveAdmission {
public:
    bool ReadAlone() override { return Ask("alone"); }
    bool TakeMemory(std::uint64_t bytes) override { return Ask("memory " + std::to_string(bytes)); }
    void GiveMemoryBack(std::uint64_t bytes) override { Ask("back " + std::to_string(bytes)); }
    // Not its own: the archive is put back, which stops its extraction as a drop does.
    bool GrowthIsOwn() override {
        Ask("own growth");
        Dropped = !OwnGrowth;
        return OwnGrowth;
    }
    TRoomToWrite RoomAlone() override { return {4096, std::uint64_t{1} << 40}; }
    bool TakeRoom(std::uint64_t) override { return true; }
    void GiveRoomBack(std::uint64_t) override {}

    std::vector<std::string> Asks;
    bool OwnGrowth = true;
    bool Dropped = false;

private:
    bool Ask(std::string ask) {
        Asks.push_back(std::move(ask));
        return true;
    }
};

} // namespace

// An archive that libarchive reads asks for the memory its headers declare, not for a read of its
// own, holds it while it is read and gives it back once read; a second Extract asks again. One
// whose headers cannot tell reads alone, and one that declares too much asks for nothing.
TEST_F(LibarchiveKindsTest, EachArchiveAsksTheAdmissionForWhatItsHeadersDeclare) {
    TRecordingAdmission admission;
    Zip.SetSharing({.Admission = &admission});
    const auto memoryAsked = [&](const std::string& archive) {
        const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
        const TArchiveResult<std::optional<std::uint64_t>> memory =
            LibarchiveReaderMemory(fd, fs::file_size(archive), TUnpackBounds{});
        ::close(fd);
        return std::to_string(memory.Value().value());
    };
    // Naming an archive small enough to be held whole takes its size, before its kind is known.
    const auto named = [](const std::string& archive) { return "memory " + std::to_string(fs::file_size(archive)); };
    // Named, then extracted twice: each extraction takes what the headers declare and gives it back.
    const auto readTwice = [&](const std::string& archive) {
        const std::string declared = memoryAsked(archive);
        return std::vector<std::string>{named(archive), "memory " + declared, "back " + declared, "memory " + declared,
                                        "back " + declared};
    };
    // A tar.gz unpacked whole asks for what its tar's long names take once it is unpacked, apart.
    const std::string longName = Scratch / "long-name.tar.gz";
    WriteTar(longName, {{std::string(200u << 10, 'n'), "the invoice"}}, TTarFilter::Gzip);
    const auto readTwiceUnpacked = [&](const std::string& archive) {
        const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
        const std::optional<TUnpackedImage> image = UnpackWholeGzip(fd, fs::file_size(archive));
        ::close(fd);
        const std::string headers = std::to_string(LibarchiveExtendedHeaderMemory(image->Bytes.get(), image->Size));
        const std::string declared = memoryAsked(archive);
        std::vector<std::string> asks{named(archive)};
        for (int round = 0; round < 2; ++round)
            asks.insert(asks.end(), {"memory " + declared, "memory " + headers, "back " + declared, "back " + headers});
        return asks;
    };
    const std::string rar = Scratch / "archive.rar";
    WriteBytes(rar, std::string("Rar!\x1a\x07\x00", 7) + "no more of a rar");
    struct TCase {
        const char* Name;
        std::string Archive;
        std::vector<std::string> Asks;
        std::set<int> Codes;
        const char* Told; // a piece of the notices, when there are any
    } cases[] = {
        {"a tar.xz", Fixture("tree.tar.xz"), readTwice(Fixture("tree.tar.xz")), {}, ""},
        {"a tar.gz of ordinary names", Fixture("tree.tar.gz"), readTwice(Fixture("tree.tar.gz")), {}, ""},
        {"a tar.gz with a name of 200 KiB", longName, readTwiceUnpacked(longName), {}, ""},
        {"a solid 7z", Fixture("tree-solid.7z"), readTwice(Fixture("tree-solid.7z")), {}, ""},
        {"a rar", rar, {named(rar), "alone"}, {NcDamagedArchive}, ""},
        {"a zstd frame with a window of 256 MiB",
         Fixture("long-window.tar.zst"),
         {named(Fixture("long-window.tar.zst"))},
         {NcUnpackBound},
         "window of 256 MiB"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        admission.Asks.clear();
        Notices.clear();
        // What its headers refuse is told when it is named.
        Zip.SetZipFilename(c.Archive);
        EXPECT_EQ(NoticeCodes(), c.Codes) << AllNotices();
        EXPECT_NE(AllNotices().find(c.Told), std::string::npos) << AllNotices();
        for (int round = 0; round < 2; ++round) {
            ResetOut();
            Zip.Extract({"*.txt"});
        }
        EXPECT_EQ(admission.Asks, c.Asks);
    }
}

// Past the bound on the process's growth, an archive read beside others asks whether the growth is
// its own: when it is not, the reading stops as a stop does, with no notice, for it is searched
// again alone; when it is, it gets the notice it would get alone.
TEST_F(LibarchiveKindsTest, GrowthPastTheBoundBesideOthersIsToldOnlyWhenItIsTheArchivesOwn) {
    const std::string archive = Scratch / "grows.tar.xz";
    // Its one member is held whole to be looked at, which makes the process grow by 96 MiB.
    WriteTar(archive, {{"held.txt", "", TTarMember::TKind::File, 96u << 20}}, TTarFilter::Xz);
    Zip.SetWholeBufferLimit(128u << 20);
    Zip.SetUnpackBounds({.MemoryGrowth = 64u << 20});
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "its own" : "maybe another's");
        TRecordingAdmission admission;
        admission.OwnGrowth = own;
        Zip.SetSharing({.MemberBufferLimit = 128u << 20, .Admission = &admission});
        Zip.OnProgress = [&admission] { return admission.Dropped; };
        ResetOut();
        Zip.SetZipFilename(archive);
        TRecordingConsumer looking([](const TMemberInfo&) { return TMemberDecision{TMemberAction::Look}; },
                                   [](std::string_view) { return false; });
        Zip.Extract(looking);
        ASSERT_FALSE(admission.Asks.empty());
        EXPECT_TRUE(admission.Asks[0].starts_with("memory ")) << admission.Asks[0];
        EXPECT_NE(std::find(admission.Asks.begin(), admission.Asks.end(), "own growth"), admission.Asks.end());
        EXPECT_TRUE(FilesBelow(Out).empty());
        if (own) {
            EXPECT_EQ(NoticeCodes(), std::set<int>{NcUnpackBound}) << AllNotices();
            EXPECT_NE(AllNotices().find("of memory"), std::string::npos) << AllNotices();
        } else {
            EXPECT_TRUE(Notices.empty()) << AllNotices();
            EXPECT_TRUE(Zip.Aborted());
        }
    }
}

// A member whose archive states its size is held whole and looked at before it gets a file: one
// that the look turns down gets none, and a member too large to hold is written as it streams.
TEST_F(LibarchiveKindsTest, AMemberHeldWholeGetsItsFileOnlyWhenTheLookWantsIt) {
    const std::string archive = Scratch / "looked.tar.gz";
    WriteTar(archive,
             {{"wanted.txt", "the invoice"},
              {"hay.txt", "nothing here"},
              {"large.txt", "", TTarMember::TKind::File, 5u << 20}},
             TTarFilter::Gzip);
    Zip.SetWholeBufferLimit(4u << 20);
    Zip.SetZipFilename(archive);
    TRecordingConsumer looking([](const TMemberInfo&) { return TMemberDecision{TMemberAction::Look}; },
                               [](std::string_view bytes) { return bytes.find("invoice") != std::string_view::npos; });
    Zip.Extract(looking);
    EXPECT_TRUE(Notices.empty()) << AllNotices();
    EXPECT_EQ(FilesBelow(Out), (std::set<std::string>{"large.txt", "wanted.txt"}));
    EXPECT_EQ(ReadBytes(Out + "/wanted.txt"), "the invoice");
    EXPECT_EQ(looking.Looked, 2);
    EXPECT_TRUE(Zip.Complete());
}
