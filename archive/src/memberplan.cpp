/*
 * Decides for one ZIP member at a time whether it is asked for, whether it can be written, and in
 * which way. Wanted is the cheap first question on the name alone; Plan then runs the checks,
 * stops at the first problem and returns the path, the way and the reserved room together. The
 * planner's own fields stay as they were set, but each plan for a file draws on the shared write
 * budget.
 */
#include "memberplan.h"

#include "inflatepool.h"
#include "ziparchive.h"
#include "zipunpack.h"

#include <string>
#include <utility>

TMemberPlanner::TMemberPlanner(const TStringList& filters, const TExtractSettings& settings, std::uint64_t archiveSize,
                               TWriteBudget& budget)
    : FFilters(filters), FNestedArchiveMasks(settings.NestedArchiveMasks), FDirNames(settings.DirNames),
      FSkipEmpty(settings.SkipEmptyMembers), FSifts(static_cast<bool>(settings.MayHoldText)),
      FBaseLength(settings.BaseDir.size()), FWholeBufferLimit(settings.WholeBufferLimit), FArchiveSize(archiveSize),
      FBudget(budget) {}

bool TMemberPlanner::Wanted(const TZipEntry& entry) const {
    return FitsFilters(entry) || NestedArchive(entry);
}

bool TMemberPlanner::FitsFilters(const TZipEntry& entry) const {
    return MemberFitsFilters(entry.Name, FFilters);
}

bool TMemberPlanner::NestedArchive(const TZipEntry& entry) const {
    // The test for an empty list is needed because MemberFitsFilters takes one to mean that
    // everything fits, which would make every member a nested archive.
    return !FNestedArchiveMasks.empty() && MemberFitsFilters(entry.Name, FNestedArchiveMasks);
}

TWriteWay TMemberPlanner::WayOf(const TZipEntry& entry) const noexcept {
    // MemberOutputPath leaves a folder entry, and only a folder entry, without a leaf.
    if (IsFolderEntry(entry.Name))
        return TWriteWay::Folder;
    // A packed size beyond the archive's own cannot be true, so no whole buffer is planned on the
    // strength of it.
    if (!FitsWholeBuffer(entry, FWholeBufferLimit) || entry.PackedSize > FArchiveSize)
        return TWriteWay::Stream;
    return entry.Size < TInflateJobs::SmallestJob ? TWriteWay::WholeHere : TWriteWay::WholeOnThreads;
}

TArchiveStatus TMemberPlanner::CheckContent(const TZipEntry& entry) const {
    if (entry.Encrypted)
        return TArchiveProblem{NcEncrypted, {}};
    if (!CanUnpack(entry.Method))
        return TArchiveProblem{NcUnsupportedMethod, "method " + std::to_string(entry.Method)};
    return {};
}

TArchiveResult<TMemberPlan> TMemberPlanner::Plan(const TZipEntry& entry) const {
    if (TArchiveStatus own = entry.OwnData(); !own.Ok())
        return std::move(own).Problem();
    TArchiveResult<TMemberPath> path = MemberOutputPath(entry.Name);
    if (!path.Ok())
        return std::move(path).Problem();
    // Done before the limits are checked, so that dropped folders count towards neither depth nor
    // length. A folder entry is left with an empty path.
    if (!FDirNames)
        path.Value().Folders.clear();
    if (!FitsPathLimits(path.Value(), FBaseLength))
        return TArchiveProblem{NcUnsafeName, {}};
    const TWriteWay way = WayOf(entry);
    // A folder entry leaves before the encryption and method checks and reserves nothing, as it
    // has no bytes to unpack.
    if (way == TWriteWay::Folder)
        return TMemberPlan{std::move(path).Value(), way, !FSkipEmpty, false, {}};
    if (TArchiveStatus content = CheckContent(entry); !content.Ok())
        return std::move(content).Problem();
    // An empty archive inside is still written: opening it gives its notice.
    if (FSkipEmpty && way == TWriteWay::WholeHere && entry.Size == 0 && !NestedArchive(entry))
        return TMemberPlan{std::move(path).Value(), way, false, false, {}};
    // Reserved last, so that a member refused by an earlier check, or one that gets no file, takes
    // no room from the others.
    TArchiveResult<TWriteBudget::TReservation> reserved = FBudget.Reserve(FBudget.OnDisk(entry.Size));
    if (!reserved.Ok())
        return std::move(reserved).Problem();
    // Sifting looks at the unpacked bytes all at once, which a streamed member never offers.
    const bool sifted = FSifts && way != TWriteWay::Stream && !NestedArchive(entry);
    return TMemberPlan{std::move(path).Value(), way, true, sifted, std::move(reserved).Value()};
}
