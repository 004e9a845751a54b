// The window's part of a search run: it reads the controls, hands the search what they say, and
// shows what the search tells it, letting window events through as it goes.
#include "mainform.h"

#include "bytetext.h"
#include "filelistbox.h"
#include "folderlistbox.h"
#include "innerarchives.h"
#include "inouterror.h"
#include "resultlistbox.h"
#include "userinteraction.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

namespace {

// Window events are let through at most this often: painting the progress bar and the window for
// every archive or folder would dominate a fast run, and a stop still takes effect at once.
constexpr auto EventInterval = std::chrono::milliseconds(20);

std::string WithoutFinalSlash(std::string folder) {
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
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
    FRunCounts = {};
    GoBtn->setText(QStringLiteral("Abort"));
    Label3->setText(QStringLiteral("Results "));
    ResultsBox->clear();
    FHitSettings.clear();
    SetRunControlsEnabled(false);
    QCoreApplication::processEvents();
    FLastEvents = std::chrono::steady_clock::now();
    bool searched = false;
    bool ended = false;
    try {
        if (CreateTempDir()) {
            SearchDirTree();
            searched = true;
            ended = !AbortSearch;
        }
    } catch (const EScratchFolderMoved& error) {
        searched = true;
        UserInteraction().ShowError(error.what());
        FCloseAfterRun = true;
    } catch (...) {
        ShowHowTheRunEnded(false);
        EndRun();
        throw;
    }
    if (searched)
        ShowHowTheRunEnded(ended);
    EndRun();
}

// A stopped run must never look like a finished one: the caption over the results says which it
// was, and how far it got.
void TForm1::ShowHowTheRunEnded(bool finished) {
    Label3->setText(finished
                        ? QStringLiteral("Results: %1 of %2 archives").arg(FRunCounts.Listed).arg(FRunCounts.Searched)
                        : QStringLiteral("Results: stopped after %1 of %2 archives")
                              .arg(FRunCounts.Searched)
                              .arg(FRunCounts.Found));
    Label3->adjustSize();
}

// Restores everything a run changed, whether it ended normally, by a stop or by an error, then
// shows the run's problems in one box.
void TForm1::EndRun() {
    FSearch.EndRun();
    ProgressBar->setValue(ProgressBar->minimum());
    FRunning = false;
    FInArchive = false;
    FWalkFolder.clear();
    GoBtn->setText(QStringLiteral("Go"));
    setWindowTitle(QStringLiteral("Glimber"));
    SetRunControlsEnabled(true);
    if (!FSearch.Notices().Empty())
        UserInteraction().ShowProblems(FSearch.Notices().Text());
    if (FCloseAfterRun) {
        FCloseAfterRun = false;
        close();
    }
}

bool TForm1::CreateTempDir() {
    try {
        FSearch.BeginRun();
        return true;
    } catch (const EScratchFolder& error) {
        UserInteraction().ShowError(error.what());
        FCloseAfterRun = true;
        return false;
    }
}

std::string TForm1::TempDir() const {
    return FSearch.ScratchPath();
}

// The search starts at the folder selected in the list, opened as a double-click would open it,
// and the list follows the walk. Afterwards, or after a stop, the list is back where the run began.
void TForm1::SearchDirTree() {
    if (AbortSearch)
        return;
    const int selected = DirectoryBox->ItemIndex();
    std::string start = selected >= 0 ? DirectoryBox->RowPath(selected) : DirectoryBox->Directory();
    try {
        DirectoryBox->OpenCurrent();
        start = DirectoryBox->Directory();
    } catch (const EInOutError&) {
        // The search cannot list it either, and says so among the run's problems.
    }
    const std::string home = DirectoryBox->Directory();
    FSearch.SetArchiveMask(FileBox->Mask());
    FSearch.SetSubfolders(SubDir->isChecked());
    FSearch.SearchTree(start);
    FWalkFolder.clear();
    if (DirectoryBox->Directory() != home) {
        try {
            DirectoryBox->SetDirectory(home);
        } catch (const EInOutError&) {
            // The start folder went away during the run; the list stays where the walk ended.
        }
    }
}

bool TForm1::EventsDue() const {
    return std::chrono::steady_clock::now() - FLastEvents >= EventInterval;
}

// Lets window events through when the last time is EventInterval ago. The window can only be
// painted then, so that is when the folder list is moved to the folder the walk is in: moving it
// for every folder would cost more than searching a small folder.
void TForm1::LetEventsThrough() {
    if (!EventsDue())
        return;
    ShowWalkFolder();
    QCoreApplication::processEvents();
    FLastEvents = std::chrono::steady_clock::now();
}

// Moves the folder list to the folder the walk is in, during a run.
void TForm1::ShowWalkFolder() {
    if (FWalkFolder.empty() || DirectoryBox->Directory() == FWalkFolder)
        return;
    try {
        DirectoryBox->SetDirectory(FWalkFolder);
    } catch (const EInOutError&) {
        // Gone since the search listed it; the search tells what it found there.
    }
}

void TForm1::FolderEntered(const std::string& folder, const TStringList& archives) {
    FWalkFolder = WithoutFinalSlash(folder);
    FFolderRowAdded = false;
    FArchivesDone = 0;
    FRunCounts.Found += static_cast<int>(archives.size());
    // An empty range would turn the bar into a busy indicator; one step keeps it plainly empty.
    ProgressBar->setMaximum(std::max(static_cast<int>(archives.size()), 1));
}

void TForm1::ArchiveBegun(const std::string&, const std::string& archive) {
    setWindowTitle(QStringLiteral("Glimbering: ") + ToQString(archive));
    // The bar repaints at once when its value changes, so it is set only when events go through.
    if (EventsDue()) {
        ProgressBar->setValue(FArchivesDone);
        LetEventsThrough();
    }
    FInArchive = true;
    FStopBeforeArchive = AbortSearch;
    FSearch.SetMemberFilters(FilterLines());
}

void TForm1::Hit(const TSearchHit& hit) {
    if (!FFolderRowAdded)
        ResultsBox->AddFolderRow(hit.Folder);
    FFolderRowAdded = true;
    ResultsBox->AddArchiveRow(hit.Archive,
                              TArchiveHit{ShownPlace(hit.Member, hit.Place), hit.Line, hit.CutBefore, hit.CutAfter});
    FHitSettings[hit.Folder + hit.Archive] = hit.Settings;
    ++FRunCounts.Listed;
}

void TForm1::ArchiveDone(bool dropped) {
    FInArchive = false;
    if (!dropped) {
        ++FArchivesDone;
        ++FRunCounts.Searched;
    }
}

void TForm1::FolderDone() {
    ProgressBar->setValue(ProgressBar->minimum());
}

// A stop asked before an archive's work began lets that archive finish, as between archives; one
// asked during its work drops it.
bool TForm1::MayGoOn() {
    LetEventsThrough();
    return !AbortSearch || (FInArchive && FStopBeforeArchive);
}
