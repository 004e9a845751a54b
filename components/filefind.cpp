/*
 * Walks folder trees for entries whose names fit a pattern and, when contents are tested, whose
 * text the matcher accepts. Execute lists each start folder once and hands that listing to
 * SearchListed for each pattern; SearchListed handles the fitting entries first and then descends
 * through SearchDir. ExecuteFiles skips the walk but shares HandleEntry. Both runs start with
 * Begin, and a stop travels up through FAborted and Finished, which the loops check after each
 * entry or subfolder.
 */
#include "filefind.h"

#include "filesearch.h"
#include "inouterror.h"
#include "namemask.h"

#include <utility>

namespace {

constexpr int kTooManyOpenFiles = 4;

bool IsDotOrDotDot(const std::string& name) noexcept {
    return name == "." || name == "..";
}

// A start folder's entries; throws EFileFindChDir when it cannot be listed.
std::vector<TSearchRec> ListStartDir(const std::string& dir) {
    try {
        return FindFiles(dir, "*", faExcludable);
    } catch (const EInOutError& error) {
        throw EFileFindChDir(error.what());
    }
}

} // namespace

TFileFind::TFileFind() {
    FSplitter.SetBreakString(";");
    FMatcher.SetSourceIsFile(true);
    // HandleEntry assigns through front(), so the list must hold its one element from the start.
    FMatcherSource.resize(1);
}

std::string TFileFind::JoinList(const TStringList& list) const {
    // The splitter is mutable scratch shared with SplitList, so even this const method overwrites
    // its text and list.
    FSplitter.SetStringList(list);
    FSplitter.Rejoin();
    return FSplitter.BaseString();
}

TStringList TFileFind::SplitList(const std::string& text) {
    FSplitter.SetBaseString(text);
    FSplitter.BreakApart();
    return FSplitter.StringList();
}

std::string TFileFind::FilePattern() const {
    return JoinList(FPatterns);
}

void TFileFind::SetFilePattern(const std::string& value) {
    FPatterns = SplitList(value);
}

std::string TFileFind::StartDir() const {
    return JoinList(FStartDirs);
}

void TFileFind::SetStartDir(const std::string& value) {
    FStartDirs = SplitList(value);
    for (std::string& dir : FStartDirs)
        dir = TrimDirName(dir);
}

void TFileFind::SetStartDirs(const TStringList& dirs) {
    FStartDirs.clear();
    for (const std::string& dir : dirs)
        if (!dir.empty())
            FStartDirs.push_back(TrimDirName(dir));
}

void TFileFind::SetFileType(TFileType value) noexcept {
    static constexpr std::pair<TFileAttr, std::uint16_t> bits[] = {{ftReadOnly, faReadOnly},   {ftHidden, faHidden},
                                                                   {ftSystem, faSysFile},      {ftVolumeID, faVolumeID},
                                                                   {ftDirectory, faDirectory}, {ftArchive, faArchive}};
    FFileType = value;
    // ftNormal has no bit in the table: a set of ftNormal alone gives 0, the value FAttr starts
    // with, and plain files need no bit to pass.
    FAttr = 0;
    for (const auto& [member, bit] : bits)
        if (value.Contains(member))
            FAttr |= bit;
}

std::string TFileFind::TrimDirName(const std::string& name) {
    // One slash goes at most: "/a/" becomes "/a" and "/a//" becomes "/a/", while the size test
    // keeps the root.
    if (name.size() > 1 && name.back() == '/')
        return name.substr(0, name.size() - 1);
    return name;
}

void TFileFind::Begin() {
    // Earlier results are dropped before anything is listed or opened, so after an exception
    // FoundFiles holds only this run's files.
    FFoundFiles.clear();
    FFirstHit = TFirstHit();
    FAborted = false;
    FMatcher.SetCaseSensitive(FMatchCaseSensitive);
    FMatcher.SetPattern(FMatchString);
    FMatcher.OnProgress = OnProgress;
}

void TFileFind::Execute() {
    Begin();
    for (const std::string& dir : FStartDirs) {
        const std::vector<TSearchRec> entries = ListStartDir(dir);
        for (const std::string& pattern : FPatterns) {
            SearchListed(dir, entries, pattern);
            if (Finished())
                return;
        }
    }
}

void TFileFind::ExecuteFiles(const TStringList& paths) {
    Begin();
    for (const std::string& path : paths) {
        FAborted = OnProgress && OnProgress();
        if (FAborted)
            return;
        HandleEntry(path);
        if (Finished())
            return;
    }
}

// One listing serves both the files and the subfolders: every entry with its attributes.
void TFileFind::SearchDir(const std::string& here, const std::string& pattern) {
    SearchListed(here, FindFiles(here, "*", faExcludable), pattern);
}

void TFileFind::SearchListed(const std::string& here, const std::vector<TSearchRec>& entries,
                             const std::string& pattern) {
    // The excludable attributes that FileType did not ask for. One of them is enough to skip an
    // entry, so an entry carrying two needs both allowed.
    const std::uint16_t excluded = faExcludable & static_cast<std::uint16_t>(~FAttr);
    for (const TSearchRec& entry : entries) {
        if ((entry.Attr & excluded) || !NameFitsMask(entry.Name, pattern))
            continue;
        FAborted = OnProgress && OnProgress();
        if (FAborted)
            return;
        HandleEntry(JoinPath(here, entry.Name));
        if (Finished())
            return;
    }
    if (!FRecursive)
        return;
    // The folder bit alone: hidden and system folders are never entered, whatever FileType holds.
    constexpr std::uint16_t notEntered = faHidden | faSysFile | faVolumeID;
    // Goes over the whole listing again, so a folder is entered even when its name does not fit
    // the pattern or FileType leaves folders out.
    for (const TSearchRec& entry : entries) {
        // Entering "." or ".." would lead the walk back to this folder or its parent without end,
        // and a link could close such a loop too.
        if ((entry.Attr & faDirectory) && !(entry.Attr & notEntered) && !entry.IsLink && !IsDotOrDotDot(entry.Name))
            SearchDir(JoinPath(here, entry.Name), pattern);
        if (Finished())
            return;
    }
}

void TFileFind::HandleEntry(std::string path) {
    const bool testContents = FMatchEnabled && !FMatchString.empty();
    if (testContents) {
        FMatcherSource.front() = path;
        FMatcher.SetSourceFiles(FMatcherSource);
        try {
            const bool matches = FMatcher.Execute();
            // Taken over before the result is tested, so that a stop inside a file that did not
            // match still ends the callers' loops.
            FAborted = FMatcher.Aborted();
            if (!matches)
                return;
        } catch (const EInOutError& error) {
            if (error.ErrorCode() == kTooManyOpenFiles)
                throw EFileFindOutOfResources("Trop de fichiers.");
            throw;
        }
    }
    if (FFoundFiles.empty()) {
        FFirstHit.File = path;
        if (testContents) {
            // Copied now, while the matcher's last run is the one for this file; later finds leave
            // FFirstHit alone.
            const TLineExcerpt& line = FMatcher.HitLine();
            FFirstHit.Line = line.Line;
            FFirstHit.CutBefore = line.CutBefore;
            FFirstHit.CutAfter = line.CutAfter;
        }
    }
    FFoundFiles.push_back(std::move(path));
}
