#pragma once

#include "archivesearch.h"
#include "runcaption.h"
#include "searchevents.h"

#include <QWidget>
#include <chrono>
#include <map>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TAboutBox;
class TDriveComboBox;
class TFileListBox;
class TFolderListBox;
class THelpWindow;
class TMatchesWindow;
class TOpenedMembers;
class TResultListBox;

// The main window: picks the folder, the archive mask, the member filters and the search text,
// and runs the search behind its Go button on the user-interface thread, showing what the search
// tells it as it goes.
class TForm1 : public QWidget, private TSearchEvents {
    Q_OBJECT
public:
    // `settingsPath` is the settings file read now and written when the window closes.
    explicit TForm1(std::string settingsPath, QWidget* parent = nullptr);
    ~TForm1() override;

    // The About box that AboutBtn shows (not owned); without one the button does nothing.
    void SetAboutBox(TAboutBox* aboutBox) { FAboutBox = aboutBox; }

    // Handlers.
    void GoBtnClick();
    void SearchBoxChange();
    void CaseBoxClick();
    void ZipfileBoxChange();
    void AboutBtnClick();
    void HelpBtnClick();
    // Shows the problems the last run met.
    void ProblemsBtnClick();
    void ResultsBoxDblClick();
    // The menu a right click on result row `row` brings up: Show Matches, Open, Open Containing Folder and Copy
    // Path on an archive row; Open Folder and Copy Path on a folder row; then, on any row or none, Copy All Results and
    // Save Results when there are rows.
    std::unique_ptr<QMenu> ResultsBoxMenu(int row);
    // Opens a window with every matching line of the listed archive at `archive` (its full path),
    // found with the settings the run searched it with; null when no such archive is listed.
    TMatchesWindow* ShowMatches(const std::string& archive);

    // The search run: the window's part of it; the walk and each archive's work are the search's.
    void RunSearch();
    bool CreateTempDir();
    void SearchDirTree();

    // Shows `folder` (a path as bytes, relative to the current folder or absolute) in the folder
    // list, so that Go searches it: the folder given on the command line or dropped on the window.
    // An error box says why when it cannot be shown.
    void SelectFolder(const std::string& folder);

    // Settings file.
    void FormCreate();
    void FormClose();

    bool Running() const { return FRunning; }
    // The scratch folder of the run under way; empty between runs.
    std::string TempDir() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    void DescribeControls();
    void ConnectHandlers();
    void SetTabOrder();
    void SetRunControlsEnabled(bool enabled);
    void EndRun();
    void ShowProblemCount();
    void ShowHowTheRunEnded();
    bool EventsDue() const;
    void LetEventsThrough();
    void ShowWalkFolder();
    // What the search tells the window.
    void FolderEntered(const std::string& folder, const TStringList& archives) override;
    void ArchiveBegun(const std::string& folder, const std::string& archive) override;
    void Hit(const TSearchHit& hit) override;
    void ArchiveDone(bool dropped) override;
    void FolderDone() override;
    bool MayGoOn() override;
    void EscapePressed();
    void ShowResultsBoxMenu(const QPoint& position);
    void SaveResultsAs();
    TStringList FilterLines() const;
    // Encrypted archives that no password opened, searched again with one (passwordsearch.cpp).
    void ShowRunProblems();
    bool SearchClosedArchives(const std::vector<TArchivePlace>& closed);
    void AddPassword(TSecretBytes password);
    void PlaceHit(const TSearchHit& hit);
    int RowForHit(const TSearchHit& hit, bool& withFolderRow) const;

    TDriveComboBox* DriveBox = nullptr;
    TFolderListBox* DirectoryBox = nullptr;
    QCheckBox* SubDir = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* ZipfileBox = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* FileFilters = nullptr;
    TFileListBox* FileBox = nullptr;
    QLabel* Label2 = nullptr;
    QCheckBox* CaseBox = nullptr;
    QLineEdit* SearchBox = nullptr;
    QPushButton* AboutBtn = nullptr;
    QPushButton* GoBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QLabel* Label3 = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* ProblemsBtn = nullptr;
    TResultListBox* ResultsBox = nullptr;

    TArchiveSearch FSearch{*this};
    TAboutBox* FAboutBox = nullptr;
    THelpWindow* FHelpWindow = nullptr;
    TOpenedMembers* FOpenedMembers = nullptr; // made on first need; removes what it wrote when the window goes
    std::map<std::string, TSharedSettings> FHitSettings; // by listed archive's full path
    std::map<std::string, std::uint64_t> FHitOrders;     // their places in the walk's order, by the same
    // Every password given while the window is open, tried on every run after; only ever in memory.
    TPasswords FPasswords;
    bool FSearchingClosed = false; // closed archives are searched again: their hits take their places

    std::string FSettingsPath;
    std::chrono::steady_clock::time_point FLastEvents;
    std::string FWalkFolder;    // the folder whose archives the search takes, without a final "/"
    int FArchivesDone = 0;      // of that folder's archives
    std::string FArchiveInHand; // the full path of the archive begun last
    TRunCounts FRunCounts;
    bool FFolderRowAdded = false;
    bool AbortSearch = false;
    bool FRunning = false;
    bool FCloseAfterRun = false;
};
