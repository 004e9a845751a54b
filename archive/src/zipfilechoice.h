#pragma once

#include "memberplan.h"
#include "zipfirstfile.h"

#include <string>
#include <unordered_set>

// Which planned members get a file after all, and which do not: the same for a ZIP and for the
// formats that libarchive reads.

// With SkipEmptyMembers, the files written so far by this extraction: a later empty member of the
// same name gets its file after all, so that it replaces the earlier one as it always did.
class TWrittenPaths {
public:
    explicit TWrittenPaths(bool kept) : FKept(kept) {}
    void Add(const std::string& path) {
        if (FKept)
            FPaths.insert(path);
    }
    bool Contains(const std::string& path) const { return FPaths.contains(path); }

private:
    bool FKept;
    std::unordered_set<std::string> FPaths;
};

// Turns a member planned without a file into one written here, its block reserved.
TArchiveStatus GiveFile(TMemberPlan& plan, TWriteBudget& budget);

// With FirstFileOnly, whether the member gets its file: a member that fits the filters does when
// its file would be found before the one kept so far, and is then written here, so that whether
// it could be is known at once; a member that only fits a nested archive mask does while no file
// is kept, since the archives inside are looked into only when this level holds no file. Folder
// entries make no folder. A member left without a file draws nothing on the budget.
bool FirstFileTakes(TMemberPlan& plan, bool fitsFilters, const TFirstFile& first);
