#include "archivesearcher.h"

#include "scratchfolder.h"

#include <algorithm>

TArchiveSearcher::TArchiveSearcher(TScratchFolder& scratch, std::function<bool()> stopAsked,
                                   std::function<void(int, const std::string&)> onNotice)
    : FScratch(scratch) {
    FZipMaster.SetExtrOptions(ExtrDirNames);
    FZipMaster.SetExtrBaseDir(FScratch.HandlePath());
    FZipMaster.OnMessage = std::move(onNotice);
    FZipMaster.OnProgress = stopAsked;
    FFileFind.OnProgress = std::move(stopAsked);
    FFileFind.SetFilePattern("*.*");
    FFileFind.SetMatchEnabled(true);
    // A hit needs only whether an archive holds the text, and where first.
    FFileFind.SetStopAtFirstHit(true);
    FZipMaster.BeginBatch();
}

TArchiveSearcher::~TArchiveSearcher() {
    FZipMaster.EndBatch();
}

TArchiveSearcher::TOutcome TArchiveSearcher::Search(const std::string& path, const std::string& nextPath,
                                                    const TSearchSettings& settings) {
    FFileFind.SetMatchString(settings.Text);
    FFileFind.SetMatchCaseSensitive(settings.CaseSensitive);
    FZipMaster.SetZipFilename(path);
    FZipMaster.Extract(settings.MemberFilters);
    // The next archive is read and unpacked on other threads while this one's files are searched
    // and removed; its files are written only after that.
    if (!nextPath.empty() && !FZipMaster.Aborted())
        FZipMaster.ReadAhead(nextPath, settings.MemberFilters);
    if (!FZipMaster.Aborted())
        FindInExtractedFiles();
    const bool dropped = FZipMaster.Aborted() || FFileFind.Aborted();
    const bool hit = !dropped && !FFileFind.FoundFiles().empty();
    EmptyTempDir();
    return dropped ? TOutcome::Dropped : hit ? TOutcome::Hit : TOutcome::NoHit;
}

// When the extractor wrote every member it was asked for, the finder is sent to just the folders
// that hold its files: the scratch folder keeps the folders of earlier archives, empty, and listing
// them all for every archive would cost more than the search. Otherwise it walks the whole folder.
void TArchiveSearcher::FindInExtractedFiles() {
    const std::string& base = FScratch.HandlePath();
    if (!FZipMaster.WroteAllListed()) {
        FFileFind.SetRecursive(true);
        FFileFind.SetStartDirs(TStringList{base});
        FFileFind.Execute();
        return;
    }
    TStringList folders;
    for (const std::string& file : FZipMaster.WrittenFiles()) {
        const std::size_t slash = file.rfind('/');
        std::string folder = slash == std::string::npos ? base : base + "/";
        if (slash != std::string::npos)
            folder.append(file, 0, slash);
        folders.push_back(std::move(folder));
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    FFileFind.SetRecursive(false);
    FFileFind.SetStartDirs(folders);
    FFileFind.Execute();
}

TSearchHit TArchiveSearcher::LastHit() const {
    const TFileFind::TFirstHit& first = FFileFind.FirstHit();
    const std::string base = FScratch.HandlePath() + "/";
    const std::string written = first.File.starts_with(base) ? first.File.substr(base.size()) : first.File;
    TSearchHit hit;
    hit.Member = FZipMaster.StoredNameAt(written);
    if (hit.Member.empty())
        hit.Member = written; // a file the extractor did not write this time
    hit.Line = first.Line;
    hit.CutBefore = first.CutBefore;
    hit.CutAfter = first.CutAfter;
    return hit;
}

// Every file below the scratch folder goes, through the handle held on it, while its folders stay
// for the next archive. A scratch folder no longer found where it was made ends the run.
void TArchiveSearcher::EmptyTempDir() {
    if (!FScratch.StillInPlace())
        throw EScratchFolderMoved();
    if (!FZipMaster.WroteAllListed() || !FScratch.RemoveFiles(FZipMaster.WrittenFiles(), FZipMaster.FoldersMade()))
        FScratch.EmptyFiles();
}
