/*
 * Gives access to the parts of a zipped document by name and streams them through an XML reader
 * into a handler. Names are matched without regard to ASCII case, and targets written relative to
 * another part are first resolved to full names. Read and Relationships both go through ReadEntry,
 * which checks the entry and reserves room in the budget before anything is unpacked. A missing
 * part is a problem for Read, but an empty list for Relationships.
 */
#include "packageparts.h"

#include "writebudget.h"
#include "ziparchive.h"
#include "zipunpack.h"

#include <algorithm>
#include <cctype>

namespace {

// A package declares this many relationships for one part at most; more is no document.
constexpr std::size_t MaxRelationships = 100000;

// Only A to Z change, whatever the locale, so the bytes of UTF-8 characters stay as they are.
std::string Lower(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

std::string DecodeEscapes(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto hex = [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c))
                       ? (std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10)
                       : -1;
        };
        // "%20" gives 2 * 16 + 0 = 32, a blank. A percent sign without two hex digits behind it is
        // copied as it stands. What was decoded is not looked at again, so "%2520" becomes "%20".
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

class TRelationshipsHandler final : public TXmlHandler {
public:
    explicit TRelationshipsHandler(std::string_view source) : FSource(source) {}

    void Start(std::string_view name, const char* const* attributes) override {
        if (name != "Relationship")
            return;
        const char* mode = XmlAttribute(attributes, "TargetMode");
        const char* id = XmlAttribute(attributes, "Id");
        const char* type = XmlAttribute(attributes, "Type");
        const char* target = XmlAttribute(attributes, "Target");
        // An external target is no part of the package, and one that lacks its id, type or target
        // cannot be followed; both are left out without a problem.
        if (!id || !type || !target || (mode && std::string_view(mode) == "External"))
            return;
        if (Found.size() == MaxRelationships) {
            StopReading({NcDocumentUnreadable, "too many relationships"});
            return;
        }
        const std::string_view typeUri(type);
        // Only the last piece of the type's URI is kept, "footnotes" of
        // ".../relationships/footnotes". Without a slash, rfind gives npos, npos + 1 is 0, and the
        // whole type stays.
        Found.push_back({id, std::string(typeUri.substr(typeUri.rfind('/') + 1)), ResolvePartName(FSource, target)});
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}

    std::vector<TRelationship> Found;

private:
    std::string_view FSource;
};

} // namespace

// The slash stays with the folder, "word/" for "word/document.xml", so that a name can be put
// right behind it; a part at the root has an empty folder.
std::string_view PartFolder(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
}

std::string ResolvePartName(std::string_view source, std::string_view target) {
    // The fragment is cut before the escapes are decoded, so that a "%23" within a name does not
    // end it.
    const std::string decoded = DecodeEscapes(target.substr(0, target.find('#')));
    // From "ppt/slides/slide1.xml", the target "../media/a.xml" gives "ppt/slides/../media/a.xml",
    // and the loop below makes it "ppt/media/a.xml". A target with a leading slash starts at the
    // root instead.
    std::string path = decoded.starts_with('/') ? decoded.substr(1) : std::string(PartFolder(source)) + decoded;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string piece = path.substr(start, slash - start);
        if (piece == "..") {
            // A ".." at the root has nothing to take away and is ignored, so the result never
            // begins with one.
            if (!pieces.empty())
                pieces.pop_back();
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        // The last piece ends at path.size(), which puts start one past it and ends the loop.
        start = slash + 1;
    }
    std::string resolved;
    for (const std::string& piece : pieces)
        resolved += (resolved.empty() ? "" : "/") + piece;
    return resolved;
}

TPackageParts::TPackageParts(TZipArchive& archive, TWriteBudget& budget, TExtractProgress& progress,
                             TDocumentMemory& memory)
    : FArchive(archive), FBudget(budget), FProgress(progress), FMemory(memory) {
    // The map points to the archive's own entries, so these must stay in place for as long as
    // parts are looked up.
    for (const TZipEntry& entry : archive.Entries())
        FByName.emplace(Lower(entry.Name), &entry);
}

const TZipEntry* TPackageParts::Find(std::string_view name) const {
    const auto found = FByName.find(Lower(name));
    return found == FByName.end() ? nullptr : found->second;
}

TArchiveStatus TPackageParts::Read(std::string_view name, TXmlHandler& handler) {
    const TZipEntry* entry = Find(name);
    if (!entry)
        return TArchiveProblem{NcDocumentUnreadable, "it has no part " + std::string(name)};
    TXmlReader reader(handler, &FMemory);
    return ReadEntry(*entry, reader);
}

TArchiveStatus TPackageParts::ReadEntry(const TZipEntry& entry, TXmlReader& reader) {
    if (TArchiveStatus own = entry.OwnData(); !own.Ok())
        return own;
    // A document's parts are read without passwords.
    if (entry.Encrypted())
        return TArchiveProblem{NcEncrypted, {}};
    if (!CanUnpack(entry.Method))
        return TArchiveProblem{NcUnsupportedMethod, "method " + std::to_string(entry.Method)};
    // As much as writing the part would take, while it is read.
    TArchiveResult<TWriteBudget::TReservation> room = FBudget.Reserve(FBudget.OnDisk(entry.Size));
    // The reservation is held in `room` until this method returns and is never marked as kept,
    // since reading leaves nothing on disk.
    if (!room.Ok())
        return std::move(room).Problem();
    // Each piece goes to the reader as it is unpacked, so the part is not gathered here first.
    TArchiveStatus read =
        ReadMemberPieces(FArchive, entry, TMemberKey(), FProgress, [&](const unsigned char* data, std::size_t size) {
            return reader.Feed(std::string_view(reinterpret_cast<const char*>(data), size), false);
        });
    if (!read.Ok())
        return read;
    // The empty last call tells the reader that the document is complete; it comes only after each
    // piece went through.
    return reader.Feed({}, true);
}

TArchiveResult<std::vector<TRelationship>> TPackageParts::Relationships(std::string_view source) {
    const std::string folder(PartFolder(source));
    // "word/document.xml" has its relationships in "word/_rels/document.xml.rels", and the empty
    // name, the package itself, in "_rels/.rels".
    const std::string rels = folder + "_rels/" + std::string(source.substr(folder.size())) + ".rels";
    const TZipEntry* entry = Find(rels);
    if (!entry)
        return std::vector<TRelationship>();
    TRelationshipsHandler handler(source);
    TXmlReader reader(handler, &FMemory);
    if (TArchiveStatus read = ReadEntry(*entry, reader); !read.Ok())
        return std::move(read).Problem();
    return std::move(handler.Found);
}
