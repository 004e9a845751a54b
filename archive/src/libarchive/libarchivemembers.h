#pragma once

#include "membersource.h"

#include <string>

class TExtractProgress;
class TLibarchiveReader;

// The members of an archive read through libarchive as the member loop reads them: one after the
// other as the archive streams them, each unpacked piece by piece here. Only files and folders are
// given: links, devices and FIFOs are passed by. A member's bytes are drawn from the budget as
// they are written, beyond what it declared too.
class TLibarchiveMembers final : public TMemberSource {
public:
    // Both must outlive this.
    TLibarchiveMembers(TLibarchiveReader& archive, TExtractProgress& progress);

    TArchiveResult<const TMemberInfo*> Next() override;
    TArchiveStatus CanUnpack() override;
    void Unpack(std::optional<TMemberTarget> target, bool here, TUnpackSlot& slot) override;

private:
    TLibarchiveReader& FArchive;
    TExtractProgress& FProgress;
    std::uint64_t FIndex = 0;
    std::string FName; // of the member given last
    TMemberInfo FInfo;
};
