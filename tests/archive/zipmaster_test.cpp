/*
 * Builds ZIP archives with several tools, extracts them with TZipMaster into a fresh folder, and
 * compares the files on disk, the notices and the counters with what is expected. Archives come
 * from Python's zipfile, libzip, the zip command, the byte-level RawZip builder or committed
 * fixtures, and some are damaged afterwards. The tests share the ZipMasterTest fixture, which owns
 * the folder, an extractor and the list of notices; tests that need special limits make their own
 * extractor but report into the same list. Two large tables, one of tools and one of hostile
 * archives, are run once for each path variant. Settings must be made before the archive is named
 * and extracted, and ResetOut separates table rows that share one fixture.
 */
#include "zipmaster.h"

#include "filebytes.h"
#include "recordingconsumer.h"
#include "runtool.h"
#include "tempfolder.h"
#include "uniquefd.h"
#include "writebudget.h"
#include "zipbuilder.h"
#include "zipfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ziptest;

namespace {

// Builds an archive with Python's zipfile from (name, method, data) triples; data "@path" is
// read from that file. A method ending in "+zip64" forces zip64 headers for that member.
const char* const PythonZipScript = R"(
import sys, zipfile
methods = {'store': zipfile.ZIP_STORED, 'deflate': zipfile.ZIP_DEFLATED,
           'bzip2': zipfile.ZIP_BZIP2, 'lzma': zipfile.ZIP_LZMA}
args = sys.argv[2:]
with zipfile.ZipFile(sys.argv[1], 'w') as archive:
    for name, method, data in zip(args[0::3], args[1::3], args[2::3]):
        payload = open(data[1:], 'rb').read() if data.startswith('@') else data.encode()
        info = zipfile.ZipInfo(name)
        info.compress_type = methods[method.removesuffix('+zip64')]
        with archive.open(info, 'w', force_zip64=method.endswith('+zip64')) as member:
            member.write(payload)
)";

// One triple for PythonZipScript. The values travel as command-line arguments, so Data cannot hold
// a NUL byte, and a large payload has to go through a file as "@path" because the system limits
// the length of an argument. Literal text must not begin with '@'.
struct TPyMember {
    std::string Name;
    std::string Method;
    std::string Data;
};

// The assertion leaves only this helper, which is why it returns void: after a failed build the
// calling test is marked as failed but runs on.
void PythonZip(const std::string& archive, const std::vector<TPyMember>& members) {
    // The archive becomes sys.argv[1] and the members follow in threes. Two members give six
    // further arguments, which the script slices into names (0, 3), methods (1, 4) and data (2,
    // 5), so the order of the three fields matters.
    std::vector<std::string> args{archive};
    for (const TPyMember& member : members)
        args.insert(args.end(), {member.Name, member.Method, member.Data});
    ASSERT_EQ(RunPython(PythonZipScript, args), 0) << "python could not build " << archive;
}

// Builds with Python, then lets `patch` spoil the bytes.
template <typename Patch>
void SpoiltPythonZip(const std::string& archive, const std::vector<TPyMember>& members, Patch patch) {
    PythonZip(archive, members);
    std::string bytes = ReadBytes(archive);
    // The patch works on the string in place and may change its length, as PatchCut does by
    // halving it. Whoever inserts or removes bytes shifts the offsets stored in the archive as
    // well.
    patch(bytes);
    WriteBytes(archive, bytes);
}

// One of the small, ordinary archives committed beside the tests (see fixtures/make_fixtures.py).
std::string Fixture(const std::string& name) {
    // The macro has to expand to the folder as a string without a closing slash, which is added
    // here.
    return std::string(GLIMBER_ZIP_FIXTURES) + "/" + name;
}

// One call of OnMessage. The list keeps the order and the repeats, so a test can check both which
// codes came and how often.
struct TNotice {
    int Code;
    std::string Message;
};

// The ways an archive can go: read into memory with its members unpacked whole on the inflating
// threads of a batch, or read from its file with its members streamed piece by piece by an Extract
// that makes its own batch. Every table row runs through each.
struct TPathVariant {
    const char* Name;
    // Turned into SetWholeBufferLimit(0); when false, the limit stays at its default.
    bool Streamed;
    // Turned into BeginBatch() before the archive is named.
    bool InBatch;
};
// The order counts: OnProgressStopsTheExtraction picks its variants by index, 0 for the batch and
// 1 for streaming. The names become part of generated test names, so they may hold only letters,
// digits and underscores.
constexpr TPathVariant PathVariants[] = {{"WholeInBatch", false, true}, {"StreamedAlone", true, false}};
// GoogleTest finds this overload through the argument's type and prints the name in failure
// messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const TPathVariant& variant, std::ostream* out) {
    *out << variant.Name;
}

// GoogleTest makes a new object for every test, so a test starts with an empty folder, default
// settings and no notices. Rows of a loop inside one test share the object and have to call
// ResetOut themselves.
class ZipMasterTest : public ::testing::Test {
protected:
    // The extraction folder must exist beforehand: TZipMaster answers a missing one with a notice
    // and does not make it, as MissingExtractionFolderGivesANoticeAndWritesNothing shows.
    void SetUp() override {
        fs::create_directory(Out);
        Zip.SetExtrBaseDir(Out);
        Zip.OnMessage = [this](int code, const std::string& message) { Notices.push_back({code, message}); };
    }

    // Must be called before Extract, so that the limit and the batch are in place when the archive
    // is opened.
    void UseVariant(const TPathVariant& variant) {
        if (variant.Streamed)
            Zip.SetWholeBufferLimit(0);
        if (variant.InBatch)
            Zip.BeginBatch();
    }

    // Through a consumer that writes what fits the filters and records what it is told.
    int Extract(const std::string& archive, const TStringList& filters = {}) {
        // Naming the archive already opens it: a file that is no archive gives its notice here,
        // and the Extract that follows writes nothing.
        Zip.SetZipFilename(archive);
        // A new consumer replaces the last one, so records do not carry over from one extraction
        // to the next. It stays alive after the call, because tests ask it for NameAt and
        // WrittenFiles.
        Recorded.emplace(filters);
        Zip.Extract(*Recorded);
        // Counts members written, not files left on disk: two members of the same name count as 2
        // although one file remains.
        return Zip.SuccessCount();
    }

    // Repeated codes fall together in the set. Where the number of notices matters, tests check
    // Notices.size() instead.
    std::set<int> NoticeCodes() const {
        std::set<int> codes;
        for (const TNotice& notice : Notices)
            codes.insert(notice.Code);
        return codes;
    }

    // The plain files below the extraction folder, without the folders.
    std::set<std::string> FilesOut() const { return FilesBelow(Out); }

    // Makes the folder anew under the same path, so the base folder given to Zip stays valid. The
    // settings of Zip, such as its options, its buffer limit or an open batch, are left as they
    // are.
    void ResetOut() {
        fs::remove_all(Out);
        fs::create_directory(Out);
        Notices.clear();
    }

    // Must stay the first member: members are initialised in the order of declaration, and Out
    // takes its path from Scratch.
    TTempFolder Scratch;
    std::string Out = Scratch / "out";
    TZipMaster Zip;
    // Empty until the helper Extract has run once, so it must not be dereferenced before that.
    // Calling Zip.Extract directly leaves it unchanged.
    std::optional<TRecordingConsumer> Recorded; // of the last Extract
    std::vector<TNotice> Notices;
};

// ---------------------------------------------------------------------------------------------
// Filters

TEST_F(ZipMasterTest, FiltersSelectMembersByNameAndByPath) {
    // Folder entries docs/, docs/deep/ and src/, then each file holding "content of " and its name.
    const std::string archive = Fixture("tree.zip");

    // The folder entries are missing from this set because FilesOut lists plain files only. The
    // upper-case ending of docs/b.TXT is there for the rows that match without regard to case.
    const std::set<std::string> all{"readme.txt", "Makefile",        "data.csv",     "docs/a.txt",
                                    "docs/b.TXT", "docs/deep/c.txt", "src/main.cpp", "src/notes.txt"};
    struct TCase {
        const char* Name;
        TStringList Filters;
        std::set<std::string> Expected;
    } cases[] = {
        {"no filters extract everything", {}, all},
        {"blank lines are ignored", {"", "   "}, all},
        {"extension, in every folder",
         {"*.txt"},
         {"readme.txt", "docs/a.txt", "docs/b.TXT", "docs/deep/c.txt", "src/notes.txt"}},
        {"filter without slash fits the last name", {"notes.txt"}, {"src/notes.txt"}},
        {"star crosses slashes", {"docs/*"}, {"docs/a.txt", "docs/b.TXT", "docs/deep/c.txt"}},
        {"filter with slash must fit the whole path", {"deep/c.txt"}, {}},
        {"question mark is one character", {"docs/?.txt"}, {"docs/a.txt", "docs/b.TXT"}},
        {"letters compared without regard to case", {"README.TXT"}, {"readme.txt"}},
        {"star-dot-star fits a name without a dot", {"M*.*"}, {"Makefile", "src/main.cpp"}},
        {"several filters, blank between", {"*.cpp", "", "readme.*"}, {"src/main.cpp", "readme.txt"}},
        {"nothing fits", {"*.pdf"}, {}},
    };
    for (const TCase& c : cases) {
        // Adds the row's name to any failure below, since the rows share the same checks.
        SCOPED_TRACE(c.Name);
        ResetOut();
        int written = Extract(archive, c.Filters);
        EXPECT_EQ(FilesOut(), c.Expected);
        // The count can be compared with the size of the set because no two members of this
        // archive end in the same file.
        EXPECT_EQ(written, static_cast<int>(c.Expected.size()));
        // Holds for the row where nothing fits too: filters that leave no member are a normal
        // result and not worth a notice.
        EXPECT_TRUE(Notices.empty());
    }
    ResetOut();
    Extract(archive, {"readme.txt"});
    EXPECT_EQ(ReadBytes(Out + "/readme.txt"), "content of readme.txt");
}

TEST_F(ZipMasterTest, ManyFiltersLongPathsAndOddArchiveNames) {
    std::string folder = Scratch.Path();
    // Three folder names of 200 characters each make an archive path of more than 600 characters,
    // while each piece stays below the usual limit of 255 bytes for one name.
    for (char c : {'a', 'b', 'c'})
        folder.append("/").append(200, c);
    fs::create_directories(folder);
    // The semicolon, the space and the lone byte E9, which is not valid UTF-8, check that the
    // archive's own path is used as it stands.
    std::string archive = folder + "/odd;name \xE9.zip";
    std::string deepName;
    // Sixteen pieces of 150 letters, from 'k' to 'z', each with a slash, make 16 * 151 = 2416
    // characters, and deep.txt brings it to 2424. That is long but below Linux's path limit of
    // 4096, so the member has to be written.
    for (int i = 0; i < 16; ++i)
        deepName += std::string(150, static_cast<char>('k' + i)) + "/";
    deepName += "deep.txt";
    WriteWithLibzip(archive, {{deepName, "deep text"}, {"other.bin", "other"}});

    TStringList filters;
    for (int i = 0; i < 5000; ++i)
        filters.push_back("*.nomatch" + std::to_string(i));
    // The one filter that fits comes after 5000 that do not, so a list cut short anywhere would
    // lose the member. Having no slash, it is compared with the last name of the long path.
    filters.push_back("deep.txt");
    EXPECT_EQ(Extract(archive, filters), 1);
    EXPECT_TRUE(Notices.empty());
    EXPECT_EQ(ReadBytes(Out + "/" + deepName), "deep text");
    EXPECT_FALSE(fs::exists(Out + "/other.bin"));
}

// ---------------------------------------------------------------------------------------------
// Archives from several tools, each compression method, zip64

struct TToolCase {
    // Becomes the first half of a generated test name such as ZipDeflate_WholeInBatch, so it must
    // be unique and hold only letters, digits and underscores.
    const char* Name;
    // Builds `archive` from the files big.txt, empty.txt and dir/sub/small.txt in `source`.
    void (*Build)(const std::string& source, const std::string& archive);
};

// The files are handed over as "@path" because big.txt, with 700,000 characters, is too long for
// one argument. The method may carry the "+zip64" ending that the script understands.
void PythonFromSource(const std::string& source, const std::string& archive, const std::string& method) {
    PythonZip(archive, {{"big.txt", method, "@" + source + "/big.txt"},
                        {"empty.txt", method, "@" + source + "/empty.txt"},
                        {"dir/sub/small.txt", method, "@" + source + "/dir/sub/small.txt"}});
}

void LibzipFromSource(const std::string& source, const std::string& archive, std::int32_t method) {
    WriteWithLibzip(archive, {{"big.txt", ReadBytes(source + "/big.txt"), method},
                              {"empty.txt", "", method},
                              {"dir/sub/small.txt", ReadBytes(source + "/dir/sub/small.txt"), method}});
}

// Written byte by byte, packed by the method's own library: no tool at hand writes zstd or xz.
void RawFromSource(const std::string& source, const std::string& archive, std::int32_t method) {
    WriteBytes(archive, RawZip({{"big.txt", ReadBytes(source + "/big.txt"), method},
                                {"empty.txt", "", method},
                                {"dir/sub/small.txt", ReadBytes(source + "/dir/sub/small.txt"), method}}));
}

// Runs zip inside the source folder, so the members get relative names. With -r it also stores
// entries for dir/ and dir/sub/; the test still expects 3 successes, as folder entries are not
// counted.
void ZipCommandFromSource(const std::string& source, const std::string& archive, const std::string& option) {
    std::vector<std::string> argv{"zip", "-q", "-r"};
    // An empty option must be left out altogether, since an empty string in the list would still
    // reach zip as an argument of its own.
    if (!option.empty())
        argv.push_back(option);
    argv.insert(argv.end(), {archive, "big.txt", "empty.txt", "dir"});
    ASSERT_EQ(RunTool(argv, source), 0);
}

// The lambdas capture nothing, so they convert to the plain function pointer in TToolCase, with
// the method or option fixed inside. The 15 rows and two path variants make 30 tests. LZMA has two
// rows because its stream may end with a marker or simply by the size given in the headers.
const TToolCase ToolCases[] = {
    {"ZipDeflate", [](const std::string& s, const std::string& a) { ZipCommandFromSource(s, a, ""); }},
    {"ZipStored", [](const std::string& s, const std::string& a) { ZipCommandFromSource(s, a, "-0"); }},
    {"ZipBzip2", [](const std::string& s, const std::string& a) { ZipCommandFromSource(s, a, "-Zbzip2"); }},
    {"ZipForcedZip64", [](const std::string& s, const std::string& a) { ZipCommandFromSource(s, a, "-fz"); }},
    {"PythonDeflate", [](const std::string& s, const std::string& a) { PythonFromSource(s, a, "deflate"); }},
    {"PythonStored", [](const std::string& s, const std::string& a) { PythonFromSource(s, a, "store"); }},
    {"PythonBzip2", [](const std::string& s, const std::string& a) { PythonFromSource(s, a, "bzip2"); }},
    {"PythonZip64", [](const std::string& s, const std::string& a) { PythonFromSource(s, a, "deflate+zip64"); }},
    {"LibzipDeflate", [](const std::string& s, const std::string& a) { LibzipFromSource(s, a, ZIP_CM_DEFLATE); }},
    {"LibzipStored", [](const std::string& s, const std::string& a) { LibzipFromSource(s, a, ZIP_CM_STORE); }},
    {"LibzipBzip2", [](const std::string& s, const std::string& a) { LibzipFromSource(s, a, ZIP_CM_BZIP2); }},
    {"PythonLzmaWithEndMarker", [](const std::string& s, const std::string& a) { PythonFromSource(s, a, "lzma"); }},
    {"RawLzmaWithoutEndMarker", [](const std::string& s, const std::string& a) { RawFromSource(s, a, 14); }},
    {"RawZstd", [](const std::string& s, const std::string& a) { RawFromSource(s, a, 93); }},
    {"RawXz", [](const std::string& s, const std::string& a) { RawFromSource(s, a, 95); }},
};

void PrintTo(const TToolCase& c, std::ostream* out) {
    *out << c.Name;
}

// The parameter is a pair of tool and path variant. Its order must agree with the generators in
// Combine and with the std::get indexes in the naming lambda below.
class ZipMasterToolTest : public ZipMasterTest,
                          public ::testing::WithParamInterface<std::tuple<TToolCase, TPathVariant>> {};

TEST_P(ZipMasterToolTest, ExtractsEveryMemberByteForByte) {
    const auto& [tool, variant] = GetParam();
    std::string source = Scratch / "source";
    fs::create_directories(source + "/dir/sub");
    // Larger than libzip's and our streaming chunks, so the streamed path takes several rounds.
    const std::string big = SampleText(700'000, 1);
    const std::string small = SampleText(300, 2);
    WriteBytes(source + "/big.txt", big);
    // A member of length zero goes through the same method as the others where the tool allows it,
    // and it has to leave an empty file instead of being skipped.
    WriteBytes(source + "/empty.txt", "");
    WriteBytes(source + "/dir/sub/small.txt", small);
    std::string archive = Scratch / "tool.zip";
    tool.Build(source, archive);
    UseVariant(variant);

    EXPECT_EQ(Extract(archive), 3);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Notices.empty()) << Notices.front().Message;
    EXPECT_EQ(ReadBytes(Out + "/big.txt"), big);
    EXPECT_EQ(ReadBytes(Out + "/empty.txt"), "");
    EXPECT_EQ(ReadBytes(Out + "/dir/sub/small.txt"), small);
}

INSTANTIATE_TEST_SUITE_P(Tools, ZipMasterToolTest,
                         ::testing::Combine(::testing::ValuesIn(ToolCases), ::testing::ValuesIn(PathVariants)),
                         [](const auto& row) {
                             // Test names must be unique within the suite; joining the two row
                             // names achieves that as long as each table has no name twice.
                             return std::string(std::get<0>(row.param).Name) + "_" + std::get<1>(row.param).Name;
                         });

// ---------------------------------------------------------------------------------------------
// Hostile archives: what each leaves on disk (nothing outside the extraction folder) and which
// notices it gives.

struct THostileCase {
    const char* Name;
    // Builds archive.zip in `box` (the folder that also holds the extraction folder "out"), and
    // anything else the case needs there.
    void (*Build)(const std::string& box);
    // Compared exactly, so a missing file and an extra one both fail the row. A symbolic link is
    // listed as "name -> link", as in LinkAlreadyInFolder, which tells it from a plain file of
    // that name.
    std::set<std::string> Written;                    // entries expected below "out"; folders end with '/'
    // A set, because members refused for the same reason share one notice: three bad names in one
    // archive still give a single code.
    std::set<int> Codes;                              // notice codes expected
    // The test adds out/ and archive.zip itself. What a row puts beside them must be listed here,
    // or the comparison of the whole box fails.
    std::set<std::string> Elsewhere = {};             // entries of the box besides archive.zip and out
    // The paths start at the box and not at "out", so a row can also check that a file outside the
    // extraction folder kept its content.
    std::map<std::string, std::string> Contents = {}; // by path in the box
    // With -1 the test counts the entries of Written that are neither folders nor links.
    int MembersWritten = -1;                          // when not the number of files in Written (a file written twice)
    // Needed because Complete() is otherwise expected to be false as soon as a row has a notice
    // code.
    bool ReadDespiteNotice = false;                   // the archive notice is given, yet every member found is written
    // The room the case needs in the scratch folder's file system; with less, a member is refused
    // as the scratch folder being full before the case can show what it is about.
    std::uint64_t NeedsRoom = 0;
};

// The builders and the test body both take the path from here; they have to agree on it.
std::string ArchiveIn(const std::string& box) {
    return box + "/archive.zip";
}

// Must be defined above HostileCases, whose rows copy it into Contents. Objects in one source file
// are initialised in the order of their definitions, so placed below it would still be unset at
// that moment. Being at namespace scope, it can be used in the lambdas without a capture.
const std::string HostileText = SampleText(5000, 7);

// With two members of equal packed size P and names of five characters, the archive has 2 * (35 +
// P) + 2 * 51 + 22 = 2P + 194 bytes. Half is P + 97: the first member ends at P + 35 and the
// second one's data starts at P + 70, so the cut falls 27 bytes into that data, and the directory
// at the end is gone.
void PatchCut(std::string& bytes) {
    bytes.resize(bytes.size() / 2);
}

// The rows are filled in by position: name, builder, Written, Codes, Elsewhere, Contents,
// MembersWritten, ReadDespiteNotice, NeedsRoom. A row may stop early and gets the defaults for the
// rest, but to set a late field it has to spell out those before it, as the "{}, {}, -1" runs do.
const THostileCase HostileCases[] = {
    // Cut inside b.txt: a.txt, whole before the cut, is still written.
    {"Truncated",
     [](const std::string& box) {
         SpoiltPythonZip(ArchiveIn(box), {{"a.txt", "deflate", HostileText}, {"b.txt", "deflate", HostileText}},
                         PatchCut);
     },
     {"a.txt"},
     {NcDamagedArchive},
     {},
     {{"out/a.txt", HostileText}},
     -1,
     true},
    {"NotAZip",
     [](const std::string& box) { WriteBytes(ArchiveIn(box), "just some text, no archive\n"); },
     {},
     {NcNotAnArchive}},
    {"EmptyFile", [](const std::string& box) { WriteBytes(ArchiveIn(box), ""); }, {}, {NcNotAnArchive}},
    {"Missing", [](const std::string&) {}, {}, {NcCannotOpen}},
    {"IsAFolder", [](const std::string& box) { fs::create_directory(ArchiveIn(box)); }, {}, {NcCannotOpen}},
    {"TruncatedWithDataDescriptors",
     [](const std::string& box) {
         std::vector<TRawMember> members{{"a.txt", HostileText, ZIP_CM_DEFLATE},
                                         {"b.txt", "stored", ZIP_CM_STORE},
                                         {"c.txt", HostileText, ZIP_CM_DEFLATE}};
         // The sizes now stand after the data instead of in the local header. With the directory
         // cut off, the end of the stored b.txt cannot be told from its data, as a deflate
         // stream's end can, but only with the help of the descriptor.
         for (TRawMember& member : members)
             member.SizesAt = TSizesAt::SignedDescriptor;
         std::string bytes = RawZip(members);
         // Finds the local header of the last member, c.txt, and keeps 100 bytes from there: 35 of
         // header and name and 65 of packed data. The first two members and their descriptors stay
         // whole, and the directory is lost.
         bytes.resize(bytes.rfind("PK\3\4") + 100);
         WriteBytes(ArchiveIn(box), bytes);
     },
     {"a.txt", "b.txt"},
     {NcDamagedArchive},
     {},
     {{"out/a.txt", HostileText}, {"out/b.txt", "stored"}},
     -1,
     true},
    // Read as a truncated archive: its member is found by its local header.
    {"BadDirectory",
     [](const std::string& box) {
         // Breaks the signature of the directory's first entry. The replacement has the same
         // length, so the offsets in the archive stay right and the signature alone is at fault.
         SpoiltPythonZip(ArchiveIn(box), {{"a.txt", "deflate", HostileText}},
                         [](std::string& bytes) { bytes.replace(bytes.find("PK\1\2"), 4, "XX\1\2"); });
     },
     {"a.txt"},
     {NcDamagedArchive},
     {},
     {{"out/a.txt", HostileText}},
     -1,
     true},
    {"BadDirectoryAfterAPrefix",
     [](const std::string& box) {
         // The same damage, but the inserted 17 bytes also move the local header away from the
         // start of the file. Here the archive is expected to be reported without a.txt being
         // recovered, unlike in the row before.
         SpoiltPythonZip(ArchiveIn(box), {{"a.txt", "deflate", HostileText}}, [](std::string& bytes) {
             bytes.replace(bytes.find("PK\1\2"), 4, "XX\1\2");
             bytes.insert(0, "#!/bin/sh\nexit 0\n");
         });
     },
     {},
     {NcDamagedArchive}},
    {"EmptyArchive", [](const std::string& box) { PythonZip(ArchiveIn(box), {}); }, {}, {}},
    {"DotDotPieces",
     [](const std::string& box) {
         // The second name steps into a folder and then out twice, which ends one level above the
         // extraction folder; the third consists of the step upwards alone. Their refusals share
         // one notice, and ok.txt has to be written all the same.
         PythonZip(ArchiveIn(box), {{"../evil1.txt", "store", "x"},
                                    {"a/../../evil2.txt", "store", "x"},
                                    {"..", "store", "x"},
                                    {"ok.txt", "store", "fine"}});
     },
     {"ok.txt"},
     {NcUnsafeName}},
    {"AbsoluteName",
     [](const std::string& box) {
         // The first name is the full path of a file in the box. If it were obeyed, the file would
         // appear beside the archive and fail the comparison of the tree.
         PythonZip(ArchiveIn(box), {{box + "/evil.txt", "store", "x"}, {"//evil2.txt", "store", "x"}});
     },
     {},
     {NcUnsafeName}},
    {"DrivePrefix",
     [](const std::string& box) {
         // Covers a drive with a path from its root and a drive with a relative path. Both are
         // refused on this system too, where a colon is an ordinary character in a file name.
         PythonZip(ArchiveIn(box), {{"C:\\evil.txt", "store", "x"}, {"c:evil2.txt", "store", "x"}});
     },
     {},
     {NcUnsafeName}},
    {"BackslashDotDot",
     [](const std::string& box) {
         // The backslash counts as a separator, so these names are judged like ../evil.txt,
         // a/../../evil2.txt and /evil3.txt. On Linux zipfile stores them unchanged.
         PythonZip(
             ArchiveIn(box),
             {{"..\\evil.txt", "store", "x"}, {"a\\..\\..\\evil2.txt", "store", "x"}, {"\\evil3.txt", "store", "x"}});
     },
     {},
     {NcUnsafeName}},
    {"BackslashFolders",
     [](const std::string& box) {
         // The counterpart of the row above: a harmless name with backslashes is split into
         // folders and not written as one file with backslashes in its name.
         PythonZip(ArchiveIn(box), {{"dir\\sub\\x.txt", "deflate", HostileText}});
     },
     {"dir/", "dir/sub/", "dir/sub/x.txt"},
     {}},
    {"OnlyDotPieces",
     [](const std::string& box) {
         // A name made of "." pieces has nothing left to name a file with, so it is refused with a
         // notice.
         PythonZip(ArchiveIn(box), {{"./.", "store", "x"}});
     },
     {},
     {NcUnsafeName}},
    {"LinkEntry",
     [](const std::string& box) {
         // With -y, zip stores the links themselves, and the data of such a member is the path the
         // link points to. The expected result is two plain files holding those paths, not links:
         // the tree shows linkdir without a slash or " -> link".
         TTempFolder source;
         fs::create_symlink("/etc/hostname", source / "link.txt");
         fs::create_directory_symlink(box, source / "linkdir");
         ASSERT_EQ(RunTool({"zip", "-q", "-y", ArchiveIn(box), "link.txt", "linkdir"}, source.Path()), 0);
     },
     {"link.txt", "linkdir"},
     {},
     {},
     {{"out/link.txt", "/etc/hostname"}}},
    {"LinkAlreadyInFolder",
     [](const std::string& box) {
         fs::create_directories(box + "/outside");
         // SetUp has made this folder already; create_directories accepts one that exists.
         fs::create_directories(box + "/out");
         fs::create_directory_symlink(box + "/outside", box + "/out/escape");
         PythonZip(ArchiveIn(box), {{"escape/evil.txt", "store", "x"}});
     },
     {"escape -> link"},
     {NcWriteFailed},
     {"outside/"}},
    {"LinkAlreadyInPlaceOfFile",
     [](const std::string& box) {
         // Here the link has the member's own name. The member has to take the place of the link:
         // leaf.txt ends as a plain file, and the target keeps its text.
         fs::create_directories(box + "/outside");
         WriteBytes(box + "/outside/target.txt", "untouched");
         fs::create_directories(box + "/out");
         fs::create_symlink(box + "/outside/target.txt", box + "/out/leaf.txt");
         PythonZip(ArchiveIn(box), {{"leaf.txt", "deflate", "member text"}});
     },
     {"leaf.txt"},
     {},
     {"outside/", "outside/target.txt"},
     {{"out/leaf.txt", "member text"}, {"outside/target.txt", "untouched"}}},
    {"HardLinkAlreadyInPlaceOfFile",
     [](const std::string& box) {
         // A hard link cannot be recognised as a link, since both names are equal names of one
         // file. Emptying leaf.txt and writing into it would change target.txt as well, so the
         // member must become a new file under the old name.
         fs::create_directories(box + "/outside");
         WriteBytes(box + "/outside/target.txt", "untouched");
         fs::create_directories(box + "/out");
         fs::create_hard_link(box + "/outside/target.txt", box + "/out/leaf.txt");
         PythonZip(ArchiveIn(box), {{"leaf.txt", "deflate", "member text"}});
     },
     {"leaf.txt"},
     {},
     {"outside/", "outside/target.txt"},
     {{"out/leaf.txt", "member text"}, {"outside/target.txt", "untouched"}}},
    {"Encrypted",
     [](const std::string& box) {
         TTempFolder source;
         WriteBytes(source / "secret.txt", HostileText);
         WriteBytes(source / "plain.txt", "plain");
         // Two runs on the same archive: the first stores secret.txt with a password, the second
         // adds plain.txt without one. That gives an archive in which one member is refused and
         // the other is still written.
         ASSERT_EQ(RunTool({"zip", "-q", "-P", "pw", ArchiveIn(box), "secret.txt"}, source.Path()), 0);
         ASSERT_EQ(RunTool({"zip", "-q", ArchiveIn(box), "plain.txt"}, source.Path()), 0);
     },
     {"plain.txt"},
     {NcEncrypted}},
    // AES (method 99) keeps the real method and the key's strength in an extra field: without it,
    // no password could decrypt the member.
    {"AesWithoutItsExtraField",
     [](const std::string& box) {
         SpoiltPythonZip(ArchiveIn(box), {{"a.txt", "store", HostileText}, {"b.txt", "store", "plain"}},
                         [](std::string& bytes) { PatchMember(bytes, "a.txt", THeaderField::Method, 99); });
     },
     {"b.txt"},
     {NcEncryptionUnsupported}},
    {"CrcMismatchStored",
     [](const std::string& box) {
         // The data and its sizes stay right, so the wrong checksum is all that can give this
         // member away.
         SpoiltPythonZip(ArchiveIn(box), {{"a.txt", "store", HostileText}},
                         [](std::string& bytes) { PatchMember(bytes, "a.txt", THeaderField::Crc, 0x12345678); });
     },
     {},
     {NcDataError}},
    {"CorruptDeflateData",
     [](const std::string& box) {
         SpoiltPythonZip(ArchiveIn(box), {{"a.txt", "deflate", HostileText}}, [](std::string& bytes) {
             // The local header and name take 30 + 5 = 35 bytes, so position 60 lies inside the
             // packed data and the headers stay readable. Steps of 7 from 60 up to 396 change 49
             // bytes.
             for (std::size_t at = 60; at < 400; at += 7)
                 bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
         });
     },
     {},
     {NcDataError}},
    {"SizeClaimsFourGiB",
     [](const std::string& box) {
         // The claimed size is just below 0xFFFFFFFF, the value that would send a reader to the
         // zip64 fields, so it counts as a real 32-bit size of almost 4 GiB. The member holds 5000
         // bytes. The room asked for at the end of the row is that size plus 64 MiB.
         SpoiltPythonZip(ArchiveIn(box), {{"a.txt", "deflate", HostileText}},
                         [](std::string& bytes) { PatchMember(bytes, "a.txt", THeaderField::Size, 0xFFFFFFF0u); });
     },
     {},
     {NcDataError},
     {},
     {},
     -1,
     false,
     std::uint64_t{0xFFFFFFF0u} + (64u << 20)},
    {"SizeClaimsTooLittle",
     [](const std::string& box) {
         SpoiltPythonZip(ArchiveIn(box), {{"a.txt", "deflate", HostileText}}, [](std::string& bytes) {
             // Declares 2500 bytes for a stream that unpacks to 5000. The output must be neither
             // cut at the declared size nor written in full.
             PatchMember(bytes, "a.txt", THeaderField::Size, static_cast<std::uint32_t>(HostileText.size() / 2));
         });
     },
     {},
     {NcDataError}},
    {"StoredSizeClaimsTooMuch",
     [](const std::string& box) {
         SpoiltPythonZip(ArchiveIn(box), {{"a.txt", "store", HostileText}}, [](std::string& bytes) {
             // Declares 10,000 bytes while the packed size stays 5000. For a stored member the two
             // must be equal, so the data runs out before the claim is met.
             PatchMember(bytes, "a.txt", THeaderField::Size, static_cast<std::uint32_t>(HostileText.size() * 2));
         });
     },
     {},
     {NcDataError}},
    // The packed size is not trusted for memory; the deflate stream ends by itself and checks out.
    {"PackedSizeBeyondTheEnd",
     [](const std::string& box) {
         SpoiltPythonZip(ArchiveIn(box), {{"a.txt", "deflate", HostileText}}, [](std::string& bytes) {
             PatchMember(bytes, "a.txt", THeaderField::PackedSize, 0x7FFFFFF0u);
         });
     },
     {"a.txt"},
     {},
     {},
     {{"out/a.txt", HostileText}}},
    {"PackedSizeBeyondTheEndWithinTheLimit",
     [](const std::string& box) {
         // A smaller lie than in the row above: 1,000,000 bytes is still far past the end of an
         // archive built from 5000 bytes of text.
         SpoiltPythonZip(ArchiveIn(box), {{"a.txt", "deflate", HostileText}},
                         [](std::string& bytes) { PatchMember(bytes, "a.txt", THeaderField::PackedSize, 1'000'000); });
     },
     {"a.txt"},
     {},
     {},
     {{"out/a.txt", HostileText}}},
    {"LzmaDamaged",
     [](const std::string& box) {
         SpoiltPythonZip(ArchiveIn(box), {{"a.txt", "lzma", HostileText}, {"b.txt", "store", "plain"}},
                         [](std::string& bytes) {
                             // In a ZIP, LZMA data begins with a 4-byte header and 5 bytes of
                             // properties, here at 35 to 43. Starting at 60 leaves them whole and
                             // damages the coded stream itself.
                             for (std::size_t at = 60; at < 400; at += 7)
                                 bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
                         });
     },
     {"b.txt"},
     {NcDataError}},
    // An LZMA header that gives its properties no bytes, followed by more data: found by fuzzing.
    {"LzmaHeaderWithoutProperties",
     [](const std::string& box) {
         // The length 8 has to be given because the literal contains NUL bytes: two bytes of
         // version, two for a properties length of zero, then "more".
         std::string bytes = RawZip({{"a.txt", std::string("\x09\x14\x00\x00more", 8)}, {"b.txt", "plain"}});
         // The member is built as stored and relabelled as LZMA (14) afterwards, so these bytes
         // reach the decoder exactly as written instead of being packed by the builder.
         PatchMember(bytes, "a.txt", THeaderField::Method, 14);
         WriteBytes(ArchiveIn(box), bytes);
     },
     {"b.txt"},
     {NcDataError}},
    {"XzAndZstdDamaged",
     [](const std::string& box) {
         std::string bytes = RawZip({{"a.txt", HostileText, 95}, {"b.txt", HostileText, 93}, {"c.txt", "plain"}});
         for (std::size_t at = 80; at < 600; at += 7)
             bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
         // The search starts at 1 to pass over the first member's header at 0. The second header
         // has to be searched for because its place depends on how small the first member was
         // packed.
         std::size_t second = bytes.find("PK\3\4", 1);
         for (std::size_t at = second + 60; at < second + 600; at += 7)
             bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
         WriteBytes(ArchiveIn(box), bytes);
     },
     {"c.txt"},
     {NcDataError}},
    // Plain text labelled Deflate64 is damaged data, not an unknown method.
    {"TextLabelledDeflate64",
     [](const std::string& box) {
         SpoiltPythonZip(ArchiveIn(box), {{"a.txt", "store", HostileText}},
                         [](std::string& bytes) { PatchMember(bytes, "a.txt", THeaderField::Method, 9); });
     },
     {},
     {NcDataError}},
    {"ImplodedNotSupported",
     [](const std::string& box) {
         SpoiltPythonZip(ArchiveIn(box), {{"a.txt", "store", HostileText}},
                         [](std::string& bytes) { PatchMember(bytes, "a.txt", THeaderField::Method, 6); });
     },
     {},
     {NcUnsupportedMethod}},
    {"FileWhereAFolderMustGo",
     [](const std::string& box) {
         // The order decides the outcome: "a" is written as a file first, so the folder that
         // a/b.txt needs cannot be made. The file already there is kept.
         WriteWithLibzip(ArchiveIn(box), {{"a", "file"}, {"a/b.txt", "under a file"}});
     },
     {"a"},
     {NcWriteFailed}},
    {"IsAFifo", [](const std::string& box) { ASSERT_EQ(mkfifo(ArchiveIn(box).c_str(), 0600), 0); }, {}, {NcCannotOpen}},
    // Entries that share bytes: only the first entry to use them is written.
    {"EntriesShareOneLocalHeader",
     [](const std::string& box) {
         // The 0 makes the second and third entries use the first member's local header. The names
         // are equal as well, so the shared bytes are the sole reason to refuse them; c.txt, with
         // data of its own, is written.
         WriteBytes(ArchiveIn(box), RawZip({{"a.txt", HostileText, ZIP_CM_DEFLATE},
                                            {"a.txt", HostileText, ZIP_CM_DEFLATE, {}, 0},
                                            {"a.txt", HostileText, ZIP_CM_DEFLATE, {}, 0},
                                            {"c.txt", "own data"}}));
     },
     {"a.txt", "c.txt"},
     {NcSharedData},
     {},
     {{"out/a.txt", HostileText}, {"out/c.txt", "own data"}}},
    {"EntryPointsAtAnotherMembersHeader",
     [](const std::string& box) {
         WriteBytes(ArchiveIn(box),
                    RawZip({{"a.txt", HostileText, ZIP_CM_DEFLATE}, {"b.txt", HostileText, ZIP_CM_DEFLATE, {}, 0}}));
     },
     {"a.txt"},
     {NcSharedData}},
    {"EntryInsideAnotherMembersData",
     [](const std::string& box) {
         // b.txt's local header and data lie inside a.txt's stored data.
         std::string inner = RawZip({{"b.txt", "inner"}}).substr(0, 30 + 5 + 5);
         // The member cut out above is 30 bytes of header, 5 of name and 5 of data, without the
         // directory that RawZip put after it. The two letters on each side keep it from starting
         // or ending together with a.txt's data.
         std::string outer = "xx" + inner + "yy";
         // The second entry's header is placed 30 + 5 + 2 = 37 bytes into the first member: past
         // its header, its name and the "xx", exactly where the inner local header begins.
         WriteBytes(ArchiveIn(box), RawZip({{"a.txt", outer}, {"b.txt", "inner", ZIP_CM_STORE, {}, 0, 30 + 5 + 2}}));
     },
     {"a.txt"},
     {NcSharedData}},
    {"LocalHeaderNamesAnotherMember",
     [](const std::string& box) {
         // The directory calls the member a.txt while its local header says evil.txt. Two headers
         // that disagree on the name do not describe one member, so it is refused and neither name
         // appears on disk.
         WriteBytes(ArchiveIn(box), RawZip({{"a.txt", HostileText, ZIP_CM_DEFLATE, "evil.txt"}, {"ok.txt", "fine"}}));
     },
     {"ok.txt"},
     {NcSharedData}},
    // Paths past the system's limits or absurdly deep are refused before any folder is made.
    {"DeeperThanTheLimit",
     [](const std::string& box) {
         std::string deep;
         // 65 folders make a path of only 65 * 2 + 5 = 135 characters, so the depth is the reason
         // for the refusal and not the length.
         for (int i = 0; i < 65; ++i)
             deep += "d/";
         WriteWithLibzip(ArchiveIn(box), {{deep + "x.txt", "deep"}, {"ok.txt", "fine"}});
     },
     {"ok.txt"},
     {NcTooDeep}},
    {"PieceLongerThanNameMax",
     [](const std::string& box) {
         // Linux allows 255 bytes for one name. 256 is tried as a folder and as a file name, and
         // 255 has to be written. The folder "dir" must not be left behind by the refused member.
         WriteWithLibzip(ArchiveIn(box), {{std::string(256, 'n') + "/x.txt", "long"},
                                          {"dir/" + std::string(256, 'n'), "long"},
                                          {std::string(255, 'n'), "just fits"}});
     },
     {std::string(255, 'n')},
     {NcNameTooLong}},
    {"PathLongerThanPathMax",
     [](const std::string& box) {
         std::string longPath;
         // Each piece has 250 characters and the depth is 20, both acceptable, but 20 * 251 + 5 =
         // 5025 characters pass the limit of 4096 for a path.
         for (int i = 0; i < 20; ++i)
             longPath += std::string(250, static_cast<char>('a' + i)) + "/";
         WriteWithLibzip(ArchiveIn(box), {{longPath + "x.txt", "long"}, {"ok.txt", "fine"}});
     },
     {"ok.txt"},
     {NcNameTooLong}},
    {"SameNameTwiceLastWins",
     [](const std::string& box) {
         // Both members are written, the second over the first, so one file remains while the
         // success count is 2. That is why the row sets MembersWritten.
         PythonZip(ArchiveIn(box), {{"twice.txt", "deflate", HostileText}, {"twice.txt", "store", "second"}});
     },
     {"twice.txt"},
     {},
     {},
     {{"out/twice.txt", "second"}},
     2},
};

void PrintTo(const THostileCase& c, std::ostream* out) {
    *out << c.Name;
}

class ZipMasterHostileTest : public ZipMasterTest,
                             public ::testing::WithParamInterface<std::tuple<THostileCase, TPathVariant>> {};

TEST_P(ZipMasterHostileTest, WritesOnlyBelowTheFolderAndGivesTheNotices) {
    const auto& [c, variant] = GetParam();
    // Has to come before anything is built: with too little room the member would be refused for
    // another reason than the one this row is about, so the row is skipped instead of failing.
    if (c.NeedsRoom > 0) {
        const TUniqueFd folder(open(Scratch.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (RoomToWrite(folder.Get()).Room < c.NeedsRoom)
            GTEST_SKIP() << "the scratch folder's file system has too little room for this case";
    }
    // SetUp has already made "out", so a builder can plant links or files in it before the
    // extraction starts.
    c.Build(Scratch.Path());
    UseVariant(variant);
    std::string archive = ArchiveIn(Scratch.Path());
    // Asked before the extraction, so that the expected tree is based on what the builder left;
    // the row Missing leaves no archive.
    bool archiveExisted = fs::exists(fs::symlink_status(archive));

    int written = Extract(archive);

    // The expected tree covers the whole box and not just "out", so a file written anywhere else
    // in the box shows up as an extra entry.
    std::set<std::string> expected = c.Elsewhere;
    expected.insert("out/");
    if (archiveExisted)
        expected.insert(fs::is_directory(archive) ? "archive.zip/" : "archive.zip");
    for (const std::string& entry : c.Written)
        expected.insert("out/" + entry);
    EXPECT_EQ(TreeBelow(Scratch.Path()), expected);
    EXPECT_EQ(NoticeCodes(), c.Codes);
    for (const TNotice& notice : Notices) {
        EXPECT_FALSE(notice.Message.empty());
        // The receiver of a notice adds its own line ending.
        EXPECT_FALSE(notice.Message.ends_with("\n"));
    }
    for (const auto& [name, content] : c.Contents)
        EXPECT_EQ(ReadBytes(Scratch / name), content) << name;
    // Folders and links are not members written. BackslashFolders lists dir/, dir/sub/ and
    // dir/sub/x.txt and so expects 1.
    int files = 0;
    for (const std::string& entry : c.Written)
        files += entry.ends_with("/") || entry.ends_with(" -> link") ? 0 : 1;
    EXPECT_EQ(written, c.MembersWritten >= 0 ? c.MembersWritten : files);
    // The search run clears the folder by these names alone when every member was written.
    EXPECT_EQ(Zip.Complete(), c.Codes.empty() || c.ReadDespiteNotice);
    if (Zip.Complete()) {
        const std::vector<std::string> listed = Recorded->WrittenFiles();
        // The consumer may list a file more than once when two members share its name, so the list
        // is turned into a set before it is compared with the folder.
        EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), FilesOut());
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, ZipMasterHostileTest,
                         ::testing::Combine(::testing::ValuesIn(HostileCases), ::testing::ValuesIn(PathVariants)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).Name) + "_" + std::get<1>(row.param).Name;
                         });

// ---------------------------------------------------------------------------------------------
// Notices, names, modes, options, batches

TEST_F(ZipMasterTest, NoticesAreGatheredPerKindNamingTheFirstMembersAndTheCount) {
    TTempFolder source;
    std::vector<std::string> names;
    // Seven members are two more than a notice names, so both the full count and the shortened
    // list can be checked.
    for (int i = 1; i <= 7; ++i) {
        names.push_back("secret" + std::to_string(i) + ".txt");
        WriteBytes(source / names.back(), "hidden " + std::to_string(i));
    }
    std::string archive = Scratch / "many.zip";
    std::vector<std::string> argv{"zip", "-q", "-P", "pw", archive};
    argv.insert(argv.end(), names.begin(), names.end());
    ASSERT_EQ(RunTool(argv, source.Path()), 0);
    std::string other = Scratch / "other.zip";
    PythonZip(other, {{"../up.txt", "store", "x"}, {"fine.txt", "store", "y"}});

    Zip.BeginBatch();
    EXPECT_EQ(Extract(archive), 0);
    // Seven refusals in one archive give one notice, and it arrives by the end of Extract although
    // the batch is still open.
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_EQ(Notices[0].Code, NcEncrypted);
    // Refers into Notices, so it must not be used after the clear() below.
    const std::string& message = Notices[0].Message;
    EXPECT_TRUE(message.starts_with(NoticeText(NcEncrypted))) << message;
    EXPECT_NE(message.find("7 members"), std::string::npos) << message;
    EXPECT_NE(message.find("\"secret1.txt\""), std::string::npos) << message;
    EXPECT_NE(message.find("\"secret5.txt\""), std::string::npos) << message;
    // Looked for without quotes, so that not even a cut form of the sixth name would pass.
    EXPECT_EQ(message.find("secret6.txt"), std::string::npos) << message;
    EXPECT_TRUE(message.ends_with(", ...")) << message;

    Notices.clear();
    EXPECT_EQ(Extract(other), 1);
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_EQ(Notices[0].Code, NcUnsafeName);
    // A single member is counted in the singular, and its name is shown as stored, with the "..".
    EXPECT_NE(Notices[0].Message.find("1 member: \"../up.txt\""), std::string::npos) << Notices[0].Message;
    Zip.EndBatch();
}

TEST_F(ZipMasterTest, CodesAreOursAndEveryCodeHasItsText) {
    // Every enumerator from the first code to the end marker, whatever the text table holds.
    for (int code = NcFirst; code < NcEnd; ++code) {
        SCOPED_TRACE(code);
        EXPECT_NE(code, 0);
        EXPECT_NE(code, 100);
        // Counting finds a code without a text as well as a code with two, where a plain lookup
        // would miss the second kind.
        const auto texts = std::count_if(std::begin(NoticeTexts), std::end(NoticeTexts),
                                         [code](const TNoticeText& notice) { return notice.Code == code; });
        EXPECT_EQ(texts, 1) << "each code has exactly one text";
    }
    // The opposite direction: a text whose code lies outside the range would go unnoticed in the
    // first loop. Together the two loops tie codes and texts one to one. NcEnd itself is not a
    // code.
    for (const TNoticeText& notice : NoticeTexts) {
        SCOPED_TRACE(notice.Text);
        EXPECT_TRUE(notice.Code >= NcFirst && notice.Code < NcEnd) << "a text for no code";
        EXPECT_FALSE(notice.Text.empty());
        EXPECT_EQ(NoticeText(notice.Code), notice.Text);
    }
}

TEST_F(ZipMasterTest, NamesAreEscapedSoNothingIsHiddenAndNothingCollides) {
    // .env, %2Eenv ("looks escaped"), .github/ci.yml, 100%.txt, a;b.txt, dir/.hidden/x.txt, ...,
    // caf\xE9.txt (a Latin-1 byte) and na\xC3\xAFve.txt (UTF-8), the names stored as raw bytes.
    const std::string archive = Fixture("names.zip");
    EXPECT_EQ(Extract(archive), 9);
    EXPECT_TRUE(Notices.empty());
    // A leading dot in a piece becomes %2E and a percent sign becomes %25. So .env turns into
    // %2Eenv, while a member stored as %2Eenv turns into %252Eenv; without the second rule both
    // would end in the same file. Only the first dot of "..." is replaced, and the bytes of the
    // other names stay as they are.
    EXPECT_EQ(
        TreeBelow(Out),
        (std::set<std::string>{"%2Eenv", "%252Eenv", "%2Egithub/", "%2Egithub/ci.yml", "100%25.txt", "a;b.txt", "dir/",
                               "dir/%2Ehidden/", "dir/%2Ehidden/x.txt", "%2E..", "caf\xE9.txt", "na\xC3\xAFve.txt"}));
    EXPECT_EQ(ReadBytes(Out + "/%2Eenv"), "env");
    EXPECT_EQ(ReadBytes(Out + "/%252Eenv"), "looks escaped");

    // A file name ends at NUL: names that differ only after one stay apart.
    ResetOut();
    const std::string nul = Scratch / "nul.zip";
    // The explicit length 7 keeps the NUL and what follows it. Without it both literals would end
    // at the NUL and be equal to the third name, "a".
    WriteBytes(nul,
               RawZip({{std::string("a\0x.txt", 7), "first"}, {std::string("a\0y.txt", 7), "second"}, {"a", "plain"}}));
    EXPECT_EQ(Extract(nul), 3);
    EXPECT_EQ(FilesOut(), (std::set<std::string>{"a", "a%00x.txt", "a%00y.txt"}));
    EXPECT_EQ(ReadBytes(Out + "/a%00y.txt"), "second");
    EXPECT_EQ(ReadBytes(Out + "/a"), "plain");

    // The filters are compared with the stored name and not with the escaped one on disk, so a
    // user can type .env or 100%.txt as the archive shows them.
    struct TCase {
        const char* Name;
        TStringList Filters;
        std::set<std::string> Expected;
    } cases[] = {
        {"filters see the stored dot", {".env"}, {"%2Eenv"}},
        {"filters see the stored percent", {"100%.txt"}, {"100%25.txt"}},
        {"question mark fits one raw byte", {"caf?.txt"}, {"caf\xE9.txt"}},
        {"semicolon is part of the name", {"a;b.txt"}, {"a;b.txt"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetOut();
        Extract(archive, c.Filters);
        EXPECT_EQ(FilesOut(), c.Expected);
    }
}

// A Unicode Path field gives the name that is written, filtered and shown, as long as it was
// written for the name stored beside it.
TEST_F(ZipMasterTest, AUnicodePathNameIsWrittenWhenItFitsTheStoredName) {
    const std::string stored = "caf\x82.txt"; // code page 437
    const std::string utf8 = "caf\xC3\xA9.txt";
    const std::string archive = Scratch / "unicode.zip";
    struct TCase {
        const char* Name;
        // Such a field carries a CRC-32 of the stored name it was made for. In the last row it was
        // made for "cafe.txt", the checksum does not fit the name beside it, and the stored bytes
        // are used as the name instead.
        std::string Field;
        TStringList Filters;
        std::string Expected;
    } cases[] = {
        {"written for the stored name", UnicodePathField(stored, utf8), {}, utf8},
        {"filters see that name", UnicodePathField(stored, utf8), {"*\xC3\xA9.txt"}, utf8},
        {"written for a name since changed", UnicodePathField("cafe.txt", utf8), {}, stored},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetOut();
        WriteBytes(archive, RawZip({{stored, "text", ZIP_CM_STORE, {}, -1, 0, 0, c.Field, c.Field}}));
        EXPECT_EQ(Extract(archive, c.Filters), 1);
        EXPECT_TRUE(Notices.empty());
        EXPECT_EQ(FilesOut(), std::set<std::string>{c.Expected});
        EXPECT_EQ(ReadBytes(Out + "/" + c.Expected), "text");
        EXPECT_EQ(Recorded->NameAt(c.Expected), c.Expected);
    }
}

TEST_F(ZipMasterTest, ExistingFilesAreOverwrittenAndModesAreTheOwnersOnly) {
    // tools/, tools/bin/, tools/bin/run.sh and readme.txt ("new"), all stored with mode 0777.
    const std::string archive = Fixture("modes.zip");
    // The old text is longer than the new one, so its tail would remain if the file were
    // overwritten without being emptied or replaced.
    WriteBytes(Out + "/readme.txt", "an older and much longer text that must not survive");
    // The group's read permission is set so that a mode taken over from the old file would show in
    // the check for 0600.
    fs::permissions(Out + "/readme.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    EXPECT_EQ(Extract(archive), 2);
    EXPECT_EQ(ReadBytes(Out + "/readme.txt"), "new");
    struct stat info {};
    for (const char* file : {"readme.txt", "tools/bin/run.sh"}) {
        SCOPED_TRACE(file);
        // lstat does not follow links, so a link left in place of the file would fail the next
        // check. The mask 07777 takes in the set-user, set-group and sticky bits too.
        ASSERT_EQ(lstat((Out + "/" + file).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
    for (const char* folder : {"tools", "tools/bin"}) {
        SCOPED_TRACE(folder);
        ASSERT_EQ(lstat((Out + "/" + folder).c_str(), &info), 0);
        // Folders keep the owner's execute bit, without which nothing could be opened below them.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
}

TEST_F(ZipMasterTest, WithoutDirNamesEveryFileGoesInTheFolderItself) {
    EXPECT_EQ(Zip.ExtrOptions(), TExtrOptions{ExtrDirNames});
    const std::string archive = Fixture("flat.zip"); // a/one.txt, b/c/two.txt, d/, three.txt
    // Clears the option that keeps folders. The folder entry d/ then leaves nothing behind either,
    // as the tree shows, and is not counted as a success.
    Zip.SetExtrOptions(0);
    EXPECT_EQ(Extract(archive), 3);
    EXPECT_EQ(TreeBelow(Out), (std::set<std::string>{"one.txt", "two.txt", "three.txt"}));
}

TEST_F(ZipMasterTest, FolderEntriesOnlyMakeFolders) {
    const std::string archive = Fixture("folders.zip"); // empty/, a/b/, a/b/c.txt
    EXPECT_EQ(Extract(archive), 1);
    // empty/ has to be made although no file lies in it, yet the success count above covers just
    // the one file.
    EXPECT_EQ(TreeBelow(Out), (std::set<std::string>{"empty/", "a/", "a/b/", "a/b/c.txt"}));
}

TEST_F(ZipMasterTest, MissingExtractionFolderGivesANoticeAndWritesNothing) {
    Zip.SetExtrBaseDir(Scratch / "no-such-folder");
    EXPECT_EQ(Extract(Fixture("one.zip")), 0);
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_EQ(Notices[0].Code, NcFolderUnusable);
    EXPECT_NE(Notices[0].Message.find("no-such-folder"), std::string::npos) << Notices[0].Message;
    EXPECT_FALSE(fs::exists(Scratch / "no-such-folder"));
}

// A write the system refuses part way (here the file size limit, as a full disk would) leaves no
// partial file, and the other members are still written.
TEST_F(ZipMasterTest, RefusedWriteLeavesNoPartialFile) {
    const std::string big = SampleText(400'000, 3);
    std::string archive = Scratch / "big.zip";
    // Built before the file size limit is lowered, because the limit would apply to the archive's
    // own file too.
    WriteWithLibzip(archive, {{"big.txt", big}, {"small.txt", "small"}});
    for (const TPathVariant& variant : PathVariants) {
        SCOPED_TRACE(variant.Name);
        ResetOut();
        // Each variant gets its own extractor, so the buffer limit of one does not reach the next.
        // Its notices still go to the fixture's list.
        TZipMaster zip;
        zip.SetExtrBaseDir(Out);
        zip.OnMessage = [this](int code, const std::string& message) { Notices.push_back({code, message}); };
        if (variant.Streamed)
            zip.SetWholeBufferLimit(0);
        zip.SetZipFilename(archive);

        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        // Only the soft limit is lowered; the hard one stays, so the process may raise the limit
        // again afterwards without special rights. big.txt needs 400,000 bytes and small.txt five,
        // so the limit stops only the first.
        limited.rlim_cur = 100'000;
        // By default this signal ends the process when a write passes the limit. Ignored, the
        // write fails with an error that the extractor can handle. It must be ignored before the
        // limit is set and restored after the limit is lifted.
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limited);
        zip.Extract({});
        // Limit and signal handler belong to the whole process, so both are put back before the
        // checks: a failing assertion that left the test early would otherwise pass them on to the
        // next one.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        EXPECT_EQ(zip.SuccessCount(), 1);
        EXPECT_EQ(TreeBelow(Out), std::set<std::string>{"small.txt"});
        ASSERT_EQ(Notices.size(), 1u);
        EXPECT_EQ(Notices[0].Code, NcWriteFailed);
        EXPECT_NE(Notices[0].Message.find("\"big.txt\""), std::string::npos) << Notices[0].Message;
    }
}

// ---------------------------------------------------------------------------------------------
// Bounds: the write budget, stopping, deep paths

TEST_F(ZipMasterTest, MembersThatWouldPassTheWriteBudgetAreNotWritten) {
    constexpr std::uint64_t Ceiling = 100'000;
    const std::string big = SampleText(5'000'000, 4);
    struct TCase {
        const char* Name;
        std::vector<TPyMember> Members;
        std::uint32_t LieAboutBigSize; // when not 0, the size that big.txt declares instead of its own
        std::set<std::string> Expected;
        std::set<int> Codes;
    } cases[] = {
        {"within the budget",
         {{"a.txt", "deflate", std::string(60'000, 'a')}, {"b.txt", "store", "b"}},
         0,
         {"a.txt", "b.txt"},
         {}},
        {"declared size over the budget",
         {{"big.txt", "deflate", std::string("@").append(Scratch / "big.txt")}, {"small.txt", "store", "small"}},
         0,
         {"small.txt"},
         {NcTooLarge}},
        {"members together pass the budget",
         {{"1.txt", "deflate", std::string(40'000, '1')},
          {"2.txt", "store", std::string(40'000, '2')},
          {"3.txt", "deflate", std::string(40'000, '3')},
          {"4.txt", "store", "4"}},
         0,
         {"1.txt", "2.txt", "4.txt"},
         {NcTooLarge}},
        {"declared size lies small while the data runs over",
         {{"big.txt", "deflate", std::string("@").append(Scratch / "big.txt")}, {"small.txt", "store", "small"}},
         50'000,
         {"small.txt"},
         {NcDataError}},
    };
    // Lies in the scratch folder beside "out", so it is not counted as extracted, and has to exist
    // before Python reads it through the "@path" members.
    WriteBytes(Scratch / "big.txt", big);
    // In the third row two files of 40,000 bytes bring the total to about 80,000 and the third
    // would pass 100,000, so it is refused; the tiny 4.txt still fits and is written. In the last
    // row the 50,000 declared would fit, but the data runs past its own claim, which makes it a
    // data error and not a matter of the budget.
    for (const TCase& c : cases) {
        for (const TPathVariant& variant : PathVariants) {
            SCOPED_TRACE(std::string(c.Name) + " " + variant.Name);
            ResetOut();
            std::string archive = Scratch / "budget.zip";
            if (c.LieAboutBigSize != 0)
                SpoiltPythonZip(archive, c.Members, [&](std::string& bytes) {
                    PatchMember(bytes, "big.txt", THeaderField::Size, c.LieAboutBigSize);
                });
            else
                PythonZip(archive, c.Members);
            TZipMaster zip;
            zip.SetExtrBaseDir(Out);
            zip.SetWriteCeiling(Ceiling);
            zip.OnMessage = [this](int code, const std::string& message) { Notices.push_back({code, message}); };
            if (variant.Streamed)
                zip.SetWholeBufferLimit(0);
            zip.SetZipFilename(archive);
            zip.Extract({});
            EXPECT_EQ(FilesOut(), c.Expected);
            EXPECT_EQ(NoticeCodes(), c.Codes);
            // Measures the disk itself instead of asking the extractor, so the ceiling is checked
            // independently of its own bookkeeping.
            std::uintmax_t written = 0;
            for (const std::string& file : FilesOut())
                written += fs::file_size(Out + "/" + file);
            EXPECT_LE(written, Ceiling);
        }
    }
}

// Archives written at once into one file system each get a share of the room it has free, and
// never more than the ceiling. Other writers change that room meanwhile, so what one budget lets
// reserve is checked against the room before and after it was made.
// Beside other archives written at once, a budget takes its room from the admission: its limit is
// the room the archive would have alone, and every reservation is also taken from the room they
// share, which may turn it down while the limit still allows it.
TEST_F(ZipMasterTest, AWriteBudgetBesideOthersTakesItsRoomFromTheAdmission) {
    class TSharedRoom final : public TArchiveAdmission {
    public:
        bool ReadAlone() override { return true; }
        bool TakeMemory(std::uint64_t) override { return true; }
        void GiveMemoryBack(std::uint64_t) override {}
        bool GrowthIsOwn() override { return true; }
        TRoomToWrite RoomAlone() override { return {4096, Alone}; }
        bool TakeRoom(std::uint64_t bytes) override {
            // Compares with what is left instead of adding to Taken, so a huge request cannot
            // overflow the sum. The subtraction cannot go below zero, because Taken grows only by
            // amounts that passed this test.
            if (bytes > Shared - Taken)
                return false;
            Taken += bytes;
            return true;
        }
        void GiveRoomBack(std::uint64_t bytes) override { Taken -= bytes; }
        std::uint64_t Alone = 0, Shared = 0, Taken = 0;
    };
    // A refused request is 3 * 4096 = 12,288 bytes against a limit of 8192, and the other two
    // limits are at 1 MiB, so exactly one of them can be the reason. A refusal must leave nothing
    // taken.
    struct TCase {
        const char* Name;
        std::uint64_t Ceiling, Alone, Shared, Ask;
        bool Granted;
        std::uint64_t TakenAfter;
    } cases[] = {
        {"within everything", 1u << 20, 1u << 20, 1u << 20, 4096, true, 4096},
        {"the ceiling holds below the room", 8192, 1u << 20, 1u << 20, 3 * 4096, false, 0},
        {"the room alone holds below the ceiling", 1u << 20, 8192, 1u << 20, 3 * 4096, false, 0},
        {"the shared room turns it down", 1u << 20, 1u << 20, 8192, 3 * 4096, false, 0},
    };
    const int folder = open(Out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSharedRoom room;
        room.Alone = c.Alone;
        room.Shared = c.Shared;
        // The budget is given the address of room, which is declared before it and therefore
        // outlives it.
        TWriteBudget budget(folder, c.Ceiling, &room);
        EXPECT_EQ(budget.OnDisk(1), 4096u) << "the admission's block size";
        {
            // The inner braces end the life of this reservation before the next check. It was not
            // kept, so its bytes have to be back by then.
            TArchiveResult<TWriteBudget::TReservation> held = budget.Reserve(c.Ask);
            EXPECT_EQ(held.Ok(), c.Granted);
            EXPECT_EQ(room.Taken, c.TakenAfter);
            // The budget's own count and the shared one must move together.
            EXPECT_EQ(budget.Drawn(), c.TakenAfter);
        }
        EXPECT_EQ(room.Taken, 0u) << "a reservation not kept goes back to the shared room too";
        if (c.Granted) {
            TArchiveResult<TWriteBudget::TReservation> kept = budget.Reserve(c.Ask);
            ASSERT_TRUE(kept.Ok());
            kept.Value().Keep();
            EXPECT_EQ(room.Taken, c.Ask) << "a kept one stays taken";
        }
    }
    close(folder);
}

// Every file costs its bytes in whole blocks, at least one, and every folder made a block, so an
// archive of countless empty entries meets the ceiling instead of using up the inodes; BytesWritten
// tells what was drawn.
TEST_F(ZipMasterTest, EveryFileAndFolderMadeCostsAtLeastABlockOfTheBudget) {
    // The rows are written in blocks of the file system actually used, so the expected numbers do
    // not depend on its block size.
    const std::uint64_t block = BlockSizeAt(Out);
    std::vector<TPyMember> emptyFiles, oneFolderEach;
    // Twelve members of each kind are more than a ceiling of five blocks can take, so the limit is
    // reached in both rows.
    for (int i = 0; i < 12; ++i) {
        emptyFiles.push_back({"e" + std::to_string(i) + ".txt", "store", ""});
        oneFolderEach.push_back({"d" + std::to_string(i) + "/x.txt", "store", "x"});
    }
    struct TCase {
        const char* Name;
        std::vector<TPyMember> Members;
        std::uint64_t CeilingBlocks;
        std::set<std::string> Expected;
        std::uint64_t BlocksDrawn;
    } cases[] = {
        {"empty files", emptyFiles, 5, {"e0.txt", "e1.txt", "e2.txt", "e3.txt", "e4.txt"}, 5},
        // d2/x.txt takes the fifth block, and then there is none for its folder.
        {"a folder for each file", oneFolderEach, 5, {"d0/x.txt", "d1/x.txt"}, 4},
        {"bytes in whole blocks",
         {{"a.txt", "deflate", std::string(block + 1, 'a')}, {"b.txt", "store", "b"}},
         2,
         {"a.txt"},
         2},
    };
    for (const TCase& c : cases) {
        for (const TPathVariant& variant : PathVariants) {
            SCOPED_TRACE(std::string(c.Name) + " " + variant.Name);
            ResetOut();
            const std::string archive = Scratch / "entries.zip";
            PythonZip(archive, c.Members);
            TZipMaster zip;
            zip.SetExtrBaseDir(Out);
            zip.SetWriteCeiling(c.CeilingBlocks * block);
            zip.OnMessage = [this](int code, const std::string& message) { Notices.push_back({code, message}); };
            if (variant.Streamed)
                zip.SetWholeBufferLimit(0);
            zip.SetZipFilename(archive);
            zip.Extract({});
            EXPECT_EQ(FilesOut(), c.Expected);
            EXPECT_EQ(NoticeCodes(), std::set<int>{NcTooLarge});
            // The first row draws five blocks for five empty files. In the second, a file and its
            // folder cost two, so two pairs draw four, and the fifth block taken for the next file
            // is given back. In the last, block + 1 bytes cost two blocks and leave none for
            // b.txt.
            EXPECT_EQ(zip.BytesWritten(), c.BlocksDrawn * block);
        }
    }
}

// OnProgress stops an extraction in the middle of a large member (its file is removed) or before
// the first member; either way nothing more is written, no notice is given, and the next
// extraction is whole again.
TEST_F(ZipMasterTest, OnProgressStopsTheExtraction) {
    std::string archive = Scratch / "long.zip";
    // 64 MiB of one letter packs very small, so the archive is quick to build, but writing the
    // member takes long enough for OnProgress to be called in the middle.
    WriteWithLibzip(archive, {{"first.txt", "first"}, {"big.bin", std::string(64u << 20, 'z')}, {"last.txt", "last"}});
    struct TCase {
        const char* Name;
        TPathVariant Variant;
        // Receives the extraction folder. The first row stops once big.bin exists, which is after
        // its writing has begun, so its absence afterwards shows that the partial file was
        // removed. The second row stops at the first call.
        std::function<bool(const std::string& out)> Stop;
        std::set<std::string> Expected;
    } cases[] = {
        {"inside a streamed member",
         PathVariants[1],
         [](const std::string& out) { return fs::exists(out + "/big.bin"); },
         {"first.txt"}},
        {"before the first member", PathVariants[0], [](const std::string&) { return true; }, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetOut();
        TZipMaster zip;
        zip.SetExtrBaseDir(Out);
        zip.OnMessage = [this](int code, const std::string& message) { Notices.push_back({code, message}); };
        if (c.Variant.Streamed)
            zip.SetWholeBufferLimit(0);
        if (c.Variant.InBatch)
            zip.BeginBatch();
        int calls = 0;
        zip.OnProgress = [&] {
            ++calls;
            return c.Stop(Out);
        };
        zip.SetZipFilename(archive);
        zip.Extract({});
        EXPECT_TRUE(zip.Aborted());
        // A member finished before the stop is kept and counted; the one that was under way is
        // not.
        EXPECT_EQ(FilesOut(), c.Expected);
        EXPECT_EQ(zip.SuccessCount(), static_cast<int>(c.Expected.size()));
        EXPECT_TRUE(Notices.empty());
        EXPECT_GE(calls, 1);

        // Returning false means to go on. The same extractor is used again to show that the stop
        // does not stick to it.
        zip.OnProgress = [] { return false; };
        zip.SetZipFilename(archive);
        zip.Extract({});
        EXPECT_FALSE(zip.Aborted());
        EXPECT_EQ(FilesOut(), (std::set<std::string>{"first.txt", "big.bin", "last.txt"}));
        // Also reached by the first row, which opened no batch.
        zip.EndBatch();
    }
}

// Members packed with PPMd, as 7-Zip writes them, are unpacked through libarchive's ZIP reader with
// the size and CRC checked as for any member; a model past the decoders' memory bound and damaged
// bytes are told, and the members around them are written.
TEST_F(ZipMasterTest, PpmdMembersAreReadWithinTheDecodersMemoryBound) {
    // Kept unchanged; each row spoils its own copy, so the damage of one row does not reach the
    // next.
    const std::string written = ReadBytes(Fixture("formats/ppmd.zip")); // notes/long.txt packed, short.txt stored
    // The model's parameters are the first packed bytes, after the local header, its name and extra.
    const auto le16 = [&written](std::size_t at) {
        // The casts to unsigned char matter: where char is signed, a byte above 0x7F would
        // otherwise turn negative and spoil the other half of the number.
        return static_cast<std::size_t>(static_cast<unsigned char>(written[at]) |
                                        static_cast<unsigned char>(written[at + 1]) << 8);
    };
    // A local header has 30 fixed bytes, with the length of the name at 26 and of the extra field
    // at 28. For notes/long.txt, 14 characters, and no extra field the data would begin at 44.
    const std::size_t data = 30 + le16(26) + le16(28);
    ASSERT_EQ(le16(8), 98u) << "the first member is packed with PPMd";
    struct TCase {
        const char* Name;
        std::function<void(std::string&)> Spoil;
        std::set<std::string> Files;
        std::set<int> Codes;
    } cases[] = {
        {"as 7-Zip wrote it", [](std::string&) {}, {"notes/long.txt", "short.txt"}, {}},
        {"a model of 256 MiB",
         [data](std::string& bytes) {
             // The two parameter bytes form a little-endian number: 4 bits for the order, 8 for
             // the memory in MiB less one, 4 for the restore method. Setting the upper half of the
             // first byte and the lower half of the second makes the memory bits 255, that is 256
             // MiB, and leaves the rest as it was.
             bytes[data] = static_cast<char>(bytes[data] | 0xF0);
             bytes[data + 1] = static_cast<char>(bytes[data + 1] | 0x0F);
         },
         {"short.txt"},
         {NcTooLarge}},
        {"damaged bytes",
         [data](std::string& bytes) {
             // Starts 40 bytes into the data, so the parameters stay valid and the error is in the
             // packed stream, not in the memory asked for.
             for (std::size_t at = data + 40; at < data + 200; at += 3)
                 bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
         },
         {"short.txt"},
         {NcDataError}},
    };
    for (const bool fromFile : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (fromFile ? ", read from the file" : ""));
            ResetOut();
            std::string bytes = written;
            c.Spoil(bytes);
            const std::string archive = Scratch / "ppmd.zip";
            WriteBytes(archive, bytes);
            // Set anew for each row, in both directions, because the fixture's extractor keeps its
            // limit from one extraction to the next.
            Zip.SetWholeBufferLimit(fromFile ? 0 : TZipMaster::DefaultWholeBufferLimit);
            Extract(archive);
            EXPECT_EQ(FilesOut(), c.Files);
            EXPECT_EQ(NoticeCodes(), c.Codes);
            if (c.Files.contains("notes/long.txt")) {
                // The last lines of the text show that the member was unpacked to its end.
                EXPECT_TRUE(
                    ReadBytes(Out + "/notes/long.txt").ends_with("line 299 of the notes\nthe invoice 42 is here\n"));
            }
        }
    }
}

TEST_F(ZipMasterTest, ADeepMemberIsRefusedAndTheNextArchiveIsWritten) {
    std::string deep;
    // 2100 folders make 4200 characters, which passes the path limit of 4096 as well; the notice
    // has to be the one about depth, not the one about length.
    for (int i = 0; i < 2100; ++i)
        deep += "d/";
    std::string hostile = Scratch / "deep.zip";
    WriteWithLibzip(hostile, {{deep + "x.txt", "deep"}});
    const std::string ordinary = Fixture("subfolder.zip"); // a/b.txt
    Zip.BeginBatch();
    // Runs the pair twice within one batch, so a refusal that left something behind would show in
    // the ordinary archive or in the second round.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ResetOut();
        EXPECT_EQ(Extract(hostile), 0);
        EXPECT_EQ(NoticeCodes(), std::set<int>{NcTooDeep});
        EXPECT_TRUE(TreeBelow(Out).empty());
        EXPECT_EQ(Extract(ordinary), 1);
        EXPECT_EQ(TreeBelow(Out), (std::set<std::string>{"a/", "a/b.txt"}));
    }
    Zip.EndBatch();
}

// The consumer is told of every file written, with the name of the member written to it.
TEST_F(ZipMasterTest, TheConsumerIsToldTheMemberWrittenToEachFile) {
    // .env, dir/.hidden/x.txt, twice.txt, dir\twice.txt, caf\xE9.txt and ../evil.txt, in this order.
    const std::string archive = Fixture("storednames.zip");
    struct TCase {
        const char* Name;
        TExtrOptions Options;
        // An empty name states that no file was written at that path. This covers the refused
        // ../evil.txt, the unescaped .env and the folder "dir". In the flat row both members
        // called twice.txt go to one file, and the later one is reported.
        std::map<std::string, std::string> Expected; // relative path -> stored name; "" when none
    } cases[] = {
        {"in folders",
         ExtrDirNames,
         {{"%2Eenv", ".env"},
          {"dir/%2Ehidden/x.txt", "dir/.hidden/x.txt"},
          {"twice.txt", "twice.txt"},
          {"dir/twice.txt", "dir\\twice.txt"},
          {"caf\xE9.txt", "caf\xE9.txt"},
          {"evil.txt", ""},
          {".env", ""},
          {"dir", ""}}},
        {"flat, the last member of a name wins",
         0,
         {{"x.txt", "dir/.hidden/x.txt"}, {"twice.txt", "dir\\twice.txt"}, {"dir/%2Ehidden/x.txt", ""}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetOut();
        // The options stay with the extractor, so each row sets its own, including the one that
        // uses the default.
        Zip.SetExtrOptions(c.Options);
        Extract(archive);
        for (const auto& [path, stored] : c.Expected)
            EXPECT_EQ(Recorded->NameAt(path), stored) << path;
    }
}

TEST_F(ZipMasterTest, FoldersMadeCountsOnlyTheFoldersThatWereMissing) {
    const std::string archive = Fixture("foldersmade.zip"); // a/b/one.txt, a/two.txt, c/, top.txt
    Extract(archive);
    // Folder a is needed by two files but counted once.
    EXPECT_EQ(Zip.FoldersMade(), 3u) << "a, a/b and the folder entry c";
    EXPECT_EQ(Recorded->WrittenFiles(), (std::vector<std::string>{"a/b/one.txt", "a/two.txt", "top.txt"}));
    EXPECT_TRUE(Zip.Complete());
    // Extracts again without ResetOut, on purpose: the folders now exist, and the count must start
    // again at zero instead of adding up.
    Extract(archive);
    EXPECT_EQ(Zip.FoldersMade(), 0u) << "the folders are there from the first time";
    // An extraction in which no member fits the filters counts as complete and lists no files.
    Extract(archive, {"nothing-fits"});
    EXPECT_TRUE(Zip.Complete() && Recorded->WrittenFiles().empty());
}

TEST_F(ZipMasterTest, AnUnreadableArchiveInABatchWritesNothingAndTheNextOneWorks) {
    const std::string first = Fixture("one.zip");
    const std::string second = Fixture("two.zip");
    std::string broken = Scratch / "broken.zip";
    WriteBytes(broken, "not an archive");

    Zip.BeginBatch();
    EXPECT_EQ(Extract(first), 1);
    EXPECT_TRUE(Notices.empty());
    // Called directly and not through the helper, so that the notice can be seen to come from
    // naming the archive, before any Extract.
    Zip.SetZipFilename(broken);
    EXPECT_EQ(NoticeCodes(), std::set<int>{NcNotAnArchive});
    // The name is kept even though the file could not be read.
    EXPECT_EQ(Zip.ZipFilename(), broken);
    Zip.Extract({"*"});
    EXPECT_EQ(Zip.SuccessCount(), 0);
    EXPECT_EQ(Notices.size(), 1u) << "the notice is given once, when the archive is named";
    EXPECT_EQ(Extract(second), 1);
    Zip.EndBatch();
    // No ResetOut in between, so the file from the first archive has to survive the broken one and
    // stand beside that of the second.
    EXPECT_EQ(FilesOut(), (std::set<std::string>{"one.txt", "two.txt"}));
}

} // namespace
