#pragma once

#include "archiveresult.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TLibarchiveReader;

// The bytes of an entry met earlier in a streamed archive, for a hard link that names its file: the
// archive is read again from its start by a second reader, which moves on to the entry wanted and
// reads its bytes, and starts over only for an entry it has passed. The last small file read is
// kept, so that many links to one file read it once. Whatever the second reader unpacks and every
// byte handed out count against the archive's bound on what is unpacked only to be passed by, so
// that links to one large file cannot make the reading go on without end.
class TLinkedBytes {
public:
    // `archive` must outlive this.
    explicit TLinkedBytes(TLibarchiveReader& archive) : FArchive(archive) {}
    ~TLinkedBytes();
    TLinkedBytes(const TLinkedBytes&) = delete;
    TLinkedBytes& operator=(const TLinkedBytes&) = delete;

    // Read hands out the bytes of the entry numbered `holder` from now on, from their start;
    // without one, nothing.
    TArchiveStatus Open(std::optional<std::uint64_t> holder, std::uint64_t size);
    // As TLibarchiveReader::Read; a problem is the member's, or the bound (the archive's reading
    // then ends).
    TArchiveResult<std::size_t> Read(void* buffer, std::size_t capacity);

private:
    TArchiveStatus Reach(std::uint64_t holder);
    TArchiveStatus ChargePassedBy();
    TArchiveStatus Keep(std::uint64_t size);

    TLibarchiveReader& FArchive;
    std::unique_ptr<TLibarchiveReader> FAgain;
    std::uint64_t FAgainAt = 0;      // the Number of the entry FAgain last gave
    bool FAgainAtBytes = false;      // and none of its bytes is read yet
    std::uint64_t FAgainCharged = 0; // of FAgain's PassedBy, counted already
    std::string FKept;               // the bytes of entry FKeptHolder
    std::optional<std::uint64_t> FKeptHolder;
    enum class TFrom { Nothing, Kept, Again } FFrom = TFrom::Nothing;
    std::size_t FKeptPos = 0;
};
