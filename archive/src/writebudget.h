#pragma once

#include "archiveresult.h"
#include "extractorsharing.h"
#include "extractsettings.h"

#include <atomic>
#include <cstdint>

// How much one archive may write: RoomToWrite as it would be were the archive written alone, and
// never more than a ceiling. When other archives are written into the same file system at once,
// the admission tells that room, and every reservation is also taken from the room they share
// (TArchiveAdmission::TakeRoom). Members reserve their share before they are written, and every
// file and folder costs at least a block (OnDisk), so that countless empty entries meet the
// ceiling too instead of using up the file system's inodes. Safe to use from several threads.
class TWriteBudget {
public:
    // One member's share of the budget. It goes back to the budget when the reservation goes out
    // of scope, unless Keep() said that the bytes were written. Move-only; must not outlive the
    // budget.
    class TReservation {
    public:
        TReservation() = default; // holds nothing
        ~TReservation() { GiveBack(); }
        TReservation(TReservation&& other) noexcept;
        TReservation& operator=(TReservation&& other) noexcept;
        TReservation(const TReservation&) = delete;
        TReservation& operator=(const TReservation&) = delete;

        // The member's file was written: its bytes stay taken for as long as the budget lasts.
        void Keep() noexcept { FBudget = nullptr; }

    private:
        friend class TWriteBudget;
        TReservation(TWriteBudget& budget, std::uint64_t bytes) noexcept : FBudget(&budget), FBytes(bytes) {}
        void GiveBack() noexcept;

        TWriteBudget* FBudget = nullptr; // null once kept or given back
        std::uint64_t FBytes = 0;
    };

    // `admission`, when not null, shares the room with the other archives written at once.
    TWriteBudget(int folderFd, std::uint64_t ceiling, TArchiveAdmission* admission = nullptr);
    TWriteBudget(const TWriteBudget&) = delete;
    TWriteBudget& operator=(const TWriteBudget&) = delete;

    // `bytes` reserved, or the problem, taking nothing, when they no longer fit: NcTooLarge when
    // they pass the ceiling, NcScratchFull when only the file system's room is short.
    TArchiveResult<TReservation> Reserve(std::uint64_t bytes);
    // Whether `bytes` more would stay within the ceiling, whatever the room: for a member that is
    // only checked, which takes no room. Takes nothing.
    TArchiveStatus FitsCeiling(std::uint64_t bytes) const;
    // What a file of `bytes` bytes, or a folder (0), takes on the file system: whole blocks, at least one.
    std::uint64_t OnDisk(std::uint64_t bytes) const noexcept;
    // What the reservations not given back add up to: once the members are written, what they took.
    std::uint64_t Drawn() const noexcept { return FLimit - FLeft.load(); }

private:
    TArchiveProblem CeilingProblem() const;

    std::uint64_t FBlock;
    std::uint64_t FCeiling;
    std::uint64_t FLimit; // the ceiling, or the room when that is less
    std::atomic<std::uint64_t> FLeft;
    TArchiveAdmission* FAdmission;
};
