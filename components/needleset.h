#pragma once

#include "literalfinder.h"

#include <cstddef>
#include <string_view>
#include <vector>

// A few runs of bytes looked for together (TLiteralFinder each): where the first of them fits.
class TNeedleSet {
public:
    // A fit: where it begins and how many bytes it takes.
    struct TFit {
        std::size_t At = std::string_view::npos;
        std::size_t Size = 0;
        bool Found() const noexcept { return At != std::string_view::npos; }
    };

    TNeedleSet() = default;
    explicit TNeedleSet(const std::vector<TByteRun>& runs);

    bool Empty() const noexcept { return FFinders.empty(); }
    // The bytes of the longest run.
    std::size_t MostSize() const noexcept;
    // Whether `other` looks for the same runs in the same order.
    bool SameRuns(const TNeedleSet& other) const noexcept;

    // Looks through one text from front to back: each call finds the first fit at or after `from`,
    // which must not go back. Each run's next fit is kept, so that a run that seldom fits is not
    // looked for again over the same bytes.
    class TScan {
    public:
        TScan(const TNeedleSet& needles, std::string_view text);
        TFit Next(std::size_t from);

    private:
        const TNeedleSet& FNeedles;
        std::string_view FText;
        std::vector<std::size_t> FNext; // of each run: its next fit at or after FFrom, npos when none
        std::vector<bool> FKnown;
    };

private:
    std::vector<TLiteralFinder> FFinders;
};
