/*
 * Checks the decoders that MakeDecoder returns for deflate and bzip2 against streams packed on the
 * spot by zlib and libbzip2. Generated text and noise go through PackDeflate or PackBzip2, and
 * DecodeInPieces then drives a fresh decoder over the result and gathers what happened in a
 * TOutcome. The tests pass it whole streams, streams cut short and damaged ones, and judge only
 * that outcome. The generators start from fixed seeds, so each run sees the same bytes.
 */
#include "zipdecoders.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t Deflate = 8;
constexpr std::int32_t Bzip2 = 12;

// Picks words with a fixed-seed generator, taking the high bits of its state because the low bits
// of such a generator repeat quickly. Ten words make a line, and the final resize may cut the last
// word so that the length is exactly `size`.
std::string Words(std::size_t size) {
    static const char* const vocabulary[] = {"archive", "member", "window", "glimber", "search", "folder",
                                             "text",    "zip",    "bzip2",  "deflate", "stream", "block"};
    std::string out;
    std::uint32_t state = 7;
    for (int count = 1; out.size() < size; ++count) {
        state = (state * 1103515245u + 12345u) & 0x7FFFFFFFu;
        out += vocabulary[(state >> 16) % 12];
        out += count % 10 == 0 ? '\n' : ' ';
    }
    out.resize(size);
    return out;
}

// Incompressible, so that deflate writes stored blocks.
std::string Noise(std::size_t size) {
    std::string bytes;
    for (std::uint32_t state = 1; bytes.size() < size;) {
        state = state * 1664525u + 1013904223u;
        bytes += static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string PackDeflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits give raw deflate, without zlib's header and checksum, which is how a
    // zip member holds it.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The bound is asked for after deflateInit2, so it fits these settings and a single Z_FINISH
    // call can complete the stream.
    std::string packed(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<unsigned char*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<unsigned int>(data.size());
    stream.next_out = reinterpret_cast<unsigned char*>(packed.data());
    stream.avail_out = static_cast<unsigned int>(packed.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

// 100 kB blocks, so that a few hundred kB of text make several.
std::string PackBzip2(const std::string& data) {
    std::string packed(data.size() + data.size() / 100 + 600, '\0');
    auto size = static_cast<unsigned int>(packed.size());
    // `size` goes in as the room available and comes back as the packed length.
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &size, const_cast<char*>(data.data()),
                                       static_cast<unsigned int>(data.size()), 1, 0, 0),
              BZ_OK);
    packed.resize(size);
    return packed;
}

struct TOutcome {
    std::string Data;
    std::size_t Used = 0; // packed bytes taken
    bool Finished = false;
    std::optional<TArchiveProblem> Problem;
};

// Feeds `stream` at most `inPiece` bytes at a time, with room for at most `outPiece` bytes per call,
// until the decoder finishes, fails or stops going on; once finished, offers it the rest again.
TOutcome DecodeInPieces(std::int32_t method, const std::string& stream, std::size_t inPiece, std::size_t outPiece) {
    std::unique_ptr<TMemberDecoder> decoder = MakeDecoder(method, 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data());
    std::vector<unsigned char> room(outPiece);
    TOutcome outcome;
    for (;;) {
        // Decode moves both spans past what it used, so the sizes before and after tell how much
        // was taken and given. With 10 bytes in the stream and 8 used, the piece is 2 bytes
        // however large `inPiece` is. After the last byte the piece is empty, yet the loop goes on
        // so that output still held in the decoder can drain.
        std::span<const unsigned char> in(bytes + outcome.Used, std::min(inPiece, stream.size() - outcome.Used));
        std::span<unsigned char> out(room);
        const std::size_t given = in.size();
        TArchiveStatus status = decoder->Decode(in, out);
        outcome.Used += given - in.size();
        const std::size_t produced = room.size() - out.size();
        // Kept before the status is looked at, so bytes given by a failing call count too.
        outcome.Data.append(reinterpret_cast<const char*>(room.data()), produced);
        if (!status.Ok()) {
            outcome.Problem = status.Problem();
            break;
        }
        // Taking input without giving output is still progress; only a call that does neither ends
        // the loop, which is how a stream cut short gets out of it.
        if (decoder->Finished() || (produced == 0 && in.size() == given))
            break;
    }
    outcome.Finished = decoder->Finished();
    if (outcome.Finished) {
        std::span<const unsigned char> rest(bytes + outcome.Used, stream.size() - outcome.Used);
        std::span<unsigned char> out(room);
        EXPECT_TRUE(decoder->Decode(rest, out).Ok());
        EXPECT_EQ(rest.size(), stream.size() - outcome.Used) << "took bytes after the end";
        EXPECT_EQ(out.size(), room.size()) << "gave bytes after the end";
    }
    return outcome;
}

struct TSample {
    const char* Name;
    std::int32_t Method;
    std::string Data;
    std::string Packed;
};

std::vector<TSample> Samples() {
    std::vector<TSample> samples;
    // The first element spells out the pair type because the bare braces after it give the
    // compiler nothing to deduce from. The 70000 bytes of noise exceed the 65535 that one stored
    // block can hold.
    for (auto [name, data] : {std::pair<const char*, std::string>{"Empty", ""},
                              {"Text", Words(300000)},
                              {"NoiseThenText", Noise(70000) + Words(40000)}}) {
        samples.push_back({name, Deflate, data, PackDeflate(data)});
        samples.push_back({name, Bzip2, data, PackBzip2(data)});
    }
    return samples;
}

std::string Label(const TSample& sample) {
    return std::string(sample.Method == Deflate ? "Deflate " : "Bzip2 ") + sample.Name;
}

constexpr std::size_t Piece = 64u << 10;

} // namespace

// Followed by bytes of the archive that are not the member's, which the decoders leave.
TEST(MemberDecoders, WholeStreamsComeOutExactlyInAnyPieces) {
    const std::string after = "PK\x07\x08 after the stream";
    // One byte of room makes the decoder pause in the middle of its output, and one byte of input
    // makes it pause in the middle of a code or header.
    const std::pair<std::size_t, std::size_t> pieces[] = {{1, 1}, {1, Piece}, {Piece, 1}, {Piece, Piece}};
    for (const TSample& sample : Samples()) {
        for (auto [in, out] : pieces) {
            SCOPED_TRACE(Label(sample) + " in " + std::to_string(in) + " out " + std::to_string(out));
            const TOutcome outcome = DecodeInPieces(sample.Method, sample.Packed + after, in, out);
            // The message is evaluated only when the check fails, which is when there is a Problem
            // to dereference.
            EXPECT_FALSE(outcome.Problem.has_value()) << outcome.Problem->Detail;
            EXPECT_TRUE(outcome.Finished);
            // Counting a byte of `after` as used would show here.
            EXPECT_EQ(outcome.Used, sample.Packed.size());
            // Compared inside EXPECT_TRUE so that a failure doesn't print both strings in full.
            EXPECT_TRUE(outcome.Data == sample.Data) << "got " << outcome.Data.size() << " bytes";
        }
    }
}

TEST(MemberDecoders, StreamsCutShortNeverFinish) {
    for (const TSample& sample : Samples()) {
        const std::size_t size = sample.Packed.size();
        // Cuts may coincide: empty data deflates to 2 bytes, so half and all but one are both 1.
        for (std::size_t cut : {std::size_t{0}, std::size_t{1}, size / 2, size - 1}) {
            SCOPED_TRACE(Label(sample) + " cut to " + std::to_string(cut));
            const TOutcome outcome = DecodeInPieces(sample.Method, sample.Packed.substr(0, cut), Piece, Piece);
            EXPECT_FALSE(outcome.Finished);
            // Running out of input may be reported or just leave the decoder waiting; both pass.
            if (outcome.Problem.has_value()) {
                EXPECT_EQ(outcome.Problem->Code, NcDataError);
            }
        }
    }
}

// Damage that each format must notice, then bits flipped anywhere and noise, which must never pass
// for the original.
TEST(MemberDecoders, DamagedStreamsGiveADataErrorOrAtLeastNotTheOriginal) {
    const std::string text = Words(20000);
    const std::string deflated = PackDeflate(text);
    const std::string bzipped = PackBzip2(text);
    struct TDamaged {
        std::string Name;
        std::int32_t Method;
        std::string Stream;
        bool Noticed; // surely a problem
    };
    // Lengths are given where a stream holds zero bytes, which would otherwise end the string
    // early. In the stored block the length is 3 and its complement should be 0xFFFC, not 0xFFFB.
    // "abc" is added separately because its letters would be read as part of the hex escape before
    // them.
    std::vector<TDamaged> cases = {
        {"BlockTypeThree", Deflate, std::string("\x07\x00\x00\x00", 4), true},
        {"StoredLengthAndComplementDisagree", Deflate, std::string("\x01\x03\x00\xfb\xff", 5) + "abc", true},
        // A fixed block whose first symbol copies 3 bytes from 1 back.
        {"DistanceBeforeTheStart", Deflate, std::string("\x03\x02\x00", 3), true},
        {"NoMagic", Bzip2, deflated, true},
        {"BlockSizeZero", Bzip2, "BZh0" + bzipped.substr(4), true},
    };
    std::string wrongCrc = bzipped;
    // The checksum follows the 4-byte stream header and the 6-byte block signature, so it starts
    // at offset 10.
    wrongCrc[10] = static_cast<char>(wrongCrc[10] ^ 1); // the first block's checksum
    cases.push_back({"BlockChecksumWrong", Bzip2, wrongCrc, true});
    for (const auto& [method, packed] : {std::pair{Deflate, deflated}, std::pair{Bzip2, bzipped}}) {
        for (std::size_t i = 0; i < 16; ++i) {
            // Spreads 16 flips evenly from the first byte to the last but one: for 1502 packed
            // bytes, at 0, 100, 200 and so on to 1500.
            const std::size_t at = i * (packed.size() - 2) / 15; // not the last byte, which may end in padding
            std::string stream = packed;
            stream[at] = static_cast<char>(stream[at] ^ (1 << (i % 8)));
            cases.push_back({"BitFlippedAt" + std::to_string(at), method, stream, false});
        }
        // Bzip2 must refuse noise for its missing signature; raw deflate has none, so noise may
        // decode for a while or even end.
        cases.push_back({"Noise", method, Noise(3000), method == Bzip2});
    }

    for (const TDamaged& c : cases) {
        for (std::size_t piece : {std::size_t{1}, Piece}) {
            SCOPED_TRACE(c.Name + (c.Method == Deflate ? " deflate" : " bzip2") + " pieces " + std::to_string(piece));
            const TOutcome outcome = DecodeInPieces(c.Method, c.Stream, piece, piece);
            if (c.Noticed) {
                EXPECT_TRUE(outcome.Problem.has_value());
            }
            if (outcome.Problem.has_value()) {
                EXPECT_EQ(outcome.Problem->Code, NcDataError);
                EXPECT_FALSE(outcome.Problem->Detail.empty());
                EXPECT_FALSE(outcome.Finished);
            }
            // Raw deflate carries no checksum, so a flipped bit may finish without a problem, but
            // then the data must differ from `text`.
            EXPECT_FALSE(!outcome.Problem.has_value() && outcome.Finished && outcome.Data == text);
        }
    }
}
