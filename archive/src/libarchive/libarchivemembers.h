#pragma once

#include "hardlinks.h"
#include "linkedbytes.h"
#include "membersource.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

class TExtractProgress;
class TLibarchiveReader;
struct TLibarchiveEntry;

// The members of an archive read through libarchive as the member loop reads them: one after the
// other as the archive streams them, each unpacked piece by piece here. Files and folders are
// given, and every name of a hard-linked file as a file of its own that holds the file's bytes
// (THardLinks); symbolic links, devices and FIFOs are passed by. A member's bytes are drawn from
// the budget as they are written, beyond what it declared too. A member whose archive states its
// size, up to `holdLimit`, is held whole, so that a look at its bytes may leave it without a file.
class TLibarchiveMembers final : public TMemberSource {
public:
    // Both must outlive this.
    TLibarchiveMembers(TLibarchiveReader& archive, TExtractProgress& progress, std::uint64_t holdLimit);
    ~TLibarchiveMembers() override;

    TArchiveResult<const TMemberInfo*> Next() override;
    TArchiveStatus CanUnpack() override;
    void Unpack(std::optional<TMemberTarget> target, bool here, TUnpackSlot& slot) override;

private:
    const TMemberInfo* Give(std::string name, std::uint64_t size, bool sizeKnown, bool folder, bool encrypted);
    const TMemberInfo* GiveLinked(THardLinks::TName linked);
    const TMemberInfo* Place(const TLibarchiveEntry& member);
    TArchiveStatus UnpackFile(std::optional<TMemberTarget>& target, TUnpackSlot& slot);

    TLibarchiveReader& FArchive;
    TExtractProgress& FProgress;
    const std::uint64_t FHoldLimit;
    std::optional<THardLinks> FLinks;        // for the kinds that have hard links, once the first member is read
    std::deque<THardLinks::TName> FLinksDue; // names to give before the next entry is read
    TLinkedBytes FLinkedBytes;
    std::uint64_t FIndex = 0;
    std::string FName; // of the member given last
    TMemberInfo FInfo;
    // The member given last is a name of a hard-linked file whose bytes another entry holds.
    std::optional<THardLinks::TName> FLinked;
};
