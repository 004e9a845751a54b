/*
 * Composes zip archives byte by byte in memory, so that a test can set fields which an ordinary
 * writer would keep consistent. RawZip packs each member with PackWith, collects local headers
 * with data in one string and central headers in another, and joins them before the end record.
 * PatchMember overwrites a field in both headers of a finished archive, and CopiesOfFirstMember
 * repeats the first member's packed bytes under new names without packing again. Numbers are
 * stored little-endian throughout, and results are returned as strings rather than written to
 * disk.
 */
#include "zipfixture.h"

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <iterator>
#include <stdexcept>

namespace ziptest {

// The text depends on nothing but `size` and `seed`, so a test can make it again to compare. A
// shorter text is a prefix of a longer one with the same seed, because `size` merely decides where
// the text is cut, perhaps inside a word.
std::string SampleText(std::size_t size, unsigned seed) {
    static constexpr std::string_view Words[] = {"invoice", "ledger", "total", "customer", "order",   "shipped",
                                                 "pending", "amount", "tax",   "net",      "Glimber", "archive"};
    std::string text;
    unsigned state = seed * 2654435761u + 1;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        // The choices use shifted bits because the lowest bits of such a generator repeat after
        // very short cycles.
        text += Words[(state >> 16) % std::size(Words)];
        text += (state >> 8) % 9 == 0 ? "\n" : " ";
        if ((state >> 4) % 7 == 0)
            text += std::to_string(state % 100000);
    }
    text.resize(size);
    return text;
}

namespace {

// Overwrites four bytes in place without changing the length. at() throws std::out_of_range when
// the field would reach past the end.
void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutLe16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<char>(value & 0xFF);
    bytes.at(at + 1) = static_cast<char>(value >> 8);
}

// The offset of the header with `signature` whose name (at `nameOffset`, length at 26 or 28)
// is `memberName`.
std::size_t FindHeader(const std::string& bytes, std::string_view signature, std::size_t nameLengthAt,
                       std::size_t nameOffset, std::string_view memberName) {
    // The signature can also turn up by chance inside packed data, so a hit counts only if the
    // name at its place matches too. The search resumes one byte later, and among equal names the
    // first one wins.
    for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
        // Later hits lie even further on, so the search can end here. Passing this check also
        // makes the length bytes readable, as they come before the name.
        if (at + nameOffset > bytes.size())
            break;
        // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended into the
        // length.
        std::size_t length = static_cast<unsigned char>(bytes[at + nameLengthAt]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + nameLengthAt + 1])) << 8;
        if (std::string_view(bytes).substr(at + nameOffset, length) == memberName)
            return at;
    }
    throw std::runtime_error("no header for " + std::string(memberName));
}

} // namespace

// Gives the bytes that stand between a member's local header and whatever follows it, in the form
// the zip method calls for. Each library packs in one call into a buffer sized beforehand, which
// is then cut to the length really used.
std::string PackWith(std::int32_t method, std::string_view data) {
    std::string packed;
    switch (method) {
    case ZIP_CM_STORE:
        return std::string(data);
    case ZIP_CM_DEFLATE: {
        z_stream stream{};
        // Window bits of -15 mean raw deflate, without the zlib wrapper.
        if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("zlib cannot start");
        packed.resize(deflateBound(&stream, data.size()));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = static_cast<uInt>(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(packed.data());
        stream.avail_out = static_cast<uInt>(packed.size());
        int result = deflate(&stream, Z_FINISH);
        packed.resize(stream.total_out);
        deflateEnd(&stream);
        if (result != Z_STREAM_END)
            throw std::runtime_error("zlib cannot pack");
        return packed;
    }
    case 14: {
        // Without an end marker, as 7-Zip writes it; Python's zipfile writes one.
        lzma_options_lzma options{};
        lzma_lzma_preset(&options, 6);
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        std::uint32_t propsSize = 0;
        lzma_properties_size(&propsSize, &filters[0]);
        std::string props(propsSize, '\0');
        lzma_properties_encode(&filters[0], reinterpret_cast<std::uint8_t*>(props.data()));
        // An estimate with room for data that does not shrink. Should it be too small, the encoder
        // reports an error and the function throws.
        packed.resize(data.size() + data.size() / 2 + 1024);
        std::size_t used = 0;
        if (lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                                   reinterpret_cast<std::uint8_t*>(packed.data()), &used, packed.size()) != LZMA_OK)
            throw std::runtime_error("liblzma cannot pack");
        packed.resize(used);
        // In a zip, LZMA data starts with two version bytes, the two-byte length of the properties
        // and the properties themselves, so these count towards the packed size. The braces build
        // the string from single characters, which keeps the zero byte.
        return std::string{'\x09', '\x14', static_cast<char>(propsSize), '\0'} + props + packed;
    }
    case 93: {
        packed.resize(ZSTD_compressBound(data.size()));
        std::size_t used = ZSTD_compress(packed.data(), packed.size(), data.data(), data.size(), 3);
        // ZSTD_compress returns either a length or an error code in the same value, so it must be
        // tested before it is used as a size.
        if (ZSTD_isError(used))
            throw std::runtime_error("libzstd cannot pack");
        packed.resize(used);
        return packed;
    }
    case 95: {
        // Unlike method 14, this is a complete .xz stream with its own headers and a CRC64 check.
        packed.resize(lzma_stream_buffer_bound(data.size()));
        std::size_t used = 0;
        if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                                    data.size(), reinterpret_cast<std::uint8_t*>(packed.data()), &used,
                                    packed.size()) != LZMA_OK)
            throw std::runtime_error("liblzma cannot pack");
        packed.resize(used);
        return packed;
    }
    default:
        throw std::runtime_error("no packer for method " + std::to_string(method));
    }
}

namespace {

// Appends the lowest `size` bytes, lowest first, and drops higher ones: 63 in two bytes becomes 3F
// 00.
void AppendLe(std::string& bytes, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

// Local headers and directory grow side by side in one pass, because the directory comes after all
// members yet needs the offset of each.
std::string RawZip(const std::vector<TRawMember>& members, const TRawLayout& layout) {
    // Offsets count the prefix when they are adjusted to it.
    const std::uint64_t base = layout.OffsetsAdjusted ? layout.Prefix.size() : 0;
    // The prefix is not part of `bytes`, so `base` is added to each offset. With a prefix of 100
    // bytes the first local header is recorded at 100 when offsets are adjusted, and at 0 when
    // they are not.
    std::string bytes;
    std::string directory;
    std::vector<std::uint64_t> headerOffsets;
    for (const TRawMember& member : members) {
        // A member that shares another's local header is packed as well, because its directory
        // record carries its own CRC and sizes.
        std::string packed = PackWith(member.Method, member.Data);
        auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(member.Data.data()), static_cast<uInt>(member.Data.size())));
        const bool descriptor = member.SizesAt != TSizesAt::Header;
        // Writes the 22 bytes that both kinds of header have in common. The directory is written
        // with `sizesAfterData` false, so it holds the real CRC and sizes even where the local
        // header has zeros; flag bit 3 (value 8) is set in both.
        auto fields = [&](std::string& out, bool sizesAfterData) {
            AppendLe(out, member.Method == ZIP_CM_STORE ? 10 : 63, 2); // version needed
            AppendLe(out, member.Flags | (descriptor ? 8 : 0), 2);
            AppendLe(out, static_cast<std::uint64_t>(member.Method), 2);
            AppendLe(out, 0x21, 4); // time and date
            AppendLe(out, sizesAfterData ? 0 : crc, 4);
            AppendLe(out, sizesAfterData ? 0 : packed.size(), 4);
            AppendLe(out, sizesAfterData ? 0 : member.Data.size(), 4);
        };
        std::uint64_t offset = 0;
        if (member.SharesWith >= 0) {
            // Only earlier members have an offset by now, so an index to the member itself or a
            // later one throws std::out_of_range.
            offset = headerOffsets.at(static_cast<std::size_t>(member.SharesWith));
        } else {
            offset = base + bytes.size();
            // An empty LocalName means the same name in both places; otherwise the local header
            // and the directory disagree.
            const std::string& localName = member.LocalName.empty() ? member.Name : member.LocalName;
            bytes += "PK\3\4";
            fields(bytes, descriptor);
            AppendLe(bytes, localName.size(), 2);
            AppendLe(bytes, member.LocalExtra.size(), 2);
            bytes += localName + member.LocalExtra + packed;
            // The signature before a descriptor is optional in the format, so both forms can be
            // made.
            if (member.SizesAt == TSizesAt::SignedDescriptor)
                bytes += "PK\7\x08";
            if (descriptor) {
                AppendLe(bytes, crc, 4);
                AppendLe(bytes, packed.size(), 4);
                AppendLe(bytes, member.Data.size(), 4);
            }
        }
        // Sharing members are entered too, which keeps the indexes in step with `members` and lets
        // a later one share with them in turn.
        headerOffsets.push_back(offset);
        directory += "PK\1\2";
        AppendLe(directory, 63, 2); // version made by
        fields(directory, false);
        AppendLe(directory, member.Name.size(), 2);
        AppendLe(directory, member.CentralExtra.size(), 2);
        directory.append(10, '\0'); // comment size, disk, attributes
        // The shift falsifies only the directory's pointer, not the place of the header: offset 50
        // with a shift of -10 is recorded as 40.
        AppendLe(directory, static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + member.HeaderShift), 4);
        directory += member.Name + member.CentralExtra;
    }
    const std::uint64_t directoryOffset = base + bytes.size();
    bytes += directory;
    const bool zip64 = layout.Zip64Records;
    if (zip64) {
        const std::uint64_t recordOffset = base + bytes.size();
        bytes += "PK\6\6";
        // The 44 bytes are two versions of 2 bytes each and five 8-byte fields.
        AppendLe(bytes, 44, 8); // the record's size after this field
        AppendLe(bytes, 45, 2); // version made by
        AppendLe(bytes, 45, 2); // version needed
        AppendLe(bytes, 0, 8);  // this disk, the directory's disk
        AppendLe(bytes, members.size(), 8);
        AppendLe(bytes, members.size(), 8);
        AppendLe(bytes, directory.size(), 8);
        AppendLe(bytes, directoryOffset, 8);
        bytes += "PK\6\7";
        AppendLe(bytes, 0, 4);
        AppendLe(bytes, recordOffset, 8);
        AppendLe(bytes, 1, 4); // disks in all
    }
    bytes += "PK\5\6";
    AppendLe(bytes, 0, 4);
    // All bits set tells a reader to take the value from the ZIP64 record. Without those records
    // the count keeps its low 16 bits, so 65537 members would be recorded as 1.
    AppendLe(bytes, zip64 ? 0xFFFF : members.size(), 2);
    AppendLe(bytes, zip64 ? 0xFFFF : members.size(), 2);
    AppendLe(bytes, zip64 ? 0xFFFFFFFF : directory.size(), 4);
    AppendLe(bytes, zip64 ? 0xFFFFFFFF : directoryOffset, 4);
    AppendLe(bytes, layout.Comment.size(), 2);
    return layout.Prefix + bytes + layout.Comment;
}

std::string UnicodePathField(std::string_view storedName, std::string_view utf8Name, std::uint8_t version) {
    std::string field;
    AppendLe(field, 0x7075, 2);
    // The 5 stands for the version byte and the four CRC bytes: a name of 6 bytes gives a length
    // of 11 and a field of 15 bytes in all.
    AppendLe(field, 5 + utf8Name.size(), 2);
    AppendLe(field, version, 1);
    // The CRC covers the name in the header, not the UTF-8 one, so a reader can tell whether the
    // field still belongs to that name.
    AppendLe(field, crc32(0, reinterpret_cast<const Bytef*>(storedName.data()), static_cast<uInt>(storedName.size())),
             4);
    return field.append(utf8Name);
}

// Both headers are looked up before anything is written, so a name missing from either one throws
// and leaves the archive unchanged. Packed data and any descriptor after it keep their old values.
void PatchMember(std::string& archive, std::string_view memberName, THeaderField field, std::uint32_t value) {
    std::size_t local = FindHeader(archive, "PK\3\4", 26, 30, memberName);
    std::size_t central = FindHeader(archive, "PK\1\2", 28, 46, memberName);
    // Each field lies two bytes further on in the central header, which has an additional version
    // field in front: the CRC is at 14 in the local header and at 16 in the central one.
    switch (field) {
    case THeaderField::Method:
        PutLe16(archive, local + 8, static_cast<std::uint16_t>(value));
        PutLe16(archive, central + 10, static_cast<std::uint16_t>(value));
        break;
    case THeaderField::Crc:
        PutLe32(archive, local + 14, value);
        PutLe32(archive, central + 16, value);
        break;
    case THeaderField::PackedSize:
        PutLe32(archive, local + 18, value);
        PutLe32(archive, central + 20, value);
        break;
    case THeaderField::Size:
        PutLe32(archive, local + 22, value);
        PutLe32(archive, central + 24, value);
        break;
    }
}

namespace {

// Goes from the highest byte down, shifting as it goes: 34 12 gives 0x12 and then 0x1234. Reading
// past the end throws std::out_of_range.
std::uint64_t LeIn(std::string_view bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = size; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

} // namespace

// Follows the end record to the first directory entry and from there to its local header, then
// cuts out the parts to repeat. `archive` needs at least one member and plain 32-bit offsets and
// sizes, and must outlive the call because the parts are views into it.
std::string CopiesOfFirstMember(std::string_view archive, std::size_t count) {
    const std::size_t end = archive.rfind(std::string_view("PK\5\6", 4));
    const std::size_t central = LeIn(archive, end + 16, 4);
    const std::uint64_t flags = LeIn(archive, central + 8, 2);
    // Read from the directory, since the local header has zeros here when a descriptor follows the
    // data.
    const std::uint64_t packedSize = LeIn(archive, central + 20, 4);
    const std::string_view centralExtra =
        archive.substr(central + 46 + LeIn(archive, central + 28, 2), LeIn(archive, central + 30, 2));
    const std::size_t local = LeIn(archive, central + 42, 4);
    const std::size_t localName = LeIn(archive, local + 26, 2);
    // The local extra field is taken separately, as its content and length may differ from the
    // central one.
    const std::string_view localExtra = archive.substr(local + 30 + localName, LeIn(archive, local + 28, 2));
    const std::string_view data = archive.substr(local + 30 + localName + localExtra.size(), packedSize);
    const bool descriptor = (flags & 8) != 0;
    // Version needed, flags, method, time, date, CRC, packed size and size, as the central header has them.
    const std::string_view fixed = archive.substr(central + 6, 22);

    std::string bytes, directory;
    for (std::size_t i = 0; i < count; ++i) {
        char name[32];
        // Member 42 becomes "m0000042.txt". The padding makes names sort in member order up to
        // 9999999.
        std::snprintf(name, sizeof name, "m%07zu.txt", i);
        const std::string_view shown(name);
        const std::size_t offset = bytes.size();
        bytes += std::string_view("PK\3\4", 4);
        // The first 10 of the 22 shared bytes run up to the date, the last 12 are CRC and sizes.
        // With a descriptor those 12 are zero here and follow the data instead.
        bytes += descriptor ? std::string(fixed.substr(0, 10)) + std::string(12, '\0') : std::string(fixed);
        AppendLe(bytes, shown.size(), 2);
        AppendLe(bytes, localExtra.size(), 2);
        bytes.append(shown).append(localExtra).append(data);
        if (descriptor)
            bytes.append("PK\7\x08", 4).append(fixed.substr(10, 12));
        directory += std::string_view("PK\1\2", 4);
        AppendLe(directory, 0x031E, 2); // made by Unix, 3.0
        directory += fixed;
        AppendLe(directory, shown.size(), 2);
        AppendLe(directory, centralExtra.size(), 2);
        AppendLe(directory, 0, 6); // comment, disk, internal attributes
        AppendLe(directory, 0, 4); // external attributes
        AppendLe(directory, offset, 4);
        directory.append(shown).append(centralExtra);
    }
    const std::size_t directoryAt = bytes.size();
    bytes += directory;
    // The end record counts members in two bytes, so 65536 is the first count that brings in the
    // ZIP64 records.
    const bool zip64 = count > 0xFFFF;
    if (zip64) {
        const std::size_t recordAt = bytes.size();
        bytes += std::string_view("PK\6\6", 4);
        AppendLe(bytes, 44, 8);
        AppendLe(bytes, 0x2D2D, 4); // made by and needed: 4.5
        AppendLe(bytes, 0, 8);      // disks
        AppendLe(bytes, count, 8);
        AppendLe(bytes, count, 8);
        AppendLe(bytes, directory.size(), 8);
        AppendLe(bytes, directoryAt, 8);
        bytes += std::string_view("PK\6\7", 4);
        AppendLe(bytes, 0, 4);
        AppendLe(bytes, recordAt, 8);
        AppendLe(bytes, 1, 4);
    }
    bytes += std::string_view("PK\5\6", 4);
    AppendLe(bytes, 0, 4);
    AppendLe(bytes, zip64 ? 0xFFFF : count, 2);
    AppendLe(bytes, zip64 ? 0xFFFF : count, 2);
    // Unlike in RawZip, the size and offset stay in the end record even with ZIP64 records, so
    // both must fit in four bytes.
    AppendLe(bytes, directory.size(), 4);
    AppendLe(bytes, directoryAt, 4);
    AppendLe(bytes, 0, 2);
    return bytes;
}

} // namespace ziptest
