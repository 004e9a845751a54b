// The search run behind the Go button: walks the folders, has each archive's fitting members
// extracted into the scratch folder, tests them and lists the archives with a hit.
#include "mainform.h"

#include "bytetext.h"
#include "entrylisting.h"
#include "filelistbox.h"
#include "filesearch.h"
#include "folderlistbox.h"
#include "resultlistbox.h"
#include "scratchfolder.h"
#include "userinteraction.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ends a run after its own box was shown; the run's clean-up still happens, nothing is reported.
struct TRunCancelled {};

bool LessIgnoringCase(const TSearchRec& a, const TSearchRec& b) {
    return NameLessIgnoringCase(a.Name, b.Name);
}

bool IsDotOrDotDot(const std::string& name) {
    return name == "." || name == "..";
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
    GoBtn->setText(QStringLiteral("Abort"));
    ResultsBox->clear();
    // The start folder's archives as they are now, not as they were when the list moved there.
    FileBox->Reread();
    SetRunControlsEnabled(false);
    QCoreApplication::processEvents();
    try {
        if (CreateTempDir()) {
            ZipMaster.SetExtrBaseDir(FTempDir);
            FileFind.SetStartDir(FTempDir);
            // Files left by an earlier run must not make the first archive a false hit.
            EmptyTempDir(FTempDir);
            ZipMaster.BeginBatch();
            FVisitedFolders.clear();
            MarkVisited(DirectoryBox->RowPath(DirectoryBox->ItemIndex()));
            SearchDirTree();
        }
    } catch (const TRunCancelled&) {
    } catch (...) {
        EndRun();
        throw;
    }
    EndRun();
}

// Restores everything a run changed, whether it ended normally, by a stop or by an error.
void TForm1::EndRun() {
    ZipMaster.EndBatch();
    ProgressBar->setValue(ProgressBar->minimum());
    RemoveScratchFolder();
    FRunning = false;
    GoBtn->setText(QStringLiteral("Go"));
    setWindowTitle(QStringLiteral("Glimber"));
    SetRunControlsEnabled(true);
    if (FCloseAfterRun) {
        FCloseAfterRun = false;
        close();
    }
}

void TForm1::RemoveScratchFolder() {
    if (FTempDir.empty())
        return;
    try {
        EmptyTempDir(FTempDir);
    } catch (...) {
        // Whatever could not be emptied stays; the next run empties it first.
    }
    rmdir(FTempDir.c_str());
}

bool TForm1::CreateTempDir() {
    FTempDir.clear();
    const std::optional<std::string> temp = SystemTempDir();
    if (!temp) {
        UserInteraction().ShowError("Cannot Get Temp Directory");
        FCloseAfterRun = true;
        return false;
    }
    FTempDir = JoinPath(*temp, "GLTemp");
    if (!MakeScratchFolder(FTempDir)) {
        UserInteraction().ShowError("Cannot Create Directory {" + FTempDir + "}");
        FTempDir.clear();
        FCloseAfterRun = true;
        return false;
    }
    return true;
}

// Records a folder of this run's walk; false when the walk has been there already (through a link).
bool TForm1::MarkVisited(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0)
        return true; // entering it will report why it cannot be entered
    return FVisitedFolders.emplace(st.st_dev, st.st_ino).second;
}

void TForm1::SearchDirTree() {
    if (AbortSearch)
        return;
    DirectoryBox->OpenCurrent();
    SearchZipFiles();
    QCoreApplication::processEvents();
    if (!SubDir->isChecked())
        return;
    const int parentRow = DirectoryBox->ItemIndex();
    const int subfolders = DirectoryBox->count() - 1 - parentRow;
    for (int i = 1; i <= subfolders && !AbortSearch; ++i) {
        DirectoryBox->SetItemIndex(parentRow + i);
        if (MarkVisited(DirectoryBox->RowPath(parentRow + i)))
            SearchDirTree();
        // The parent's row has the same index in the child's listing; opening it brings the
        // parent's listing back before the next subfolder is taken.
        DirectoryBox->SetItemIndex(parentRow);
        DirectoryBox->OpenCurrent();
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
    for (const std::string& archive : archives) {
        if (AbortSearch)
            break;
        setWindowTitle(QStringLiteral("Glimbering: ") + ToQString(archive));
        QCoreApplication::processEvents();

        ZipMaster.FSpecArgs = FilterLines();
        ZipMaster.SetZipFilename(prefix + archive);
        ZipMaster.Extract();
        FileFind.Execute();
        if (!FileFind.FoundFiles().empty()) {
            if (!folderRowAdded)
                ResultsBox->AddFolderRow(prefix);
            folderRowAdded = true;
            ResultsBox->AddArchiveRow(archive, ArchiveHit());
        }
        EmptyTempDir(ZipMaster.ExtrBaseDir());
        ProgressBar->setValue(ProgressBar->value() + 1);
    }
    ProgressBar->setValue(ProgressBar->minimum());
}

// Where the text was found in the archive just searched: the first file found, named by its path below the scratch
// folder.
TArchiveHit TForm1::ArchiveHit() const {
    TArchiveHit hit;
    const std::string& file = FileFind.FoundFiles().front();
    const std::string base = FTempDir + "/";
    hit.Member = file.starts_with(base) ? file.substr(base.size()) : file;
    return hit;
}

void TForm1::EmptyTempDir(const std::string& dir) {
    if (!IsSameOrBelow(dir, FTempDir)) {
        UserInteraction().ShowError("Directories Changed");
        FCloseAfterRun = true;
        throw TRunCancelled{};
    }
    for (const TSearchRec& file : FindFiles(dir, "*", 0))
        DeleteInScratch(JoinPath(dir, file.Name), false);

    std::vector<TSearchRec> folders = FindFiles(dir, "*", faDirectory);
    std::erase_if(folders, [](const TSearchRec& f) { return !(f.Attr & faDirectory) || IsDotOrDotDot(f.Name); });
    std::sort(folders.begin(), folders.end(), LessIgnoringCase);
    for (const TSearchRec& folder : folders) {
        const std::string path = JoinPath(dir, folder.Name);
        if (folder.IsLink) {
            DeleteInScratch(path, false); // a link is deleted as a link, never followed
            continue;
        }
        EmptyTempDir(path);
        DeleteInScratch(path, true);
    }
}

// The one place that deletes: only strictly below the scratch folder. A failure leaves the entry.
void TForm1::DeleteInScratch(const std::string& path, bool isFolder) {
    if (path == FTempDir || !IsSameOrBelow(path, FTempDir)) {
        UserInteraction().ShowError("Directories Changed");
        FCloseAfterRun = true;
        throw TRunCancelled{};
    }
    if (isFolder)
        rmdir(path.c_str());
    else
        unlink(path.c_str());
}

void TForm1::ZipMasterMessage(int errCode, const std::string& message) {
    if (errCode == 0 || errCode == 100)
        return;
    UserInteraction().ShowMessage("Error " + std::to_string(errCode) + " " + message + " in file " +
                                  ZipMaster.ZipFilename());
}
