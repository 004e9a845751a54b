#pragma once

#include "archiveresult.h"
#include "forwardreader.h"
#include "membername.h"
#include "memberpath.h"
#include "stringlist.h"
#include "writebudget.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct TZipEntry;

struct TExtractSettings {
    std::string BaseDir;                    // where members are written
    bool DirNames = true;                   // in their stored folders, else all in BaseDir itself
    std::uint64_t WholeBufferLimit;         // larger members are streamed
    std::uint64_t WriteCeiling;             // the most one archive may write, whatever the disk has free
    TArchiveAdmission* Admission = nullptr; // shares the room with other archives written at once
    // Members whose names fit one of these are written too, whatever the filters say: archives
    // inside the archive, to be looked into. None means only the filters choose.
    TStringList NestedArchiveMasks;
    // Members that cannot hold a non-empty text get no file (TMemberPlan::File false): for a
    // search whose text is not empty.
    bool SkipEmptyMembers = false;
    // Only the member whose file the search would find first gets a file; the others are checked
    // without one: for a search that needs no more than one file that fits the filters.
    bool FirstFileOnly = false;
    // When set, a member that is read as text only (it fits no nested archive mask) and is unpacked
    // whole gets no file when this turns its bytes down (TMemberPlan::Sifted): for a search whose
    // text cannot be in it. Its bytes are still checked.
    TTextTest MayHoldText;
};

// How a member is written.
enum class TWriteWay {
    Folder,         // a folder entry: its folders are made, no file is written
    Stream,         // unpacked piece by piece as it is read, by the extracting thread
    WholeHere,      // unpacked whole from its packed bytes by the extracting thread: too small to hand over
    WholeOnThreads, // unpacked whole on the inflating threads
};

struct TMemberPlan {
    TMemberPath Path; // below the extraction folder
    TWriteWay Way;
    // False for a member that needs no file (SkipEmptyMembers, FirstFileOnly): no file or folder
    // is made for it, but its bytes are still unpacked and checked the same way, so that it gives
    // the notices that writing it would.
    bool File = true;
    // Its file is made only when its unpacked bytes may hold the text (TExtractSettings::MayHoldText):
    // set only for a member unpacked whole that is read as text only.
    bool Sifted = false;
    TWriteBudget::TReservation Reservation; // the member's file on disk; nothing when no file is made
};

// Decides which members of one archive are written and how.
class TMemberPlanner {
public:
    // `filters`, `settings` and `budget` must outlive the planner; each member's file is reserved
    // from `budget`. `archiveSize` is the archive file's size: a member claiming more packed bytes
    // is streamed, whose reading stops at the end of the file.
    TMemberPlanner(const TStringList& filters, const TExtractSettings& settings, std::uint64_t archiveSize,
                   TWriteBudget& budget);

    // Whether the member is asked for at all: one that fits neither the filters nor a nested
    // archive mask is passed by without a notice.
    bool Wanted(const TZipEntry& entry) const;
    // Whether the member fits the filters themselves, not only a nested archive mask.
    bool FitsFilters(const TZipEntry& entry) const;
    // How a wanted member is written, or the problem that keeps it from being written, checked in
    // this order: shared data, unsafe name, encrypted, unsupported method, too large for the budget
    // (which the file's whole blocks are drawn from).
    TArchiveResult<TMemberPlan> Plan(const TZipEntry& entry) const;

private:
    bool NestedArchive(const TZipEntry& entry) const;
    TWriteWay WayOf(const TZipEntry& entry) const noexcept;
    // The checks that need no more than the entry, for a member that is not a folder entry.
    TArchiveStatus CheckContent(const TZipEntry& entry) const;

    const TStringList& FFilters;
    const TStringList& FNestedArchiveMasks;
    bool FDirNames;
    bool FSkipEmpty;
    bool FSifts; // a member read as text only and unpacked whole is sifted
    std::size_t FBaseLength;
    std::uint64_t FWholeBufferLimit;
    std::uint64_t FArchiveSize;
    TWriteBudget& FBudget;
};
