#include "otherextract.h"

#include "extractprogress.h"
#include "libarchivereader.h"
#include "noticebook.h"
#include "outputfiles.h"
#include "zipentry.h"
#include "zipfilechoice.h"
#include "zipunpack.h"

#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t WriteChunk = 256u << 10;
// What a member that writes more than it declared draws from the budget at a time.
constexpr std::uint64_t ExtraReservation = 1u << 20;

// The planner's view of a member: its name, declared size and encryption; nothing is shared
// and nothing is packed in a ZIP method.
TZipEntry EntryOf(const TLibarchiveEntry& member, std::uint64_t index) {
    TZipEntry entry;
    entry.Index = index;
    entry.Name = member.Name;
    entry.Size = member.Size;
    entry.Encrypted = member.Encrypted;
    return entry;
}

// Reads the member to its end piece by piece, handing each piece to `take`, which returns a status;
// a stop asked of `progress` ends it.
template <class Take> TArchiveStatus ReadPieces(TLibarchiveReader& archive, TExtractProgress& progress, Take take) {
    auto chunk = std::make_unique_for_overwrite<unsigned char[]>(WriteChunk);
    for (;;) {
        if (progress.During())
            return StoppedProblem();
        TArchiveResult<std::size_t> got = archive.Read(chunk.get(), WriteChunk);
        if (!got.Ok())
            return std::move(got).Problem();
        if (got.Value() == 0)
            return {};
        if (TArchiveStatus taken = take(chunk.get(), got.Value()); !taken.Ok())
            return taken;
    }
}

// The member's bytes read to their end without a file: the reading alone shows a damaged member.
TArchiveStatus ReadThrough(TLibarchiveReader& archive, TExtractProgress& progress) {
    return ReadPieces(archive, progress, [](const unsigned char*, std::size_t) { return TArchiveStatus(); });
}

// The member's bytes written to `leaf`, drawn from `budget` beyond `reservation` as they come.
TArchiveStatus WriteMember(TLibarchiveReader& archive, TWriteBudget& budget, TWriteBudget::TReservation reservation,
                           std::uint64_t declared, const TFolderHandle& folder, const std::string& leaf,
                           TExtractProgress& progress) {
    TArchiveResult<TOutputFile> created = TOutputFile::Create(folder, leaf);
    if (!created.Ok())
        return std::move(created).Problem();
    std::vector<TWriteBudget::TReservation> reservations;
    reservations.push_back(std::move(reservation));
    std::uint64_t reserved = budget.OnDisk(declared);
    std::uint64_t written = 0;
    const TArchiveStatus read = ReadPieces(archive, progress, [&](const unsigned char* piece, std::size_t size) {
        written += size;
        while (written > reserved) {
            TArchiveResult<TWriteBudget::TReservation> more = budget.Reserve(ExtraReservation);
            if (!more.Ok())
                return TArchiveStatus(std::move(more).Problem());
            reservations.push_back(std::move(more).Value());
            reserved += ExtraReservation;
        }
        return created.Value().Write(piece, size);
    });
    if (!read.Ok())
        return read;
    if (TArchiveStatus committed = created.Value().Commit(); !committed.Ok())
        return committed;
    for (TWriteBudget::TReservation& kept : reservations)
        kept.Keep();
    return {};
}

std::string JoinedPath(const TMemberPath& path) {
    std::string joined;
    for (const std::string& folder : path.Folders)
        (joined += folder) += '/';
    return joined + path.Leaf;
}

} // namespace

TExtractResult ExtractOtherMembers(TLibarchiveReader& archive, const TStringList& filters,
                                   const TExtractSettings& settings, TExtractProgress& progress, TNoticeBook& notices) {
    TArchiveResult<TExtractFolders> folders = TExtractFolders::Open(settings.BaseDir);
    if (!folders.Ok()) {
        notices.AddGeneral(folders.Problem());
        return {};
    }
    TWriteBudget budget(folders.Value().BaseFd(), settings.WriteCeiling, settings.Admission);
    // The file's size is no bound on what a member declares: members are streamed, never held.
    const TMemberPlanner planner(filters, settings, std::numeric_limits<std::uint64_t>::max(), budget);
    TWrittenPaths written(settings.SkipEmptyMembers);
    TFirstFile first;
    archive.SetProgress(&progress);
    TExtractResult result;
    result.AllWritten = true;
    for (std::uint64_t index = 0;; ++index) {
        if (progress.BetweenMembers())
            break;
        TArchiveResult<const TLibarchiveEntry*> next = archive.Next();
        if (!next.Ok()) {
            if (!progress.Stopped())
                notices.AddGeneral(next.Problem());
            result.AllWritten = false;
            break;
        }
        if (next.Value() == nullptr)
            break;
        const TLibarchiveEntry& member = *next.Value();
        if (member.Kind == TLibarchiveEntry::TKind::Other)
            continue;
        // A folder entry is known by its kind, whatever its name ends with.
        TZipEntry entry = EntryOf(member, index);
        if (member.Kind == TLibarchiveEntry::TKind::Folder && !IsFolderEntry(entry.Name))
            entry.Name += '/';
        if (!planner.Wanted(entry))
            continue;
        TArchiveResult<TMemberPlan> plan = planner.Plan(entry);
        TArchiveStatus outcome = plan.Ok() ? TArchiveStatus() : TArchiveStatus(plan.Problem());
        bool firstCandidate = false;
        std::string relative;
        if (outcome.Ok()) {
            TMemberPlan& chosen = plan.Value();
            relative = JoinedPath(chosen.Path);
            // A size of 0 that may only mean that the archive does not tell it, or an empty member
            // that replaces a file written before, gets its file after all.
            const bool replaces = !chosen.Path.Leaf.empty() && written.Contains(relative);
            if (!chosen.File && chosen.Way != TWriteWay::Folder && (!member.SizeExact || replaces))
                outcome = GiveFile(chosen, budget);
            if (outcome.Ok() && settings.FirstFileOnly && chosen.File) {
                const bool fits = planner.FitsFilters(entry);
                firstCandidate = FirstFileTakes(chosen, fits, first) && fits;
            }
        }
        if (outcome.Ok() && plan.Value().File) {
            TArchiveResult<TFolderHandle> folder = folders.Value().Folder(plan.Value().Path.Folders, budget);
            if (!folder.Ok())
                outcome = std::move(folder).Problem();
            else if (plan.Value().Way != TWriteWay::Folder)
                outcome = WriteMember(archive, budget, std::move(plan.Value().Reservation), member.Size, folder.Value(),
                                      plan.Value().Path.Leaf, progress);
        } else if (outcome.Ok() && plan.Value().Way != TWriteWay::Folder) {
            outcome = ReadThrough(archive, progress);
        }
        if (progress.Stopped()) {
            result.AllWritten = false;
            break;
        }
        if (!outcome.Ok()) {
            result.AllWritten = false;
            if (archive.Ended())
                notices.AddGeneral(outcome.Problem());
            else
                notices.Add(member.Name, outcome.Problem());
            continue;
        }
        if (plan.Value().Way == TWriteWay::Folder || !plan.Value().File)
            continue;
        if (!plan.Value().Path.Leaf.empty())
            written.Add(relative);
        if (firstCandidate) {
            if (auto madeWay = first.Keep(plan.Value().Path, index, folders.Value().BaseFd())) {
                result.StoredNames.erase(madeWay->RelativePath);
                --result.Written;
                // A file that could not make way would be found with the kept one.
                result.AllWritten = result.AllWritten && madeWay->Removed;
            }
        }
        ++result.Written;
        result.StoredNames[relative] = member.Name;
    }
    result.FoldersMade = folders.Value().Made();
    result.BytesWritten = budget.Drawn();
    return result;
}
