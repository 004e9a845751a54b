/*
 * Works out once how much an archive may write, then lets threads draw on that amount without a
 * lock.
 */
#include "zipbudget.h"

#include <algorithm>
#include <sys/statvfs.h>

namespace {

constexpr std::uint64_t MinReserve = std::uint64_t{1} << 30;

std::uint64_t BudgetLimit(int folderFd, std::uint64_t ceiling) {
    struct statvfs info {};
    if (fstatvfs(folderFd, &info) != 0)
        return ceiling; // the writes themselves still stop at a full disk
    std::uint64_t free = std::uint64_t{info.f_bavail} * info.f_frsize;
    // With 100 GiB in all and 5 free, the reserve is 10 GiB and the limit 0, not a wrapped-around
    // number.
    std::uint64_t reserve = std::max(MinReserve, std::uint64_t{info.f_blocks} * info.f_frsize / 10);
    return std::min(ceiling, free - std::min(free, reserve));
}

} // namespace

TWriteBudget::TWriteBudget(int folderFd, std::uint64_t ceiling)
    : FLimit(BudgetLimit(folderFd, ceiling)), FLeft(FLimit) {}

bool TWriteBudget::Take(std::uint64_t bytes) noexcept {
    std::uint64_t left = FLeft.load();
    do {
        // A failed exchange reloads `left`, so the fit is checked afresh: of two threads taking 6
        // from 10, the second sees 4 and gets false.
        if (bytes > left)
            return false;
    } while (!FLeft.compare_exchange_weak(left, left - bytes));
    return true;
}
