#pragma once

#include <atomic>
#include <cstdint>

// How much one archive may write: what the extraction folder's file system has free less a
// reserve that keeps the machine usable (the larger of 1 GiB and a tenth of the file system), and
// never more than a ceiling. Members take their share before they are written and give it back
// when their file is removed. Safe to use from several threads.
class TWriteBudget {
public:
    TWriteBudget(int folderFd, std::uint64_t ceiling);
    // False, taking nothing, when `bytes` no longer fit.
    bool Take(std::uint64_t bytes) noexcept;
    void GiveBack(std::uint64_t bytes) noexcept { FLeft.fetch_add(bytes); }
    std::uint64_t Limit() const noexcept { return FLimit; }

private:
    std::uint64_t FLimit;
    std::atomic<std::uint64_t> FLeft;
};
