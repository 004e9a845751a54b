// The search run behind the Go button: walks the folders, has each archive's fitting members
// extracted into the scratch folder, tests them and lists the archives with a hit.
#include "mainform.h"

#include "bytetext.h"
#include "filelistbox.h"
#include "filesearch.h"
#include "folderlistbox.h"
#include "inouterror.h"
#include "resultlistbox.h"
#include "scratchfolder.h"
#include "userinteraction.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

// Ends a run after its own box was shown; the run's clean-up still happens, nothing is reported.
struct TRunCancelled {};

// Window events are let through at most this often: painting the progress bar and the window for
// every archive or folder would dominate a fast run, and a stop still takes effect at once.
constexpr auto EventInterval = std::chrono::milliseconds(20);

// Running out of memory or file handles makes the rest of a run pointless: such a failure ends it
// instead of skipping the one folder.
bool EndsTheRun(const EInOutError& error) {
    const int code = error.ErrorCode();
    return code == EInOutError::CodeFromErrno(EMFILE, TPathKind::Folder) ||
           code == EInOutError::CodeFromErrno(ENFILE, TPathKind::Folder) ||
           code == EInOutError::CodeFromErrno(ENOMEM, TPathKind::Folder);
}

} // namespace

void TForm1::GoBtnClick() {
    if (GoBtn->text() == QLatin1String("Go"))
        RunSearch();
    else
        AbortSearch = true;
}

void TForm1::RunSearch() {
    AbortSearch = false;
    FRunning = true;
    FRunReport.Clear();
    GoBtn->setText(QStringLiteral("Abort"));
    ResultsBox->clear();
    // The start folder's archives as they are now, not as they were when the list moved there.
    FileBox->Reread();
    SetRunControlsEnabled(false);
    QCoreApplication::processEvents();
    FLastEvents = std::chrono::steady_clock::now();
    try {
        if (CreateTempDir()) {
            ZipMaster.SetExtrBaseDir(FScratch->HandlePath());
            // A row needs only whether an archive holds the text, and where first.
            FileFind.SetStopAtFirstHit(true);
            // A long archive keeps the window painting and can be stopped in the middle.
            ZipMaster.OnProgress = [this] { return StopAsked(); };
            FileFind.OnProgress = [this] { return StopAsked(); };
            ZipMaster.BeginBatch();
            FVisitedFolders.clear();
            SearchDirTree();
        }
    } catch (const TRunCancelled&) {
    } catch (...) {
        EndRun();
        throw;
    }
    EndRun();
}

// Restores everything a run changed, whether it ended normally, by a stop or by an error, then
// shows the run's problems in one box.
void TForm1::EndRun() {
    ZipMaster.EndBatch();
    ProgressBar->setValue(ProgressBar->minimum());
    FScratch.reset();
    FRunning = false;
    GoBtn->setText(QStringLiteral("Go"));
    setWindowTitle(QStringLiteral("Glimber"));
    SetRunControlsEnabled(true);
    if (!FRunReport.Empty()) {
        const std::string text = FRunReport.Text();
        FRunReport.Clear();
        UserInteraction().ShowMessage(text);
    }
    if (FCloseAfterRun) {
        FCloseAfterRun = false;
        close();
    }
}

bool TForm1::CreateTempDir() {
    FScratch.reset();
    const std::optional<std::string> temp = SystemTempDir();
    if (!temp) {
        UserInteraction().ShowError("Cannot Get Temp Directory");
        FCloseAfterRun = true;
        return false;
    }
    FScratch = TScratchFolder::Create(*temp);
    if (!FScratch) {
        UserInteraction().ShowError("Cannot Create Directory {" + JoinPath(*temp, ScratchFolderPrefix) + "XXXXXX}");
        FCloseAfterRun = true;
        return false;
    }
    return true;
}

std::string TForm1::TempDir() const {
    return FScratch ? FScratch->Path() : std::string();
}

// Records a folder of this run's walk; false when the walk has been there already (through a link).
bool TForm1::MarkVisited(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0)
        return true; // entering it will report why it cannot be entered
    return FVisitedFolders.emplace(st.st_dev, st.st_ino).second;
}

bool TForm1::EventsDue() const {
    return std::chrono::steady_clock::now() - FLastEvents >= EventInterval;
}

// Lets window events through when the last time is EventInterval ago.
void TForm1::LetEventsThrough() {
    if (!EventsDue())
        return;
    QCoreApplication::processEvents();
    FLastEvents = std::chrono::steady_clock::now();
}

// Asked by the extractor and the finder while they work on one archive. A stop asked before the
// archive's work began lets it finish, as between archives; one asked during its work drops it.
bool TForm1::StopAsked() {
    LetEventsThrough();
    return AbortSearch && !FStopBeforeArchive;
}

// Moves the folder list to `folder`. A folder that cannot be entered or listed is noted in the
// run's report and skipped.
bool TForm1::EnterFolder(const std::string& folder) {
    try {
        if (folder.empty())
            DirectoryBox->OpenCurrent();
        else
            DirectoryBox->SetDirectory(folder);
        return true;
    } catch (const EInOutError& error) {
        if (EndsTheRun(error))
            throw;
        FRunReport.Add(error.ErrorCode(), error.what(), error.Path().empty() ? folder : error.Path());
        return false;
    }
}

// Searches the folder the list shows and, with subfolders included, queues its subfolders as the
// list read them, so the walk never lists a folder again to come back to it.
void TForm1::SearchShownFolder(std::vector<TWalkFolder>& pending) {
    SearchZipFiles();
    LetEventsThrough();
    if (!SubDir->isChecked())
        return;
    TWalkFolder walked;
    // The rows after the current folder's own, even when the user took the selection away.
    for (int row = DirectoryBox->CurrentFolderRow() + 1; row < DirectoryBox->count(); ++row)
        walked.Subfolders.push_back(DirectoryBox->RowPath(row));
    if (!walked.Subfolders.empty())
        pending.push_back(std::move(walked));
}

// Pre-order: the folder selected in the list, then each subfolder as the list orders them (by name
// without regard to case), each subtree before the next subfolder. Afterwards, or after a stop,
// the list is back at the folder where the run began.
void TForm1::SearchDirTree() {
    if (AbortSearch || !EnterFolder({}))
        return;
    const std::string home = DirectoryBox->Directory();
    MarkVisited(home);
    std::vector<TWalkFolder> pending;
    SearchShownFolder(pending);
    while (!pending.empty() && !AbortSearch) {
        TWalkFolder& parent = pending.back();
        if (parent.Next == parent.Subfolders.size()) {
            pending.pop_back();
            continue;
        }
        const std::string folder = std::move(parent.Subfolders[parent.Next++]);
        LetEventsThrough();
        if (MarkVisited(folder) && EnterFolder(folder))
            SearchShownFolder(pending);
    }
    if (DirectoryBox->Directory() != home) {
        try {
            DirectoryBox->SetDirectory(home);
        } catch (const EInOutError&) {
            // The start folder went away during the run; the list stays where the walk ended.
        }
    }
}

void TForm1::SearchZipFiles() {
    std::string prefix = FileBox->Directory();
    if (prefix.empty() || prefix.back() != '/')
        prefix.push_back('/');
    const TStringList archives = FileBox->Names();
    // An empty range would turn the bar into a busy indicator; one step keeps it plainly empty.
    ProgressBar->setMaximum(std::max(static_cast<int>(archives.size()), 1));
    bool folderRowAdded = false;
    int done = 0;
    for (std::size_t index = 0; index < archives.size(); ++index) {
        const std::string& archive = archives[index];
        if (AbortSearch)
            break;
        setWindowTitle(QStringLiteral("Glimbering: ") + ToQString(archive));
        // The bar repaints at once when its value changes, so it is set only when events go through.
        if (EventsDue()) {
            ProgressBar->setValue(done);
            LetEventsThrough();
        }

        FStopBeforeArchive = AbortSearch;
        const TStringList filters = FilterLines();
        ZipMaster.SetZipFilename(prefix + archive);
        ZipMaster.Extract(filters);
        // The next archive is read and unpacked on other threads while this one's files are
        // searched and removed; its files are written only after that.
        if (!AbortSearch && index + 1 < archives.size())
            ZipMaster.ReadAhead(prefix + archives[index + 1], filters);
        if (!ZipMaster.Aborted())
            SearchExtractedFiles();
        // An archive stopped in the middle is dropped: its files go, it is never listed.
        const bool stopped = ZipMaster.Aborted() || FileFind.Aborted();
        if (!stopped && !FileFind.FoundFiles().empty()) {
            if (!folderRowAdded)
                ResultsBox->AddFolderRow(prefix);
            folderRowAdded = true;
            ResultsBox->AddArchiveRow(archive, ArchiveHit());
        }
        EmptyTempDir(ZipMaster.ExtrBaseDir());
        if (stopped)
            break;
        ++done;
    }
    ProgressBar->setValue(ProgressBar->minimum());
}

// Tests the files extracted from one archive. When the extractor wrote every member it was asked
// for, the finder is sent to just the folders that hold its files: the scratch folder keeps the
// folders of earlier archives, empty, and listing them all for every archive would cost more than
// the search. Otherwise it walks the whole scratch folder.
void TForm1::SearchExtractedFiles() {
    const std::string& base = FScratch->HandlePath();
    if (!ZipMaster.WroteAllListed()) {
        FileFind.SetRecursive(true);
        FileFind.SetStartDirs(TStringList{base});
        FileFind.Execute();
        return;
    }
    TStringList folders;
    for (const std::string& file : ZipMaster.WrittenFiles()) {
        const std::size_t slash = file.rfind('/');
        std::string folder = slash == std::string::npos ? base : base + "/";
        if (slash != std::string::npos)
            folder.append(file, 0, slash);
        folders.push_back(std::move(folder));
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    FileFind.SetRecursive(false);
    FileFind.SetStartDirs(folders);
    FileFind.Execute();
}

// Where the text was found in the archive just searched: the member as the archive stores its name,
// and the line that matched.
TArchiveHit TForm1::ArchiveHit() const {
    const TFileFind::TFirstHit& first = FileFind.FirstHit();
    const std::string base = FScratch->HandlePath() + "/";
    const std::string written = first.File.starts_with(base) ? first.File.substr(base.size()) : first.File;
    TArchiveHit hit;
    hit.Member = ZipMaster.StoredNameAt(written);
    if (hit.Member.empty())
        hit.Member = written; // a file the extractor did not write this time
    hit.Line = first.Line;
    hit.CutBefore = first.CutBefore;
    hit.CutAfter = first.CutAfter;
    return hit;
}

// Every file below the scratch folder goes, through the handle held on it, while its folders stay
// for the next archive; `dir` is the path the extractor was given. A scratch folder no longer found where it was made
// ends the run.
void TForm1::EmptyTempDir(const std::string& dir) {
    if (!FScratch || dir != FScratch->HandlePath() || !FScratch->StillInPlace()) {
        UserInteraction().ShowError("Directories Changed");
        FCloseAfterRun = true;
        throw TRunCancelled{};
    }
    if (!ZipMaster.WroteAllListed() || !FScratch->RemoveFiles(ZipMaster.WrittenFiles(), ZipMaster.FoldersMade()))
        FScratch->EmptyFiles();
}

// During a run notices are gathered for the box at its end; nothing modal stops the run.
void TForm1::ZipMasterMessage(int errCode, const std::string& message) {
    if (errCode == 0 || errCode == 100)
        return;
    if (FRunning) {
        FRunReport.Add(errCode, message, ZipMaster.ZipFilename());
        return;
    }
    TRunReport single;
    single.Add(errCode, message, ZipMaster.ZipFilename());
    UserInteraction().ShowMessage(single.Text());
}
