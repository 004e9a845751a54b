/*
 * Sorts file entries, in the archive's order, into those that hold bytes, those that share another
 * entry's and those that must wait. Take maps names to indexes in FFiles, so several names reach
 * one record. Once a record gains its Holder, its waiting names move to FReleased for Released to
 * hand out; Unreleased gives those left at the end.
 */
#include "hardlinks.h"

#include "libarchivereader.h"

#include <utility>

std::size_t THardLinks::FileNamed(const std::string& name) const {
    const auto found = FByName.find(name);
    return found == FByName.end() ? NoFile : found->second;
}

void THardLinks::Name(const std::string& name, std::size_t file) {
    FByName.insert_or_assign(name, file);
}

THardLinks::TDecision THardLinks::Take(const TLibarchiveEntry& entry) {
    const bool carriesBytes = entry.SizeSet && entry.Size > 0;
    if (entry.LinkTarget.empty()) {
        // A cpio names a file that has several names only through the first of them.
        if (FBytesWithLastName && entry.Links <= 1)
            return {TPlace::Own};
        FFiles.push_back({});
        Name(entry.Name, FFiles.size() - 1);
        TFile& file = FFiles.back();
        // With names a, b and c and the bytes on c, a waits here, b joins it through its link, and
        // c releases both with its own Number.
        if (FBytesWithLastName && !carriesBytes) {
            file.Waiting.push_back(entry.Name);
            return {TPlace::Waits};
        }
        file.Holder = entry.Number;
        file.Size = entry.Size;
        return {TPlace::Own};
    }
    std::size_t named = FileNamed(entry.LinkTarget);
    if (carriesBytes) {
        if (named == NoFile) {
            FFiles.push_back({});
            named = FFiles.size() - 1;
        }
        TFile& file = FFiles[named];
        // The first entry with bytes stays the Holder; a later one still keeps its own.
        if (!file.Holder) {
            file.Holder = entry.Number;
            file.Size = entry.Size;
            for (std::string& waiting : file.Waiting)
                FReleased.push_back({std::move(waiting), entry.Number, entry.Size});
            file.Waiting.clear();
        }
        Name(entry.Name, named);
        return {TPlace::Own};
    }
    // The name is not recorded, so an earlier file of that name stays reachable.
    if (named == NoFile)
        return {TPlace::PassBy};
    Name(entry.Name, named);
    TFile& file = FFiles[named];
    if (file.Holder)
        return {TPlace::Linked, *file.Holder, file.Size};
    file.Waiting.push_back(entry.Name);
    return {TPlace::Waits};
}

std::vector<THardLinks::TName> THardLinks::Released() {
    // Leaves FReleased empty, so no name is given twice.
    return std::exchange(FReleased, {});
}

std::vector<THardLinks::TName> THardLinks::Unreleased() {
    std::vector<TName> names;
    for (TFile& file : FFiles) {
        for (std::string& waiting : file.Waiting)
            names.push_back({std::move(waiting), std::nullopt, 0});
        file.Waiting.clear();
    }
    return names;
}
