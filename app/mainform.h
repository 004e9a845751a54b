#pragma once

#include "errorreport.h"
#include "filefind.h"
#include "scratchfolder.h"
#include "zipmaster.h"

#include <QWidget>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
class TResultListBox;
struct TArchiveHit;

// The main window: picks the folder, the archive mask, the member filters and the search text,
// and runs the search behind its Go button on the user-interface thread.
class TForm1 : public QWidget {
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
    void ResultsBoxDblClick();
    // The menu a right click on result row `row` brings up: Open, Open Containing Folder and Copy Path on an
    // archive row; Open Folder and Copy Path on a folder row.
    std::unique_ptr<QMenu> ResultsBoxMenu(int row);
    void ZipMasterMessage(int errCode, const std::string& message);

    // The search run.
    void RunSearch();
    bool CreateTempDir();
    void SearchDirTree();
    void SearchZipFiles();
    void EmptyTempDir(const std::string& dir);
    void SearchExtractedFiles();

    // Settings file.
    void FormCreate();
    void FormClose();

    bool Running() const { return FRunning; }
    // The scratch folder of the run under way; empty between runs.
    std::string TempDir() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    void SetTabOrder();
    void SetRunControlsEnabled(bool enabled);
    void EndRun();
    // A folder of the walk whose subfolders are being taken, in the folder list's order.
    struct TWalkFolder {
        TStringList Subfolders;
        std::size_t Next = 0;
    };
    bool MarkVisited(const std::string& folder);
    bool EnterFolder(const std::string& folder);
    void SearchShownFolder(std::vector<TWalkFolder>& pending);
    bool EventsDue() const;
    void LetEventsThrough();
    bool StopAsked();
    TArchiveHit ArchiveHit() const;
    void EscapePressed();
    void ShowResultsBoxMenu(const QPoint& position);
    TStringList FilterLines() const;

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
    TResultListBox* ResultsBox = nullptr;

    TZipMaster ZipMaster;
    TFileFind FileFind;
    TAboutBox* FAboutBox = nullptr;
    THelpWindow* FHelpWindow = nullptr;

    std::string FSettingsPath;
    std::unique_ptr<TScratchFolder> FScratch; // held for the whole run
    TRunReport FRunReport;                    // the run's problems, shown when it ends
    std::chrono::steady_clock::time_point FLastEvents;
    bool AbortSearch = false;
    bool FStopBeforeArchive = false; // the archive in hand was named before the stop: it is finished
    bool FRunning = false;
    bool FCloseAfterRun = false;
    std::set<std::pair<unsigned long, unsigned long>> FVisitedFolders; // (device, inode) of this run
};
