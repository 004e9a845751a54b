/*
 * Adapts zlib, libbz2, liblzma and zstd to one streaming interface, and picks a decoder by ZIP
 * method number. The decoder classes here lend the caller's spans to the library for one call,
 * move both past what was used, and turn library errors into NcDataError problems. The library's
 * state carries over between calls, so a member's pieces must go in order through the same decoder
 * object. Running out of input or room counts as success: the caller judges progress by the spans
 * and by Finished, so a packed stream cut short shows only as Finished staying false.
 */
#include "zipdecoders.h"

#include "deflate64.h"
#include "zipformat.h"

#include <bzlib.h>
#include <lzma.h>
#define ZLIB_CONST // zlib's next_in as a pointer to const
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

namespace {

// zstd's window is a power of two: this keeps it within DecoderMemoryLimit.
constexpr int ZstdWindowLogMax = 27;
// 2^27 is 134,217,728, exactly 128 << 20, so raising the log by one stops the build unless the
// limit grows too.
static_assert((std::uint64_t{1} << ZstdWindowLogMax) <= DecoderMemoryLimit);

// Callers test for success first: LZMA_OK would fall to the default here and read as invalid data.
std::string_view LzmaError(lzma_ret result) {
    switch (result) {
    case LZMA_MEM_ERROR:
        return "out of memory";
    case LZMA_MEMLIMIT_ERROR:
        return "the data needs more memory than allowed";
    case LZMA_FORMAT_ERROR:
        return "not xz data";
    case LZMA_OPTIONS_ERROR:
        return "unsupported LZMA options";
    default:
        return "invalid LZMA data";
    }
}

// Copies the text, so a view of a temporary string may be passed. Lack of memory is reported under
// the same NcDataError code; only the text tells it apart.
TArchiveProblem DataProblem(std::string_view detail) {
    return {NcDataError, std::string(detail)};
}

// zlib and libbz2 count bytes in unsigned int; a larger span is handed over in several calls.
unsigned int Clamped(std::size_t size) {
    // With a 64-bit size_t, a 5 GiB span gives 4,294,967,295; the rest stays in the caller's span
    // for the next call.
    return static_cast<unsigned int>(std::min<std::size_t>(size, UINT_MAX));
}

// Raw deflate through zlib, whose window (32 KiB) bounds its memory.
class TDeflateDecoder final : public TMemberDecoder {
public:
    // Negative window bits tell zlib to expect bare deflate data, with no zlib header or checksum
    // around it.
    TDeflateDecoder() : FReady(inflateInit2(&FStream, -MAX_WBITS) == Z_OK) {}
    ~TDeflateDecoder() override {
        if (FReady)
            inflateEnd(&FStream);
    }
    // The library's state belongs to this one FStream; a copy's destructor would free it a second
    // time.
    TDeflateDecoder(const TDeflateDecoder&) = delete;
    TDeflateDecoder& operator=(const TDeflateDecoder&) = delete;

    TArchiveStatus Decode(std::span<const unsigned char>& in, std::span<unsigned char>& out) override {
        if (!FReady)
            return DataProblem("out of memory");
        if (FFinished)
            return {}; // what follows the stream is not ours
        FStream.next_in = in.data();
        FStream.avail_in = Clamped(in.size());
        FStream.next_out = out.data();
        FStream.avail_out = Clamped(out.size());
        // Taken from the clamped counts, not from the spans' sizes: with 100 bytes offered and 30
        // left unread, `in` moves on by 70.
        const unsigned int inBefore = FStream.avail_in;
        const unsigned int outBefore = FStream.avail_out;
        const int result = inflate(&FStream, Z_NO_FLUSH);
        in = in.subspan(inBefore - FStream.avail_in);
        out = out.subspan(outBefore - FStream.avail_out);
        switch (result) {
        case Z_STREAM_END:
            FFinished = true;
            return {};
        case Z_OK:
        case Z_BUF_ERROR: // no room or no input to go on with: the caller decides
            return {};
        case Z_MEM_ERROR:
            return DataProblem("out of memory");
        // After bad data zlib stays in its error state, so later calls fail again without a flag
        // here. Its msg may be null, which a std::string cannot be built from.
        default:
            return DataProblem(std::string("invalid deflate data: ") +
                               (FStream.msg != nullptr ? FStream.msg : "unreadable stream"));
        }
    }
    bool Finished() const override { return FFinished; }

private:
    // Declared before FReady because members are initialized in this order: the zeroed stream,
    // which selects zlib's default allocators, must exist before inflateInit2 runs.
    z_stream FStream{};
    bool FReady;
    bool FFinished = false;
};

// One bzip2 stream through libbz2 in its fast mode: blocks of at most 900 kB bound its memory to
// about 4 MB.
class TBzip2Decoder final : public TMemberDecoder {
public:
    // The first zero keeps libbz2 silent; the second chooses the faster algorithm over the one
    // that needs less memory.
    TBzip2Decoder() : FReady(BZ2_bzDecompressInit(&FStream, 0, 0) == BZ_OK) {}
    ~TBzip2Decoder() override {
        if (FReady)
            BZ2_bzDecompressEnd(&FStream);
    }
    TBzip2Decoder(const TBzip2Decoder&) = delete;
    TBzip2Decoder& operator=(const TBzip2Decoder&) = delete;

    TArchiveStatus Decode(std::span<const unsigned char>& in, std::span<unsigned char>& out) override {
        if (!FReady)
            return DataProblem("out of memory");
        // libbz2 refuses calls after the end, and after damage would go on from where it failed.
        if (FFinished)
            return {};
        if (!FFailure.empty())
            return DataProblem(FFailure);
        FStream.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.data())); // never written through
        FStream.avail_in = Clamped(in.size());
        FStream.next_out = reinterpret_cast<char*>(out.data());
        FStream.avail_out = Clamped(out.size());
        const unsigned int inBefore = FStream.avail_in;
        const unsigned int outBefore = FStream.avail_out;
        const int result = BZ2_bzDecompress(&FStream);
        in = in.subspan(inBefore - FStream.avail_in);
        out = out.subspan(outBefore - FStream.avail_out);
        switch (result) {
        case BZ_STREAM_END:
            FFinished = true;
            return {};
        // Also what libbz2 returns when it lacks input or room, so there is no counterpart to
        // Z_BUF_ERROR to handle.
        case BZ_OK:
            return {};
        case BZ_MEM_ERROR:
            FFailure = "out of memory";
            break;
        case BZ_DATA_ERROR_MAGIC:
            FFailure = "not bzip2 data";
            break;
        default:
            FFailure = "invalid bzip2 data";
            break;
        }
        return DataProblem(FFailure);
    }
    bool Finished() const override { return FFinished; }

private:
    bz_stream FStream{};
    bool FReady;
    bool FFinished = false;
    // Empty until decoding fails; then every later call reports this same text without entering
    // libbz2.
    std::string FFailure;
};

// Runs a liblzma decoder set up by the caller.
class TLzmaStream {
public:
    TLzmaStream() = default;
    // Harmless on a stream that was never set up: LZMA_STREAM_INIT leaves nothing to free.
    ~TLzmaStream() { lzma_end(&FStream); }
    TLzmaStream(const TLzmaStream&) = delete;
    TLzmaStream& operator=(const TLzmaStream&) = delete;

    // For the owner to initialize a decoder on, which must succeed before the first Decode.
    lzma_stream* Get() { return &FStream; }
    bool Finished() const { return FFinished; }

    TArchiveStatus Decode(std::span<const unsigned char>& in, std::span<unsigned char>& out) {
        FStream.next_in = in.data();
        FStream.avail_in = in.size();
        FStream.next_out = out.data();
        FStream.avail_out = out.size();
        // LZMA_RUN never tells liblzma that the input is over, so a truncated stream gives no
        // error here.
        lzma_ret result = lzma_code(&FStream, LZMA_RUN);
        in = in.subspan(in.size() - FStream.avail_in);
        out = out.subspan(out.size() - FStream.avail_out);
        // No guard against later calls is needed: liblzma keeps answering LZMA_STREAM_END and uses
        // no more bytes.
        if (result == LZMA_STREAM_END) {
            FFinished = true;
            return {};
        }
        // LZMA_BUF_ERROR means repeated calls made no progress; it is not fatal, and decoding goes
        // on once there is input or room.
        if (result == LZMA_OK || result == LZMA_BUF_ERROR)
            return {};
        return DataProblem(LzmaError(result));
    }

private:
    lzma_stream FStream = LZMA_STREAM_INIT;
    bool FFinished = false;
};

class TXzDecoder final : public TMemberDecoder {
public:
    TArchiveStatus Decode(std::span<const unsigned char>& in, std::span<unsigned char>& out) override {
        if (!FStarted) {
            // Without the LZMA_CONCATENATED flag decoding stops after the first xz stream. A
            // stream needing more than the limit fails later, in lzma_code.
            lzma_ret result = lzma_stream_decoder(FStream.Get(), DecoderMemoryLimit, 0);
            if (result != LZMA_OK)
                return DataProblem(LzmaError(result));
            FStarted = true;
        }
        return FStream.Decode(in, out);
    }
    bool Finished() const override { return FStream.Finished(); }

private:
    TLzmaStream FStream;
    bool FStarted = false;
};

// ZIP's LZMA: a version (2 bytes), the size of the properties (2 bytes, little-endian), the
// properties themselves, then a raw LZMA stream with or without an end marker.
class TZipLzmaDecoder final : public TMemberDecoder {
public:
    explicit TZipLzmaDecoder(std::uint64_t size) : FSize(size) {}

    TArchiveStatus Decode(std::span<const unsigned char>& in, std::span<unsigned char>& out) override {
        // The header may arrive split over several calls; until it is whole, input is consumed but
        // nothing is written to `out`.
        if (!FStarted) {
            TakeHeader(in);
            if (!HeaderComplete())
                return {};
            // A failed start leaves FStarted false and the header complete, so the next call takes
            // no input and fails on the same properties again.
            if (TArchiveStatus started = Start(); !started.Ok())
                return started;
        }
        return FStream.Decode(in, out);
    }
    bool Finished() const override { return FStream.Finished(); }

private:
    static constexpr std::size_t FixedHeader = 4;

    // Twice at most: the fixed part first, then the properties whose size it gives (maybe none).
    void TakeHeader(std::span<const unsigned char>& in) {
        // HeaderSize changes between the passes. With size bytes 5 and 0, the first pass takes 4
        // bytes, the size becomes 4 + 5 = 9, and the second takes the other 5. With a size of 0
        // the first pass is enough.
        for (int part = 0; part < 2 && !HeaderComplete(); ++part) {
            const std::size_t taken = std::min(in.size(), HeaderSize() - FHeader.size());
            FHeader.insert(FHeader.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(taken));
            in = in.subspan(taken);
        }
    }
    // The whole header's size once its fixed part is in, until then the fixed part's.
    std::size_t HeaderSize() const {
        return FHeader.size() < FixedHeader ? FixedHeader : FixedHeader + (FHeader[2] | std::size_t{FHeader[3]} << 8);
    }
    bool HeaderComplete() const { return FHeader.size() >= FixedHeader && FHeader.size() == HeaderSize(); }

    TArchiveStatus Start() {
        // The LZMA_VLI_UNKNOWN entry ends the filter chain.
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_ret result =
            lzma_properties_decode(&filters[0], nullptr, FHeader.data() + FixedHeader, FHeader.size() - FixedHeader);
        if (result != LZMA_OK)
            return DataProblem(LzmaError(result));
        auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
        // A plain LZMA1 raw decoder can stop only at an end marker. The extended filter also takes
        // the unpacked size, so the stream ends once FSize bytes are out, and ext_flags lets a
        // marker be there as well.
        filters[0].id = LZMA_FILTER_LZMA1EXT;
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        // UINT64_MAX is liblzma's value for an unknown size; with it only an end marker ends the
        // stream.
        lzma_set_ext_size(*options, FSize);
        // lzma_raw_decoder takes no memory limit, and the dictionary size comes from the member's
        // own properties, so the need is checked before anything is allocated: a 1 GiB dictionary
        // is refused here.
        if (lzma_raw_decoder_memusage(filters) > DecoderMemoryLimit)
            result = LZMA_MEMLIMIT_ERROR;
        else
            result = lzma_raw_decoder(FStream.Get(), filters);
        free(options); // lzma_properties_decode allocates it with malloc; the decoder keeps a copy
        // Tested after the free, so that a refusal does not leak the options.
        if (result != LZMA_OK)
            return DataProblem(LzmaError(result));
        FStarted = true;
        return {};
    }

    std::uint64_t FSize;
    // At most 4 + 65,535 bytes, as the properties' size has 16 bits.
    std::vector<unsigned char> FHeader;
    TLzmaStream FStream;
    bool FStarted = false;
};

class TZstdDecoder final : public TMemberDecoder {
public:
    TZstdDecoder() : FContext(ZSTD_createDStream()) {
        // A frame that asks for a larger window makes ZSTD_decompressStream fail instead of
        // allocating it.
        if (FContext != nullptr)
            ZSTD_DCtx_setParameter(FContext, ZSTD_d_windowLogMax, ZstdWindowLogMax);
    }
    ~TZstdDecoder() override { ZSTD_freeDStream(FContext); }
    TZstdDecoder(const TZstdDecoder&) = delete;
    TZstdDecoder& operator=(const TZstdDecoder&) = delete;

    TArchiveStatus Decode(std::span<const unsigned char>& in, std::span<unsigned char>& out) override {
        if (FContext == nullptr)
            return DataProblem("out of memory");
        ZSTD_inBuffer input{in.data(), in.size(), 0};
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        // Returns 0 when a frame is fully decoded and flushed, an error code, or else a hint of
        // how much input to give next.
        std::size_t result = ZSTD_decompressStream(FContext, &output, &input);
        in = in.subspan(input.pos);
        out = out.subspan(output.pos);
        if (ZSTD_isError(result))
            return DataProblem(ZSTD_getErrorName(result));
        // 0 ends a frame; another frame may follow. A call that does nothing says nothing.
        if (input.pos > 0 || output.pos > 0)
            FFinished = result == 0;
        return {};
    }
    // Can turn false again, unlike in the other decoders here: after one frame it is true, and the
    // first bytes of a following frame clear it until that frame ends too.
    bool Finished() const override { return FFinished; }

private:
    ZSTD_DStream* FContext;
    bool FFinished = false;
};

} // namespace

// Must name the same methods as the switch in MakeDecoder: one listed only here would promise a
// decoder and then get null.
bool HasOwnDecoder(std::int32_t method) noexcept {
    return method == MethodDeflate || method == MethodDeflate64 || method == MethodBzip2 || method == MethodLzma ||
           method == MethodZstd || method == MethodXz;
}

// Null means only that the method has no decoder. If zlib, libbz2, liblzma or zstd cannot be set
// up, the first Decode reports it.
std::unique_ptr<TMemberDecoder> MakeDecoder(std::int32_t method, std::uint64_t size) {
    switch (method) {
    case MethodDeflate:
        return std::make_unique<TDeflateDecoder>();
    case MethodDeflate64:
        return std::make_unique<TDeflate64Decoder>();
    case MethodBzip2:
        return std::make_unique<TBzip2Decoder>();
    case MethodLzma:
        return std::make_unique<TZipLzmaDecoder>(size);
    case MethodZstd:
        return std::make_unique<TZstdDecoder>();
    case MethodXz:
        return std::make_unique<TXzDecoder>();
    default:
        return nullptr;
    }
}
