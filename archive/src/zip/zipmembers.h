#pragma once

#include "membersource.h"
#include "zipcrypt.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

class TExtractProgress;
class TInflateJobs;
class TPasswordTrial;
class TZipArchive;
struct TZipEntry;

// The members of a ZIP as the member loop reads them, from its directory. A member small enough
// is unpacked whole from its packed bytes, on the inflating threads unless it is tiny; a larger
// one is unpacked piece by piece as it is read, here. An encrypted member has the passwords tried
// on it here, in the archive's order, before it is unpacked (TPasswordTrial).
class TZipMembers final : public TMemberSource {
public:
    // All five must outlive this. A member larger than `wholeBufferLimit` (packed or unpacked) is
    // never held whole in memory.
    TZipMembers(TZipArchive& archive, TInflateJobs& jobs, TExtractProgress& progress, std::uint64_t wholeBufferLimit,
                TPasswordTrial& passwords);
    ~TZipMembers() override;

    TArchiveResult<const TMemberInfo*> Next() override;
    TArchiveStatus OwnData() const override;
    TArchiveStatus CanUnpack() override;
    void Unpack(std::optional<TMemberTarget> target, bool here, TUnpackSlot& slot) override;
    void Finish() override;

private:
    enum class TWay { Stream, WholeHere, WholeOnThreads };
    TWay WayOf(const TZipEntry& entry) const noexcept;
    void WaitForClash(std::string_view file);
    void Stream(const TZipEntry& entry, std::optional<TMemberTarget> target, TUnpackSlot& slot);
    bool WantedAlong(const TZipEntry& entry, const TMemberTarget& target, TUnpackSlot& slot);
    void UnpackWhole(const TZipEntry& entry, std::optional<TMemberTarget> target, bool here, TUnpackSlot& slot);

    TZipArchive& FArchive;
    TInflateJobs& FJobs;
    TExtractProgress& FProgress;
    std::uint64_t FWholeBufferLimit;
    TPasswordTrial& FPasswords;
    TMemberKey FKey;       // of the entry given last, once CanUnpack has found it
    std::size_t FNext = 0; // the entry Next gives next
    TMemberInfo FInfo;     // of the entry it gave last
    // The files that the inflating threads may be writing: a member whose file, or one of whose
    // folders, is among them waits until they are done, so that a later member of the same name
    // overwrites an earlier one and never runs alongside it.
    std::unordered_set<std::string> FFilesInFlight;
};
