/*
 * Counts down the bytes one archive may still write, in an atomic that several threads draw from.
 * The count starts at the lesser of the ceiling and the file system's room. Reserve takes from it
 * and then from the admission's shared room, if there is one; a reservation that ends without Keep
 * puts its bytes back into both. Reserve takes the number as given, so rounding up to blocks with
 * OnDisk comes before it.
 */
#include "writebudget.h"

#include <algorithm>
#include <limits>
#include <string>
#include <sys/statvfs.h>
#include <utility>

namespace {

constexpr std::uint64_t MinReserve = std::uint64_t{1} << 30;
// Taken when the file system does not tell its own: the usual page and block size.
constexpr std::uint64_t UsualBlock = 4096;

} // namespace

TRoomToWrite RoomToWrite(int folderFd) {
    struct statvfs info {};
    if (fstatvfs(folderFd, &info) != 0)
        return {UsualBlock, std::numeric_limits<std::uint64_t>::max()}; // the writes still stop at a full disk
    const std::uint64_t free = std::uint64_t{info.f_bavail} * info.f_frsize;
    const std::uint64_t size = std::uint64_t{info.f_blocks} * info.f_frsize;
    // A tenth stays free, but at least 1 GiB and at most half: of 100 GiB 10 GiB, of 5 GiB 1 GiB,
    // of 1 GiB 512 MiB. With less than that free, the room is 0 and does not wrap.
    const std::uint64_t reserve = std::min(std::max(MinReserve, size / 10), size / 2);
    return {info.f_frsize > 0 ? std::uint64_t{info.f_frsize} : UsualBlock, free - std::min(free, reserve)};
}

TWriteBudget::TReservation::TReservation(TReservation&& other) noexcept
    : FBudget(std::exchange(other.FBudget, nullptr)), FBytes(other.FBytes) {}

TWriteBudget::TReservation& TWriteBudget::TReservation::operator=(TReservation&& other) noexcept {
    if (this != &other) {
        GiveBack();
        FBudget = std::exchange(other.FBudget, nullptr);
        FBytes = other.FBytes;
    }
    return *this;
}

void TWriteBudget::TReservation::GiveBack() noexcept {
    if (FBudget == nullptr)
        return;
    // Cleared before the bytes go back, so a second call returns nothing twice.
    TWriteBudget& budget = *std::exchange(FBudget, nullptr);
    budget.FLeft.fetch_add(FBytes);
    if (budget.FAdmission)
        budget.FAdmission->GiveRoomBack(FBytes);
}

TWriteBudget::TWriteBudget(int folderFd, std::uint64_t ceiling, TArchiveAdmission* admission)
    : FCeiling(ceiling), FAdmission(admission) {
    const TRoomToWrite room = admission ? admission->RoomAlone() : RoomToWrite(folderFd);
    FBlock = room.Block;
    FLimit = std::min(ceiling, room.Room);
    FLeft = FLimit;
}

TArchiveProblem TWriteBudget::CeilingProblem() const {
    return {NcTooLarge, "one archive may write " + std::to_string(FCeiling >> 20) + " MiB"};
}

TArchiveStatus TWriteBudget::FitsCeiling(std::uint64_t bytes) const {
    const std::uint64_t drawn = Drawn();
    if (bytes > FCeiling - std::min(FCeiling, drawn))
        return CeilingProblem();
    return {};
}

std::uint64_t TWriteBudget::OnDisk(std::uint64_t bytes) const noexcept {
    // With blocks of 4096, sizes 0 and 4096 take one block and 4097 takes two. Adding FBlock - 1
    // before dividing could wrap.
    const std::uint64_t blocks = std::max<std::uint64_t>(bytes / FBlock + (bytes % FBlock != 0 ? 1 : 0), 1);
    // A size this large never fits anyway; the product must not wrap to a small one.
    if (blocks > std::numeric_limits<std::uint64_t>::max() / FBlock)
        return std::numeric_limits<std::uint64_t>::max();
    return blocks * FBlock;
}

TArchiveResult<TWriteBudget::TReservation> TWriteBudget::Reserve(std::uint64_t bytes) {
    // A failed exchange reloads `left` and the check runs again, so two threads cannot both take
    // the last bytes.
    std::uint64_t left = FLeft.load();
    do {
        if (bytes > left) {
            if (TArchiveStatus withinCeiling = FitsCeiling(bytes); !withinCeiling.Ok())
                return std::move(withinCeiling).Problem();
            return TArchiveProblem{NcScratchFull, "room for " + std::to_string(left >> 20) + " MiB more"};
        }
    } while (!FLeft.compare_exchange_weak(left, left - bytes));
    // The own share is taken first and must go back when the shared room refuses.
    if (FAdmission && !FAdmission->TakeRoom(bytes)) {
        FLeft.fetch_add(bytes);
        return TArchiveProblem{NcTooLarge, "no room beside the other archives being searched"};
    }
    return TReservation(*this, bytes);
}
