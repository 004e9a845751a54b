/*
 * Finds the first place in a text where one of several byte runs fits with its followers right
 * behind it. A scan takes candidates from each run's finder, tries the followers recursively at
 * each, and then picks the lowest position among the runs. It remembers those positions between
 * calls, so the starting points it is given must not decrease.
 */
#include "needleset.h"

#include <algorithm>

TNeedleSet::TNeedleSet(const std::vector<TByteRun>& runs, std::vector<std::vector<TByteRun>> followers)
    : FFollowers(std::move(followers)) {
    FFinders.reserve(runs.size());
    for (const TByteRun& run : runs)
        FFinders.emplace_back(run);
}

// Bounds the bytes that a whole fit can take: runs of 3 and 5 bytes with one follower set of 1 and
// 2 bytes give 5 + 2 = 7.
std::size_t TNeedleSet::MostSize() const noexcept {
    std::size_t most = 0;
    for (const TLiteralFinder& finder : FFinders)
        most = std::max(most, finder.Size());
    for (const std::vector<TByteRun>& follower : FFollowers) {
        std::size_t longest = 0;
        for (const TByteRun& run : follower)
            longest = std::max(longest, run.Values.size());
        most += longest;
    }
    return most;
}

bool TNeedleSet::SameRuns(const TNeedleSet& other) const noexcept {
    return FFollowers == other.FFollowers &&
           std::equal(FFinders.begin(), FFinders.end(), other.FFinders.begin(), other.FFinders.end(),
                      [](const TLiteralFinder& a, const TLiteralFinder& b) { return a.Run() == b.Run(); });
}

namespace {

bool FitsAt(const TByteRun& run, std::string_view text, std::size_t at) noexcept {
    // `at` must not exceed the text's size, or this unsigned subtraction wraps.
    if (run.Values.size() > text.size() - at)
        return false;
    // A value of 0x61 with fold 0x20 takes both 0x41 and 0x61; a value must already contain its
    // fold's bits.
    for (std::size_t i = 0; i < run.Values.size(); ++i)
        if ((static_cast<unsigned char>(text[at + i]) | static_cast<unsigned char>(run.Folds[i])) !=
            static_cast<unsigned char>(run.Values[i]))
            return false;
    return true;
}

} // namespace

// Whether the followers from `follower` on fit one after the other from `at`.
bool TNeedleSet::Followed(std::string_view text, std::size_t at, std::size_t follower) const noexcept {
    if (follower == FFollowers.size())
        return true;
    // Spellings may differ in length, so when the rest fails after one of them, the next is tried.
    for (const TByteRun& run : FFollowers[follower])
        if (FitsAt(run, text, at) && Followed(text, at + run.Values.size(), follower + 1))
            return true;
    return false;
}

TNeedleSet::TScan::TScan(const TNeedleSet& needles, std::string_view text)
    : FNeedles(needles), FText(text), FNext(needles.FFinders.size(), 0), FKnown(needles.FFinders.size(), false) {}

TNeedleSet::TFit TNeedleSet::TScan::Next(std::size_t from) {
    TFit best;
    for (std::size_t i = 0; i < FNext.size(); ++i) {
        if (!FKnown[i] || (FNext[i] != std::string_view::npos && FNext[i] < from)) {
            FNext[i] = Find(i, from);
            FKnown[i] = true;
        }
        if (FNext[i] != std::string_view::npos && (!best.Found() || FNext[i] < best.At))
            best = {FNext[i], FNeedles.FFinders[i].Size()};
    }
    return best;
}

std::size_t TNeedleSet::TScan::Find(std::size_t run, std::size_t from) const noexcept {
    const TLiteralFinder& finder = FNeedles.FFinders[run];
    std::size_t at = finder.Find(FText, from);
    // Goes on by one byte rather than by the run's length, since an overlapping fit may have the
    // right followers.
    while (at != std::string_view::npos && !FNeedles.Followed(FText, at + finder.Size()))
        at = finder.Find(FText, at + 1);
    return at;
}
