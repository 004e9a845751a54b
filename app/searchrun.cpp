// The window's part of a search run: it reads the controls, hands the search what they say, and
// shows what the search tells it, letting window events through as it goes.
#include "mainform.h"

#include "bytetext.h"
#include "filelistbox.h"
#include "folderlistbox.h"
#include "innerarchives.h"
#include "inouterror.h"
#include "resultlistbox.h"
#include "runcaption.h"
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
    Label3->setToolTip({});
    Label3->setAccessibleDescription({});
    ProblemsBtn->setVisible(false);
    ProgressBar->setVisible(true);
    ResultsBox->clear();
    FHitSettings.clear();
    FHitOrders.clear();
    SetRunControlsEnabled(false);
    QCoreApplication::processEvents();
    FLastEvents = std::chrono::steady_clock::now();
    bool searched = false;
    try {
        if (CreateTempDir()) {
            SearchDirTree();
            searched = true;
            FRunCounts.Finished = !AbortSearch;
        }
    } catch (const EScratchFolderMoved& error) {
        searched = true;
        UserInteraction().ShowError(error.what());
        FCloseAfterRun = true;
    } catch (...) {
        ShowHowTheRunEnded();
        EndRun();
        throw;
    }
    if (searched)
        ShowHowTheRunEnded();
    EndRun();
}

// A stopped run must never look like a finished one: the caption over the results says which it
// was, and how far it got, within the width of the results; its tooltip says it in full.
void TForm1::ShowHowTheRunEnded() {
    const int room = ResultsBox->geometry().right() + 1 - Label3->x();
    Label3->setText(RunCaption(FRunCounts, Label3->fontMetrics(), room));
    Label3->setToolTip(RunCaptionDetails(FRunCounts));
    Label3->setAccessibleDescription(Label3->toolTip());
    Label3->resize(std::min(Label3->sizeHint().width(), room), Label3->height());
}

// Restores everything a run changed, whether it ended normally, by a stop or by an error, and says
// how many problems the run met.
void TForm1::EndRun() {
    FSearch.EndRun();
    ProgressBar->setValue(ProgressBar->minimum());
    FRunning = false;
    FWalkFolder.clear();
    GoBtn->setText(QStringLiteral("Go"));
    setWindowTitle(QStringLiteral("Glimber"));
    SetRunControlsEnabled(true);
    ShowProblemCount();
    if (FCloseAfterRun) {
        FCloseAfterRun = false;
        close();
    }
}

// The progress bar is idle between runs: the problems' button takes its place when there are any.
void TForm1::ShowProblemCount() {
    const std::size_t count = FSearch.Notices().Count();
    ProblemsBtn->setText(count == 1 ? QStringLiteral("1 problem met \u2013 Show\u2026")
                                    : QStringLiteral("%1 problems met \u2013 Show\u2026").arg(count));
    // Encrypted archives that no password opened are said too: the window offers to open them.
    const std::size_t closed = FSearch.LockedArchives().size();
    ProblemsBtn->setToolTip(
        closed == 0   ? QString()
        : closed == 1 ? QStringLiteral("1 encrypted archive is closed; the list offers to search it with a password")
                      : QStringLiteral("%1 encrypted archives are closed; the list offers to search them with a "
                                       "password")
                            .arg(closed));
    ProblemsBtn->setAccessibleDescription(
        closed == 0 ? QStringLiteral("Lists the problems the last search met, archive by archive")
                    : ProblemsBtn->toolTip());
    ProgressBar->setVisible(count == 0);
    ProblemsBtn->setVisible(count > 0);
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
// painted then, so that is when the progress bar is set and the folder list is moved to the folder
// the walk is in: moving it for every folder would cost more than searching a small folder.
void TForm1::LetEventsThrough() {
    if (!EventsDue())
        return;
    ProgressBar->setValue(FArchivesDone);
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

void TForm1::ArchiveBegun(const std::string& folder, const std::string& archive) {
    setWindowTitle(QStringLiteral("Glimbering: ") + ToQString(archive));
    FArchiveInHand = folder + archive;
    LetEventsThrough();
    FSearch.SetMemberFilters(FilterLines());
}

void TForm1::Hit(const TSearchHit& hit) {
    if (FSearchingClosed) {
        PlaceHit(hit);
        return;
    }
    if (!FFolderRowAdded)
        ResultsBox->AddFolderRow(hit.Folder);
    FFolderRowAdded = true;
    ResultsBox->AddArchiveRow(hit.Archive,
                              TArchiveHit{ShownPlace(hit.Member, hit.Place), hit.Line, hit.CutBefore, hit.CutAfter});
    FHitSettings[hit.Folder + hit.Archive] = hit.Settings;
    FHitOrders[hit.Folder + hit.Archive] = hit.Order;
    ++FRunCounts.Listed;
}

void TForm1::ArchiveDone(bool dropped) {
    if (dropped) {
        FRunCounts.StoppedInside = FArchiveInHand;
        return;
    }
    ++FArchivesDone;
    ++FRunCounts.Searched;
}

void TForm1::FolderDone() {
    FArchivesDone = 0;
    ProgressBar->setValue(ProgressBar->minimum());
}

// A stop takes effect at once; the search finishes the archive in hand when it is done soon.
bool TForm1::MayGoOn() {
    LetEventsThrough();
    return !AbortSearch;
}
