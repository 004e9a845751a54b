#include "deflate64.h"
#include "zipmaster.h"

#include "filebytes.h"
#include "tempfolder.h"
#include "zipfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace fs = std::filesystem;
using namespace ziptest;

namespace {

// deflate64.zip, made by 7-Zip (see fixtures/make_fixtures.py), and the same generator of its text.
std::string FixtureArchive() {
    return std::string(GLIMBER_ZIP_FIXTURES) + "/deflate64.zip";
}

std::string Words(std::size_t size, std::uint32_t seed) {
    static const char* const vocabulary[] = {"archive", "member",   "window",  "glimber", "search", "folder",
                                             "text",    "zip",      "deflate", "stream",  "block",  "code",
                                             "length",  "distance", "match",   "literal"};
    std::string out;
    std::uint32_t state = seed;
    for (int count = 1; out.size() < size; ++count) {
        state = (state * 1103515245u + 12345u) & 0x7FFFFFFFu;
        out += vocabulary[(state >> 16) & 15];
        out += count % 10 == 0 ? '\n' : ' ';
    }
    out.resize(size);
    return out;
}

const std::map<std::string, std::string>& FixtureMembers() {
    static const std::map<std::string, std::string> members = [] {
        const std::string window = Words(40000, 1);
        std::string plain;
        for (int n = 1; n <= 8; ++n)
            plain += "Line " + std::to_string(n) + ": Glimber finds text in Deflate64 members.\n";
        return std::map<std::string, std::string>{
            {"window.txt", window + window}, {"run.txt", std::string(100000, 'x')}, {"plain.txt", plain}};
    }();
    return members;
}

std::uint32_t Le(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Where each member's packed bytes lie in an archive, from its local headers (7-Zip writes the
// sizes there).
struct TPackedRange {
    std::size_t Offset;
    std::size_t Size;
};
std::map<std::string, TPackedRange> PackedRanges(const std::string& archive) {
    std::map<std::string, TPackedRange> ranges;
    std::size_t at = 0;
    while (at + 30 <= archive.size() && archive.compare(at, 4, "PK\3\4") == 0) {
        const std::size_t packed = Le(archive, at + 18, 4);
        const std::size_t nameLength = Le(archive, at + 26, 2);
        const std::size_t data = at + 30 + nameLength + Le(archive, at + 28, 2);
        ranges[archive.substr(at + 30, nameLength)] = {data, packed};
        at = data + packed;
    }
    return ranges;
}

std::string PackedMember(const std::string& name) {
    const std::string archive = ReadBytes(FixtureArchive());
    const TPackedRange range = PackedRanges(archive).at(name);
    return archive.substr(range.Offset, range.Size);
}

struct TOutcome {
    std::string Data;
    bool Finished = false;
    std::optional<TArchiveProblem> Problem;
};

// Feeds `stream` to a decoder at most `inPiece` bytes at a time, with room for at most `outPiece`
// bytes per call, until it finishes, fails or has had all the input without going on.
TOutcome DecodeInPieces(const std::string& stream, std::size_t inPiece, std::size_t outPiece) {
    auto decoder = std::make_unique<TDeflate64Decoder>();
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data());
    std::vector<unsigned char> room(outPiece);
    TOutcome outcome;
    std::size_t at = 0;
    for (;;) {
        std::span<const unsigned char> in(bytes + at, std::min(inPiece, stream.size() - at));
        std::span<unsigned char> out(room);
        const std::size_t given = in.size();
        TArchiveStatus status = decoder->Decode(in, out);
        at += given - in.size();
        const std::size_t produced = room.size() - out.size();
        outcome.Data.append(reinterpret_cast<const char*>(room.data()), produced);
        if (!status.Ok()) {
            outcome.Problem = status.Problem();
            break;
        }
        if (decoder->Finished())
            break;
        if (produced == 0 && in.size() == given) {
            EXPECT_EQ(given, 0u) << "the decoder neither took input nor gave output";
            break;
        }
    }
    outcome.Finished = decoder->Finished();
    return outcome;
}

struct TPieces {
    const char* Name;
    std::size_t In;
    std::size_t Out;
};
constexpr TPieces PieceSizes[] = {{"ByteInByteOut", 1, 1},
                                  {"ByteInAllOut", 1, 1 << 20},
                                  {"AllInByteOut", 1 << 20, 1},
                                  {"OddPieces", 7, 13},
                                  {"Whole", 1 << 20, 1 << 20}};

// A deflate stream written bit by bit, for what no encoder at hand writes: Deflate64's longest
// match and farthest distance, and damage placed exactly.
class TBitWriter {
public:
    // Extra bits and header fields go first bit lowest.
    TBitWriter& Bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            Bit((value >> i) & 1);
        return *this;
    }
    // Huffman codes go first bit highest.
    TBitWriter& Code(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i)
            Bit((code >> i) & 1);
        return *this;
    }
    // A symbol of the fixed literal/length code.
    TBitWriter& Fixed(int symbol) {
        if (symbol < 144)
            return Code(0x30 + symbol, 8);
        if (symbol < 256)
            return Code(0x190 + symbol - 144, 9);
        if (symbol < 280)
            return Code(symbol - 256, 7);
        return Code(0xC0 + symbol - 280, 8);
    }
    TBitWriter& Align() {
        while (FCount != 0)
            Bit(0);
        return *this;
    }
    // Whole bytes, as a stored block holds them; only at a byte boundary.
    TBitWriter& Bytes(const std::string& bytes) {
        FBytes += bytes;
        return *this;
    }
    // Pads to a byte.
    std::string Done() {
        std::string bytes = FBytes;
        if (FCount > 0)
            bytes += static_cast<char>(FPending);
        return bytes;
    }

private:
    void Bit(std::uint32_t bit) {
        FPending |= bit << FCount;
        if (++FCount == 8) {
            FBytes += static_cast<char>(FPending);
            FPending = 0;
            FCount = 0;
        }
    }
    std::string FBytes;
    std::uint32_t FPending = 0;
    int FCount = 0;
};

// Applies a match the slow, obvious way.
void Match(std::string& data, std::size_t length, std::size_t distance) {
    for (std::size_t i = 0; i < length; ++i)
        data += data[data.size() - distance];
}

struct THandMade {
    const char* Name;
    std::string Stream;
    std::string Expected;
};

std::vector<THandMade> HandMadeStreams() {
    std::vector<THandMade> cases;
    {
        // "ab", then 3 + 65535 bytes through length code 285, then "c" and 5 bytes from 65536 back
        // through distance code 31 with all of its 14 extra bits, then 5 from 32769 back (code 30).
        std::string expected = "ab";
        Match(expected, 65538, 2);
        expected += "c";
        Match(expected, 5, 65536);
        Match(expected, 5, 32769);
        TBitWriter stream;
        stream.Bits(1, 1).Bits(1, 2).Fixed('a').Fixed('b');
        stream.Fixed(285).Bits(65535, 16).Code(1, 5);
        stream.Fixed('c').Fixed(259).Code(31, 5).Bits(65536 - 49153, 14);
        stream.Fixed(259).Code(30, 5).Bits(0, 14);
        stream.Fixed(256);
        cases.push_back({"LongestMatchFarthestDistance", stream.Done(), expected});
    }
    {
        // A stored block, then a fixed block that reaches back into it, then an empty stored block.
        TBitWriter stream;
        stream.Bits(0, 1).Bits(0, 2).Align().Bytes(std::string("\x05\x00\xfa\xff", 4)).Bytes("hello");
        stream.Bits(0, 1).Bits(1, 2).Fixed('!').Fixed(258).Code(4, 5).Bits(1, 1).Fixed(256); // 4 from 6 back
        stream.Bits(1, 1).Bits(0, 2).Align().Bytes(std::string("\x00\x00\xff\xff", 4));
        std::string expected = "hello!";
        Match(expected, 4, 6);
        cases.push_back({"StoredFixedAndEmptyStoredBlocks", stream.Done(), expected});
    }
    {
        // A dynamic block whose literal code is end-of-block alone and whose distance code is one
        // unused symbol: two lone one-bit codes, which encoders write for an empty member.
        TBitWriter stream;
        stream.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(15, 4);
        // The code-length code gives lengths 1 and 18 one bit each (the order starts 16, 17, 18
        // and ends 1, 15), so 1 is "0" and 18 is "1".
        for (int i = 0; i < 19; ++i)
            stream.Bits(i == 2 || i == 17 ? 1 : 0, 3);
        stream.Code(1, 1).Bits(138 - 11, 7).Code(1, 1).Bits(118 - 11, 7); // 256 zeros
        stream.Code(0, 1).Code(0, 1); // end-of-block and the distance symbol: length 1
        stream.Code(0, 1);            // end-of-block
        cases.push_back({"OnlyEndOfBlock", stream.Done(), {}});
    }
    return cases;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The decoder on its own

TEST(Deflate64Decoder, SevenZipMembersComeOutExactlyInAnyPieces) {
    for (const auto& [name, expected] : FixtureMembers()) {
        const std::string packed = PackedMember(name);
        for (const TPieces& pieces : PieceSizes) {
            SCOPED_TRACE(name + " " + pieces.Name);
            const TOutcome outcome = DecodeInPieces(packed, pieces.In, pieces.Out);
            EXPECT_FALSE(outcome.Problem.has_value()) << outcome.Problem->Detail;
            EXPECT_TRUE(outcome.Finished);
            EXPECT_TRUE(outcome.Data == expected) << "got " << outcome.Data.size() << " bytes";
        }
    }
}

TEST(Deflate64Decoder, HandMadeStreamsReachTheLongestMatchAndTheFarthestDistance) {
    for (const THandMade& c : HandMadeStreams()) {
        for (const TPieces& pieces : PieceSizes) {
            SCOPED_TRACE(std::string(c.Name) + " " + pieces.Name);
            const TOutcome outcome = DecodeInPieces(c.Stream, pieces.In, pieces.Out);
            EXPECT_FALSE(outcome.Problem.has_value()) << outcome.Problem->Detail;
            EXPECT_TRUE(outcome.Finished);
            EXPECT_TRUE(outcome.Data == c.Expected) << "got " << outcome.Data.size() << " bytes";
        }
    }
}

namespace {

// A dynamic block's header up to its code-length code: HLIT, HDIST, HCLEN fields as given and the
// code-length code's lengths in the order the block lists them.
TBitWriter DynamicHeader(int literalCodes, int distanceCodes, const std::vector<int>& codeLengthLengths) {
    TBitWriter stream;
    stream.Bits(1, 1).Bits(2, 2).Bits(static_cast<std::uint32_t>(literalCodes - 257), 5);
    stream.Bits(static_cast<std::uint32_t>(distanceCodes - 1), 5);
    stream.Bits(static_cast<std::uint32_t>(codeLengthLengths.size() - 4), 4);
    for (int length : codeLengthLengths)
        stream.Bits(static_cast<std::uint32_t>(length), 3);
    return stream;
}

// Code-length code with 18 as "1" and 1 (or 2) as "0": index 2 of the order is 18, 17 is 1, 15 is 2.
std::vector<int> EighteenAnd(int index) {
    std::vector<int> lengths(19, 0);
    lengths[2] = 1;
    lengths[static_cast<std::size_t>(index)] = 1;
    return lengths;
}

struct TDamaged {
    const char* Name;
    std::string Stream;
};

std::vector<TDamaged> DamagedStreams() {
    std::vector<TDamaged> cases;
    cases.push_back({"BlockTypeThree", TBitWriter().Bits(1, 1).Bits(3, 2).Bits(0, 5).Done()});
    cases.push_back(
        {"StoredLengthAndComplementDisagree",
         TBitWriter().Bits(1, 1).Bits(0, 2).Align().Bytes(std::string("\x03\x00\xfb\xff", 4)).Bytes("abc").Done()});
    cases.push_back({"DistanceBeforeTheStart",
                     TBitWriter().Bits(1, 1).Bits(1, 2).Fixed('a').Fixed(257).Code(1, 5).Fixed(256).Done()});
    cases.push_back(
        {"LiteralLengthSymbol286", TBitWriter().Bits(1, 1).Bits(1, 2).Fixed('a').Fixed(286).Fixed(256).Done()});
    cases.push_back({"TooManyLiteralCodes", DynamicHeader(287, 1, EighteenAnd(17)).Bits(0, 32).Done()});
    cases.push_back({"CodeLengthCodeOverSubscribed", DynamicHeader(257, 1, {1, 1, 1, 0}).Bits(0, 32).Done()});
    cases.push_back({"CodeLengthCodeIncomplete", DynamicHeader(257, 1, {1, 0, 0, 0}).Bits(0, 32).Done()});
    // 16 is "0", 17 is "1": a repeat of the previous length with none before it.
    cases.push_back({"RepeatBeforeAnyLength", DynamicHeader(257, 1, {1, 1, 0, 0}).Code(0, 1).Bits(0, 2).Done()});
    cases.push_back({"MoreLengthsThanCodes",
                     DynamicHeader(257, 1, EighteenAnd(17)).Code(1, 1).Bits(127, 7).Code(1, 1).Bits(127, 7).Done()});
    cases.push_back({"NoEndOfBlockCode",
                     DynamicHeader(257, 1, EighteenAnd(17)).Code(1, 1).Bits(127, 7).Code(1, 1).Bits(109, 7).Done()});
    // End-of-block alone with a two-bit code: incomplete, and not the lone one-bit code allowed.
    cases.push_back({"LiteralCodeIncomplete", DynamicHeader(257, 1, EighteenAnd(15))
                                                  .Code(1, 1)
                                                  .Bits(127, 7)
                                                  .Code(1, 1)
                                                  .Bits(107, 7)
                                                  .Code(0, 1)
                                                  .Code(0, 1)
                                                  .Bits(0, 8)
                                                  .Done()});
    // 'a', 'b' and end-of-block each with a one-bit code.
    cases.push_back({"LiteralCodeOverSubscribed", DynamicHeader(257, 1, EighteenAnd(17))
                                                      .Code(1, 1)
                                                      .Bits(97 - 11, 7)
                                                      .Code(0, 1)
                                                      .Code(0, 1)
                                                      .Code(1, 1)
                                                      .Bits(127, 7)
                                                      .Code(1, 1)
                                                      .Bits(19 - 11, 7)
                                                      .Code(0, 1)
                                                      .Code(0, 1)
                                                      .Bits(0, 8)
                                                      .Done()});
    // 'a' is "0", end-of-block "10", length 3 "11"; the only distance code is symbol 0 as "0", so
    // a distance "1" is no code at all. The code-length code: 18 is "0", 1 is "10", 2 is "11".
    {
        std::vector<int> codeLengthLengths(19, 0);
        codeLengthLengths[2] = 1;  // 18
        codeLengthLengths[15] = 2; // 2
        codeLengthLengths[17] = 2; // 1
        TBitWriter stream = DynamicHeader(258, 1, codeLengthLengths);
        stream.Code(0, 1).Bits(97 - 11, 7).Code(2, 2);              // 0..96 zeros, 'a' 1
        stream.Code(0, 1).Bits(127, 7).Code(0, 1).Bits(20 - 11, 7); // 98..255 zeros
        stream.Code(3, 2).Code(3, 2).Code(2, 2);                    // 256 and 257: 2, distance 0: 1
        stream.Code(0, 1).Code(3, 2).Code(1, 1).Bits(0, 8);         // 'a', length 3, distance "1"
        cases.push_back({"DistanceWithoutACode", stream.Done()});
    }
    return cases;
}

std::string Garbage(std::size_t size, std::uint32_t seed) {
    std::string bytes;
    for (std::uint32_t state = seed; bytes.size() < size;) {
        state = state * 1664525u + 1013904223u;
        bytes += static_cast<char>(state >> 24);
    }
    return bytes;
}

} // namespace

TEST(Deflate64Decoder, DamagedStreamsGiveADataErrorInAnyPieces) {
    for (const TDamaged& c : DamagedStreams()) {
        for (const TPieces& pieces : PieceSizes) {
            SCOPED_TRACE(std::string(c.Name) + " " + pieces.Name);
            const TOutcome outcome = DecodeInPieces(c.Stream, pieces.In, pieces.Out);
            ASSERT_TRUE(outcome.Problem.has_value());
            EXPECT_EQ(outcome.Problem->Code, NcDataError);
            EXPECT_FALSE(outcome.Finished);
        }
    }
}

// Cut short, bits flipped, or no Deflate64 at all: the decoder stops, with a problem or wanting
// more input, and never claims the member it was given.
TEST(Deflate64Decoder, SpoiltMembersNeverPassForTheOriginal) {
    const std::string expected = FixtureMembers().at("window.txt");
    const std::string packed = PackedMember("window.txt");
    struct TSpoilt {
        std::string Name;
        std::string Stream;
    };
    std::vector<TSpoilt> spoilt;
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{40}, packed.size() / 2, packed.size() - 1})
        spoilt.push_back({"CutTo" + std::to_string(size), packed.substr(0, size)});
    for (std::size_t i = 0; i < 16; ++i) {
        const std::size_t at = i * (packed.size() - 2) / 16;
        std::string stream = packed;
        stream[at] = static_cast<char>(stream[at] ^ (1 << (i % 8)));
        spoilt.push_back({"BitFlippedAt" + std::to_string(at), stream});
    }
    for (std::uint32_t seed : {1u, 2u, 3u, 4u})
        spoilt.push_back({"Garbage" + std::to_string(seed), Garbage(3000, seed)});

    for (const TSpoilt& c : spoilt) {
        for (const TPieces& pieces : {PieceSizes[0], PieceSizes[4]}) {
            SCOPED_TRACE(c.Name + " " + pieces.Name);
            const TOutcome outcome = DecodeInPieces(c.Stream, pieces.In, pieces.Out);
            if (outcome.Problem.has_value()) {
                EXPECT_EQ(outcome.Problem->Code, NcDataError);
            }
            EXPECT_FALSE(!outcome.Problem.has_value() && outcome.Finished && outcome.Data == expected);
            if (c.Name.starts_with("CutTo")) {
                EXPECT_FALSE(outcome.Finished);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Through the extractor

class Deflate64ExtractTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(Out);
        Zip.SetExtrBaseDir(Out);
        Zip.OnMessage = [this](int code, const std::string& message) { Notices.push_back({code, message}); };
    }

    std::set<std::string> FilesOut() const { return FilesBelow(Out); }

    TTempFolder Scratch;
    std::string Out = Scratch / "out";
    TZipMaster Zip;
    std::vector<std::pair<int, std::string>> Notices;
};

TEST_F(Deflate64ExtractTest, SevenZipMembersAreWrittenByteForByteAloneAndInABatch) {
    for (bool inBatch : {false, true}) {
        SCOPED_TRACE(inBatch ? "InBatch" : "Alone");
        fs::remove_all(Out);
        fs::create_directory(Out);
        if (inBatch)
            Zip.BeginBatch();
        Zip.SetZipFilename(FixtureArchive());
        Zip.Extract({});
        if (inBatch)
            Zip.EndBatch();
        EXPECT_EQ(Zip.SuccessCount(), 3);
        EXPECT_TRUE(Notices.empty()) << Notices.front().second;
        for (const auto& [name, expected] : FixtureMembers())
            EXPECT_TRUE(ReadBytes(Out + "/" + name) == expected) << name;
    }
}

TEST_F(Deflate64ExtractTest, DamagedMembersGiveTheDataErrorNoticeAndAreNotWritten) {
    const std::string original = ReadBytes(FixtureArchive());
    const TPackedRange window = PackedRanges(original).at("window.txt");
    struct TCase {
        std::string Name;
        std::string Archive;
    };
    std::vector<TCase> cases;
    auto patched = [&](const std::string& name, THeaderField field, std::uint32_t value) {
        std::string bytes = original;
        PatchMember(bytes, "window.txt", field, value);
        cases.push_back({name, bytes});
    };
    patched("CrcWrong", THeaderField::Crc, 0x12345678);
    patched("SizeTooSmall", THeaderField::Size, 79999);
    patched("SizeTooLarge", THeaderField::Size, 80001);
    patched("PackedSizeHalved", THeaderField::PackedSize, static_cast<std::uint32_t>(window.Size / 2));
    for (std::size_t i = 0; i < 6; ++i) {
        std::string bytes = original;
        const std::size_t at = window.Offset + 1 + i * (window.Size - 4) / 6;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
        cases.push_back({"BitFlippedAt" + std::to_string(at - window.Offset), bytes});
    }

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Out);
        fs::create_directory(Out);
        Notices.clear();
        const std::string archive = Scratch / "damaged.zip";
        WriteBytes(archive, c.Archive);
        Zip.SetZipFilename(archive);
        Zip.Extract({});
        EXPECT_EQ(Zip.SuccessCount(), 2);
        EXPECT_EQ(FilesOut(), (std::set<std::string>{"plain.txt", "run.txt"}));
        ASSERT_EQ(Notices.size(), 1u);
        EXPECT_EQ(Notices[0].first, NcDataError);
        EXPECT_NE(Notices[0].second.find("window.txt"), std::string::npos) << Notices[0].second;
    }
}
