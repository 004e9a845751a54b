#include "zipfilechoice.h"

#include <utility>

TArchiveStatus GiveFile(TMemberPlan& plan, TWriteBudget& budget) {
    TArchiveResult<TWriteBudget::TReservation> block = budget.Reserve(budget.OnDisk(0));
    if (!block.Ok())
        return std::move(block).Problem();
    plan.File = true;
    plan.Way = TWriteWay::WholeHere;
    plan.Reservation = std::move(block).Value();
    return {};
}

bool FirstFileTakes(TMemberPlan& plan, bool fitsFilters, const TFirstFile& first) {
    if (plan.Way != TWriteWay::Folder && (fitsFilters ? first.Takes(plan.Path) : !first.Kept())) {
        if (fitsFilters && plan.Way == TWriteWay::WholeOnThreads)
            plan.Way = TWriteWay::WholeHere;
        return true;
    }
    plan.File = false;
    plan.Reservation = {};
    return false;
}
