/*
 * Builds zip archives on disk, through libzip for ordinary content and by hand for one long member
 * that would be slow to compress in full. MakeZip turns its map into a member list and passes it
 * to WriteWithLibzip, where libzip does the writing as the archive is closed. MakeLongZip deflates
 * one MiB and the tail once each, repeats the first piece and works out the CRC and sizes without
 * running over the whole content. Failures in zlib or libzip surface as std::runtime_error.
 */
#include "zipbuilder.h"

#include "filebytes.h"

#include <filesystem>
#include <stdexcept>
#include <zlib.h>

void WriteWithLibzip(const std::string& path, const std::vector<TLibzipMember>& members) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        throw std::runtime_error("libzip cannot create " + path);
    for (const TLibzipMember& member : members) {
        // The last argument 0 leaves ownership of the bytes with the caller. libzip reads them
        // during zip_close, so `members` must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, member.Data.data(), member.Data.size(), 0);
        zip_int64_t index = source ? zip_file_add(archive, member.Name.c_str(), source, ZIP_FL_ENC_RAW) : -1;
        if (index < 0) {
            // A successful zip_file_add hands the source to the archive, so it is freed here only
            // because the add failed.
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("libzip cannot add " + member.Name + " to " + path);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), member.Method, 0);
    }
    // A failed zip_close leaves the handle open, so it still has to be discarded.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("libzip cannot write " + path);
    }
}

std::string MakeZip(const std::string& path, const TMembers& members) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, and then there is no folder to make.
    if (!parent.empty())
        std::filesystem::create_directories(parent);
    std::vector<TLibzipMember> list;
    for (const auto& [name, content] : members)
        list.push_back({name, content});
    WriteWithLibzip(path, list);
    return path;
}

namespace {

// Raw deflate of `data`, ended as `flush` says: Z_FULL_FLUSH ends on a byte with nothing referring
// back, so that the blocks can be repeated; Z_FINISH ends the stream.
std::string Deflated(const std::string& data, int flush) {
    z_stream stream{};
    // Negative window bits give raw deflate without the zlib header and trailer, which is what a
    // zip member holds.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib cannot deflate");
    std::string out(deflateBound(&stream, data.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, flush);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // A flush that went through reports Z_OK, a finished stream Z_STREAM_END. The stream is
    // already released here, so throwing leaks nothing.
    if (result != (flush == Z_FINISH ? Z_STREAM_END : Z_OK) || stream.avail_in != 0)
        throw std::runtime_error("zlib cannot deflate");
    return out;
}

void PutLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

std::string MakeLongZip(const std::string& path, const std::string& name, unsigned mebibytes, const std::string& tail) {
    std::string lines;
    while (lines.size() < (std::size_t{1} << 20))
        lines += "the quick brown fox jumps over the lazy dog\n";
    // The text line has 44 bytes, so 23831 whole lines and the first 12 bytes of another make up
    // the MiB. At each seam "the quick br" runs straight into the next "the quick brown".
    lines.resize(std::size_t{1} << 20);
    const std::string block = Deflated(lines, Z_FULL_FLUSH);
    const std::string end = Deflated(tail, Z_FINISH);

    const auto chunkCrc = crc32(0, reinterpret_cast<const Bytef*>(lines.data()), static_cast<uInt>(lines.size()));
    // Zero is the CRC of no bytes. Each round joins the CRC of one more MiB by its length alone,
    // and then the tail is run through as usual.
    uLong crc = 0;
    for (unsigned i = 0; i < mebibytes; ++i)
        crc = crc32_combine(crc, chunkCrc, static_cast<z_off_t>(lines.size()));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(tail.data()), static_cast<uInt>(tail.size()));
    const std::uint64_t size = std::uint64_t{mebibytes} * lines.size() + tail.size();
    const std::uint64_t packed = std::uint64_t{mebibytes} * block.size() + end.size();
    // The size fields have four bytes: 4095 MiB leave room for a tail of 1048575 bytes, and 4096
    // MiB throw even with an empty tail.
    if (size > 0xFFFFFFFFu)
        throw std::runtime_error("too large without ZIP64: " + path);

    // Version 2.0, no flags, deflate, 1 January 1980.
    const auto header = [&](std::uint32_t signature, bool central) {
        std::string h;
        PutLittleEndian(h, signature, 4);
        if (central)
            PutLittleEndian(h, 20, 2);
        // The date 0x21 is year 0 counted from 1980, month 1 shifted left by 5, and day 1.
        for (std::uint64_t field : {20, 0, 8, 0, 0x21})
            PutLittleEndian(h, field, 2);
        PutLittleEndian(h, crc, 4);
        PutLittleEndian(h, packed, 4);
        PutLittleEndian(h, size, 4);
        PutLittleEndian(h, name.size(), 2);
        PutLittleEndian(h, 0, 2);
        if (central)
            h.append(14, '\0'); // no comment, disk 0, no attributes, at offset 0
        return h + name;
    };
    std::string zip = header(0x04034b50, false);
    zip.reserve(zip.size() + packed + 256);
    for (unsigned i = 0; i < mebibytes; ++i)
        zip += block;
    zip += end;
    // Taken before the central header is appended, since the end record must point at its first
    // byte.
    const std::uint64_t centralAt = zip.size();
    const std::string central = header(0x02014b50, true);
    zip += central;
    PutLittleEndian(zip, 0x06054b50, 4);
    PutLittleEndian(zip, 0, 4);
    PutLittleEndian(zip, 1, 2);
    PutLittleEndian(zip, 1, 2);
    PutLittleEndian(zip, central.size(), 4);
    PutLittleEndian(zip, centralAt, 4);
    PutLittleEndian(zip, 0, 2);
    WriteBytes(path, zip);
    return path;
}
