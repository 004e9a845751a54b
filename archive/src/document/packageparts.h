#pragma once

#include "archiveresult.h"
#include "xmlreader.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TDocumentMemory;
class TExtractProgress;
class TWriteBudget;
class TZipArchive;
struct TZipEntry;

// One relationship of an OOXML part: its type (the last piece of its URI, "officeDocument",
// "worksheet", "slide", ...) and the part it leads to, as a name in the package.
struct TRelationship {
    std::string Id;
    std::string Type;
    std::string Target;
};

// The parts of a document that is a ZIP (OOXML, ODF, EPUB), found by name and read through an XML
// handler as they are unpacked. Each part is read within the bounds of a member that is written:
// its declared size is taken from the write budget while it is read (and given back after), its
// unpacked bytes are checked against that size and its CRC, and a stop asked of the progress ends
// the reading.
class TPackageParts {
public:
    // All four must outlive this.
    TPackageParts(TZipArchive& archive, TWriteBudget& budget, TExtractProgress& progress, TDocumentMemory& memory);
    // What the reading holds in memory, the parsers' and what readers keep (shared strings).
    TDocumentMemory& Memory() const { return FMemory; }

    // The part named `name` (ASCII letters compared without regard to case, as the conventions
    // have it), or null.
    const TZipEntry* Find(std::string_view name) const;
    // Reads the part through `handler`: a problem of the part (missing, shared data, encrypted,
    // unsupported, damaged, too large, bad XML) or the one that `handler` stopped the reading with.
    TArchiveStatus Read(std::string_view name, TXmlHandler& handler);
    // The relationships of the part `source` ("word/document.xml"; "" for the package's own),
    // from its ".rels" part, targets resolved to part names; none when it has none.
    TArchiveResult<std::vector<TRelationship>> Relationships(std::string_view source);

private:
    TArchiveStatus ReadEntry(const TZipEntry& entry, TXmlReader& reader);

    TZipArchive& FArchive;
    TWriteBudget& FBudget;
    TExtractProgress& FProgress;
    TDocumentMemory& FMemory;
    std::unordered_map<std::string, const TZipEntry*> FByName; // lower-case names
};

// The part that `target` names from the part `source`: relative to its folder, or from the
// package's root when it begins with '/'; "." and ".." pieces resolved, %XX escapes decoded.
std::string ResolvePartName(std::string_view source, std::string_view target);
// The folder of a part's name, with its final '/', or "" at the root.
std::string_view PartFolder(std::string_view name);
