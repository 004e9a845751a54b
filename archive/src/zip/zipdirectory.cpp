#include "zipdirectory.h"

#include "zipextra.h"
#include "zipformat.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace {

// Where an end record says the directory is, and where it really is.
struct TPlace {
    TDirectoryRead::TFault Fault = TDirectoryRead::None;
    std::uint64_t Offset = 0; // where the directory really starts
    std::uint64_t Size = 0;
    std::uint64_t Count = 0;
    bool CountWraps = false; // a 16-bit count, which old writers let wrap past 65535 entries
    std::uint64_t Shift = 0; // bytes before the archive that its offsets leave out
};

// The fields shared by the end record and the zip64 end record.
struct TEndFields {
    std::uint64_t Disk = 0;
    std::uint64_t DirectoryDisk = 0;
    std::uint64_t Count = 0;
    std::uint64_t Size = 0;
    std::uint64_t Offset = 0;
};

TEndFields EndRecordFields(const unsigned char* end) {
    return {LeAt(end + 4, 2), LeAt(end + 6, 2), LeAt(end + 10, 2), LeAt(end + 12, 4), LeAt(end + 16, 4)};
}

bool SignatureInFile(const TArchiveBytes& file, std::uint64_t offset, std::string_view signature) {
    std::array<unsigned char, 4> bytes{};
    return file.ReadAt(offset, bytes.data(), bytes.size()) && SignatureAt(bytes.data(), signature);
}

TPlace Unusable() {
    return {.Fault = TDirectoryRead::Damaged};
}

// What the zip64 locator just before an end record leads to.
struct TZip64Records {
    bool LocatorFound = false;
    bool MultiDisk = false;
    std::optional<TEndFields> Fields; // none when the locator leads to no zip64 end record
    std::uint64_t RecordAt = 0;
};

// The zip64 end record is where the locator says or, when bytes were put before the archive,
// just before the locator.
TZip64Records FindZip64Records(const TArchiveBytes& file, std::uint64_t endAt) {
    TZip64Records found;
    std::array<unsigned char, Zip64LocatorSize> locator{};
    if (endAt < Zip64LocatorSize)
        return found;
    const std::uint64_t locatorAt = endAt - Zip64LocatorSize;
    if (!file.ReadAt(locatorAt, locator.data(), locator.size()) || !SignatureAt(locator.data(), Zip64LocatorSignature))
        return found;
    found.LocatorFound = true;
    found.MultiDisk = LeAt(locator.data() + 4, 4) != 0 || LeAt(locator.data() + 16, 4) > 1;
    const std::uint64_t stated = LeAt(locator.data() + 8, 8);
    for (std::uint64_t at : {stated, locatorAt - std::min<std::uint64_t>(locatorAt, Zip64EndRecordSize)}) {
        std::array<unsigned char, Zip64EndRecordSize> record{};
        if (!file.ReadAt(at, record.data(), record.size()) || !SignatureAt(record.data(), Zip64EndRecordSignature))
            continue;
        found.RecordAt = at;
        found.Fields = TEndFields{LeAt(record.data() + 16, 4), LeAt(record.data() + 20, 4), LeAt(record.data() + 32, 8),
                                  LeAt(record.data() + 40, 8), LeAt(record.data() + 48, 8)};
        break;
    }
    return found;
}

// The last part of an archive split over several files. Only a record that ends the file as its
// comment length says is taken for one: elsewhere, a disk number is one more sign that the bytes
// only happen to look like an end record.
TPlace SeveralDisks(const TArchiveBytes& file, std::uint64_t endAt, const unsigned char* end) {
    if (endAt + EndRecordSize + LeAt(end + 20, 2) != file.Size)
        return Unusable();
    return {.Fault = TDirectoryRead::MultiDisk};
}

TPlace Locate(const TArchiveBytes& file, std::uint64_t endAt, const unsigned char* end) {
    TPlace place;
    std::uint64_t recordsAt = endAt; // the directory ends where the records after it begin
    TEndFields fields = EndRecordFields(end);
    place.CountWraps = true;
    const TZip64Records zip64 = FindZip64Records(file, endAt);
    if (zip64.MultiDisk)
        return SeveralDisks(file, endAt, end);
    if (zip64.LocatorFound) {
        if (!zip64.Fields)
            return Unusable();
        fields = *zip64.Fields;
        recordsAt = zip64.RecordAt;
        place.CountWraps = false;
    }
    if (fields.Disk != 0 || fields.DirectoryDisk != 0)
        return SeveralDisks(file, endAt, end);
    if (fields.Size > recordsAt)
        return Unusable();
    place.Size = fields.Size;
    place.Count = fields.Count;
    const std::uint64_t real = recordsAt - fields.Size;
    if (fields.Offset <= real && (fields.Size == 0 || SignatureInFile(file, fields.Offset, CentralHeaderSignature))) {
        place.Offset = fields.Offset;
        return place;
    }
    if (fields.Offset > real || !SignatureInFile(file, real, CentralHeaderSignature))
        return Unusable();
    place.Offset = real;
    place.Shift = real - fields.Offset;
    return place;
}

// Directory bytes that reading may go through, over all the end records tried, so that a comment
// full of records leading to the same large directory costs no more than a few reads of it.
class TWalkBudget {
public:
    explicit TWalkBudget(std::uint64_t fileSize) : FLeft(4 * fileSize + (1u << 20)) {}
    bool Take(std::uint64_t bytes) {
        if (bytes > FLeft)
            return false;
        FLeft -= bytes;
        return true;
    }

private:
    std::uint64_t FLeft;
};

TZipEntry EntryFrom(const unsigned char* header, std::span<const unsigned char> variable, std::uint64_t shift) {
    const auto nameSize = static_cast<std::size_t>(LeAt(header + 28, 2));
    const auto extraSize = static_cast<std::size_t>(LeAt(header + 30, 2));
    const std::span<const unsigned char> extra = variable.subspan(nameSize, extraSize);
    TZipEntry entry;
    entry.Flags = static_cast<std::uint16_t>(LeAt(header + 8, 2));
    SetEncryption(entry, entry.Flags, static_cast<std::int32_t>(LeAt(header + 10, 2)), extra);
    entry.ModTime = static_cast<std::uint16_t>(LeAt(header + 12, 2));
    entry.Crc = static_cast<std::uint32_t>(LeAt(header + 16, 4));
    TZip64Values values{
        .Size = LeAt(header + 24, 4), .PackedSize = LeAt(header + 20, 4), .HeaderOffset = LeAt(header + 42, 4)};
    ApplyZip64Field(extra, values);
    entry.Size = values.Size;
    entry.PackedSize = values.PackedSize;
    // An offset pushed past any file by the shift is left where no local header can be read.
    entry.HeaderOffset =
        values.HeaderOffset + std::min(shift, std::numeric_limits<std::uint64_t>::max() - values.HeaderOffset);
    std::string stored(variable.begin(), variable.begin() + static_cast<std::ptrdiff_t>(nameSize));
    std::optional<std::string> shown = UnicodePathName(extra, stored);
    entry.SetNames(std::move(stored), std::move(shown));
    return entry;
}

// True for a directory reached only by shifting its offsets in a file that starts with a local
// header none of its entries begins at: bytes put before an archive do not start like one, but an
// archive cut short after a stored archive (a jar in a war) ends with that archive's directory.
bool InsideAMember(const TArchiveBytes& file, const TPlace& place, const std::vector<TZipEntry>& entries) {
    return place.Shift > 0 && SignatureInFile(file, 0, LocalHeaderSignature) &&
           std::none_of(entries.begin(), entries.end(), [](const TZipEntry& entry) { return entry.HeaderOffset == 0; });
}

// Gives `take` each header of the directory at `place` in turn (its fixed part, then its name,
// extra field and comment) up to the first other record. Where the headers end, or none when one
// is cut off or the walk budget runs out.
template <class Take>
std::optional<std::uint64_t> WalkHeaders(const TArchiveBytes& file, const TPlace& place, TWalkBudget& budget,
                                         Take take) {
    const std::uint64_t end = place.Offset + place.Size;
    TForwardReader reader(file.ReadAt, place.Offset, end);
    std::uint64_t at = place.Offset;
    while (end - at >= CentralHeaderSize) {
        if (!budget.Take(CentralHeaderSize))
            return std::nullopt;
        std::span<const unsigned char> header = reader.Look(at, CentralHeaderSize);
        if (header.empty())
            return std::nullopt;
        // Other records (a directory signature) may follow the headers within the directory.
        if (!SignatureAt(header.data(), CentralHeaderSignature))
            break;
        const std::size_t variableSize =
            LeAt(header.data() + 28, 2) + LeAt(header.data() + 30, 2) + LeAt(header.data() + 32, 2);
        std::array<unsigned char, CentralHeaderSize> fixed{};
        std::copy(header.begin(), header.end(), fixed.begin()); // the next look may move the window
        if (!budget.Take(variableSize))
            return std::nullopt;
        std::span<const unsigned char> variable = reader.Look(at + CentralHeaderSize, variableSize);
        if (variable.size() != variableSize)
            return std::nullopt;
        take(fixed.data(), variable);
        at += CentralHeaderSize + variableSize;
    }
    return at;
}

// The entries of the directory at `place`, or none when it does not check out: every header in
// place and whole, and as many of them as the end record counts. The headers are counted before
// any entry is made, so that the entries take their room in one go, and only when they check out;
// `refused` is set when `takeMemory` did not grant that room.
std::optional<std::vector<TZipEntry>> ReadEntries(const TArchiveBytes& file, const TPlace& place, TWalkBudget& budget,
                                                  const TMemoryAsk& takeMemory, bool& refused) {
    std::size_t count = 0;
    const std::optional<std::uint64_t> headersEnd =
        WalkHeaders(file, place, budget, [&count](const unsigned char*, std::span<const unsigned char>) { ++count; });
    if (!headersEnd)
        return std::nullopt;
    const bool counted = count == place.Count || (place.CountWraps && count % 0x10000 == place.Count &&
                                                  place.Offset + place.Size - *headersEnd < CentralHeaderSize);
    if (!counted)
        return std::nullopt;
    if (takeMemory && !takeMemory(EntriesMemory(count, place.Size))) {
        refused = true;
        return std::nullopt;
    }
    std::vector<TZipEntry> entries;
    entries.reserve(count);
    const bool read =
        WalkHeaders(file, place, budget, [&](const unsigned char* fixed, std::span<const unsigned char> variable) {
            TZipEntry& entry = entries.emplace_back(EntryFrom(fixed, variable, place.Shift));
            entry.Index = entries.size() - 1;
        }).has_value();
    if (!read || entries.size() != count || InsideAMember(file, place, entries))
        return std::nullopt;
    return entries;
}

TDirectoryRead Failed(TDirectoryRead::TFault fault) {
    TDirectoryRead read;
    read.Fault = fault;
    return read;
}

} // namespace

TDirectoryRead ReadCentralDirectory(const TArchiveBytes& file, const TMemoryAsk& takeMemory) {
    if (file.Size < EndRecordSize)
        return Failed(TDirectoryRead::NoEndRecord);
    const std::uint64_t tailAt = file.Size - std::min<std::uint64_t>(file.Size, EndRecordSize + MaxCommentSize);
    std::vector<unsigned char> tail(file.Size - tailAt);
    if (!file.ReadAt(tailAt, tail.data(), tail.size()))
        return Failed(TDirectoryRead::Damaged);
    TDirectoryRead found = Failed(TDirectoryRead::NoEndRecord);
    std::optional<TDirectoryRead> emptyArchive;
    TWalkBudget budget(file.Size);
    for (std::size_t at = tail.size() - EndRecordSize + 1; at-- > 0;) {
        if (!SignatureAt(tail.data() + at, EndRecordSignature))
            continue;
        const TPlace place = Locate(file, tailAt + at, tail.data() + at);
        std::optional<std::vector<TZipEntry>> entries;
        bool refused = false;
        if (place.Fault == TDirectoryRead::None)
            entries = ReadEntries(file, place, budget, takeMemory, refused);
        if (refused)
            return Failed(TDirectoryRead::Refused);
        if (!entries) {
            // A record that claims several disks is what is reported, whatever else was found.
            if (found.Fault != TDirectoryRead::MultiDisk)
                found.Fault = place.Fault == TDirectoryRead::None ? TDirectoryRead::Damaged : place.Fault;
            continue;
        }
        if (!entries->empty())
            return {TDirectoryRead::None, std::move(*entries)};
        if (!emptyArchive)
            emptyArchive = TDirectoryRead{};
    }
    return emptyArchive ? std::move(*emptyArchive) : found;
}
