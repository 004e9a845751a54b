#include "needleset.h"

#include <algorithm>

TNeedleSet::TNeedleSet(const std::vector<TByteRun>& runs) {
    FFinders.reserve(runs.size());
    for (const TByteRun& run : runs)
        FFinders.emplace_back(run);
}

std::size_t TNeedleSet::MostSize() const noexcept {
    std::size_t most = 0;
    for (const TLiteralFinder& finder : FFinders)
        most = std::max(most, finder.Size());
    return most;
}

bool TNeedleSet::SameRuns(const TNeedleSet& other) const noexcept {
    return std::equal(FFinders.begin(), FFinders.end(), other.FFinders.begin(), other.FFinders.end(),
                      [](const TLiteralFinder& a, const TLiteralFinder& b) { return a.Run() == b.Run(); });
}

TNeedleSet::TScan::TScan(const TNeedleSet& needles, std::string_view text)
    : FNeedles(needles), FText(text), FNext(needles.FFinders.size(), 0), FKnown(needles.FFinders.size(), false) {}

TNeedleSet::TFit TNeedleSet::TScan::Next(std::size_t from) {
    TFit best;
    for (std::size_t i = 0; i < FNext.size(); ++i) {
        if (!FKnown[i] || (FNext[i] != std::string_view::npos && FNext[i] < from)) {
            FNext[i] = FNeedles.FFinders[i].Find(FText, from);
            FKnown[i] = true;
        }
        if (FNext[i] != std::string_view::npos && (!best.Found() || FNext[i] < best.At))
            best = {FNext[i], FNeedles.FFinders[i].Size()};
    }
    return best;
}
