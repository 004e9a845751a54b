#pragma once

#include "stringlist.h"
#include "ziparchive.h"
#include "zipplan.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TZipWorkers;

// Members' unpacked bytes, by their index in the archive.
using TUnpackedMembers = std::unordered_map<std::uint64_t, TPackedBytes>;

// The next archive of a batch, read ahead while the caller still works on the archive before: its
// directory is read at once, and the members that fit the filters are unpacked into memory on the
// inflating threads, up to a byte budget. Nothing is written and nothing is reported here: the
// extraction that follows takes the archive and the bytes, and makes every check and gives every
// notice it would anyway.
class TZipReadAhead {
public:
    // Hands the unpacking to `workers`, which must outlive this and run nothing else meanwhile.
    // The members unpacked are those that an extraction with `filters` and `settings` would unpack
    // on the inflating threads, as long as they fit `byteBudget`.
    TZipReadAhead(TZipWorkers& workers, std::string path, const TStringList& filters, const TExtractSettings& settings,
                  std::uint64_t byteBudget);
    ~TZipReadAhead(); // lets the unpacking not yet begun go, and waits for the rest
    TZipReadAhead(const TZipReadAhead&) = delete;
    TZipReadAhead& operator=(const TZipReadAhead&) = delete;

    const std::string& Path() const { return FPath; }
    // Null when the archive could not be opened here; the caller then opens it itself, so that
    // the problem is told as always.
    std::unique_ptr<TZipArchive> TakeArchive();
    // Whether TakeArchive was called: the unpacked bytes belong to that archive and no other.
    bool ArchiveTaken() const { return FArchiveTaken; }
    // Waits for the unpacking to end. A member that did not unpack cleanly is not among them: the
    // extraction finds and reports its problem itself.
    TUnpackedMembers TakeUnpacked();

private:
    // A job's own copy of its entry: the archive may be taken and dropped while jobs still run.
    struct TSlot {
        TZipEntry Entry;
        TPackedBytes Packed, Unpacked;
    };

    TZipWorkers& FWorkers;
    std::string FPath;
    std::unique_ptr<TZipArchive> FArchive;
    bool FArchiveTaken = false;
    std::atomic<bool> FCancelled = false;
    std::vector<TSlot> FSlots; // filled before any job starts, so a job's slot never moves
};
