#pragma once

#include "literalfinder.h"

#include <cstddef>
#include <string_view>
#include <vector>

// A few runs of bytes looked for together (TLiteralFinder each): where the first of them fits. A
// run may have to be followed by one of several runs in turn, as the characters that follow a run
// of a pattern may each be spelt in several ways: those are compared where a run fits, which is
// far cheaper than looking for every way of spelling them all.
class TNeedleSet {
public:
    // A fit: where it begins and how many bytes it takes.
    struct TFit {
        std::size_t At = std::string_view::npos;
        std::size_t Size = 0;
        bool Found() const noexcept { return At != std::string_view::npos; }
    };

    TNeedleSet() = default;
    // `followers`: what must follow a run for it to fit, one of each in turn.
    explicit TNeedleSet(const std::vector<TByteRun>& runs, std::vector<std::vector<TByteRun>> followers = {});

    bool Empty() const noexcept { return FFinders.empty(); }
    // The bytes of the longest run with the longest of each of its followers.
    std::size_t MostSize() const noexcept;
    // Whether `other` looks for the same runs and followers in the same order.
    bool SameRuns(const TNeedleSet& other) const noexcept;

    // Looks through one text from front to back: each call finds the first fit at or after `from`,
    // which must not go back. Each run's next fit is kept, so that a run that seldom fits is not
    // looked for again over the same bytes.
    class TScan {
    public:
        TScan(const TNeedleSet& needles, std::string_view text);
        // The fit's size is that of its run, without the followers.
        TFit Next(std::size_t from);

    private:
        std::size_t Find(std::size_t run, std::size_t from) const noexcept;

        const TNeedleSet& FNeedles;
        std::string_view FText;
        std::vector<std::size_t> FNext; // of each run: its next fit at or after FFrom, npos when none
        std::vector<bool> FKnown;
    };

private:
    bool Followed(std::string_view text, std::size_t at, std::size_t follower = 0) const noexcept;

    std::vector<TLiteralFinder> FFinders;
    std::vector<std::vector<TByteRun>> FFollowers;
};
