#include "mainform.h"

#include "aboutbox.h"
#include "bytetext.h"
#include "drivecombobox.h"
#include "errorreport.h"
#include "filelistbox.h"
#include "folderlistbox.h"
#include "formsettings.h"
#include "helpwindow.h"
#include "inouterror.h"
#include "matcheswindow.h"
#include "openedmembers.h"
#include "resultlistbox.h"
#include "resultsexport.h"
#include "userinteraction.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <type_traits>

namespace {

template <class Control> Control* Place(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* control = new Control(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// A caption that the desktop's font makes wider than its designed box grows to the right, as a
// self-sizing caption would; the layout leaves room for that beside every label and check box.
template <class Control>
Control* PlaceCaptioned(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                        int height) {
    auto* control = Place<Control>(parent, name, left, top, width, height);
    control->setText(QLatin1String(caption));
    if constexpr (!std::is_same_v<Control, QLineEdit> && !std::is_same_v<Control, QPushButton>)
        control->resize(std::max(width, control->sizeHint().width()), height);
    return control;
}

// The designed look is an 8-point face on a 96-dpi screen: 11 pixels, whatever the desktop's face.
QFont DesignedFont(QFont font) {
    font.setPixelSize(11);
    return font;
}

constexpr QSize DesignedSize(387, 498);

// A path as the file manager shows it, without the trailing "/" a folder row keeps (the root stays "/").
QString ShownPath(std::string path) {
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return ToQString(path);
}

// The path as text to read, and as a file URI of its exact bytes, which a file manager pastes
// right even when the name is not UTF-8.
QMimeData* PathMimeData(const std::string& path) {
    auto* data = new QMimeData;
    data->setText(ShownPath(path));
    const QByteArray uri = "file://" + QByteArray::fromStdString(path).toPercentEncoding("/");
    data->setData(QStringLiteral("text/uri-list"), uri + "\r\n");
    return data;
}

} // namespace

TForm1::TForm1(std::string settingsPath, QWidget* parent) : QWidget(parent), FSettingsPath(std::move(settingsPath)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Glimber"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    // The border cannot be dragged, yet the window may be maximised: window managers refuse to maximise a window whose
    // smallest and largest sizes are equal, so only the smallest is fixed, and a normal window that is given another
    // size returns to the designed one (resizeEvent).
    setMinimumSize(DesignedSize);
    resize(DesignedSize);
    move(200, 112);
    setFont(DesignedFont(font()));
    CreateControls();
    DescribeControls();
    ConnectHandlers();
    SetTabOrder();

    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
    setAcceptDrops(true);
    DriveBox = Place<TDriveComboBox>(this, "DriveBox", 8, 8, 161, 19);
    DirectoryBox = Place<TFolderListBox>(this, "DirectoryBox", 8, 32, 161, 185);
    SubDir = PlaceCaptioned<QCheckBox>(this, "SubDir", "Include Sub-directories", 8, 224, 137, 17);
    Label4 = PlaceCaptioned<QLabel>(this, "Label4", "Zip file filter", 8, 248, 53, 13);
    ZipfileBox = PlaceCaptioned<QLineEdit>(this, "ZipfileBox", FormSettings::DefaultArchiveMask, 8, 264, 161, 21);
    Label1 = PlaceCaptioned<QLabel>(this, "Label1", "Search File Filters", 8, 296, 83, 13);
    FileFilters = Place<QPlainTextEdit>(this, "FileFilters", 8, 312, 161, 97);
    FileFilters->setLineWrapMode(QPlainTextEdit::NoWrap);
    FileFilters->setTabChangesFocus(true);
    FileBox = Place<TFileListBox>(this, "FileBox", 56, 392, 121, 17);
    FileBox->setVisible(false);
    FileBox->SetMask(FormSettings::DefaultArchiveMask);
    Label2 = PlaceCaptioned<QLabel>(this, "Label2", "Search Text", 8, 416, 58, 13);
    CaseBox = PlaceCaptioned<QCheckBox>(this, "CaseBox", "Case sensitive", 80, 416, 89, 17);
    SearchBox = Place<QLineEdit>(this, "SearchBox", 8, 434, 161, 21);
    AboutBtn = PlaceCaptioned<QPushButton>(this, "AboutBtn", "About", 16, 464, 57, 25);
    GoBtn = PlaceCaptioned<QPushButton>(this, "GoBtn", "Go", 104, 464, 177, 25);
    GoBtn->setDefault(true);
    HelpBtn = PlaceCaptioned<QPushButton>(this, "HelpBtn", "Help", 312, 464, 57, 25);
    Label3 = PlaceCaptioned<QLabel>(this, "Label3", "Results ", 184, 8, 38, 13);
    ProgressBar = Place<QProgressBar>(this, "ProgressBar", 184, 24, 193, 17);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    // In the idle progress bar's place after a run that met problems: the count is seen at once,
    // and the list only when asked for, so that it never covers the results.
    ProblemsBtn = Place<QPushButton>(this, "ProblemsBtn", 184, 24, 193, 17);
    ProblemsBtn->setVisible(false);
    ResultsBox = Place<TResultListBox>(this, "ResultsBox", 184, 40, 193, 417);
    ResultsBox->setContextMenuPolicy(Qt::CustomContextMenu);

    DirectoryBox->SetFileList(FileBox);
    DriveBox->SetDirList(DirectoryBox);
}

// What a screen reader says of each control: a name where the control shows none of its own (a
// box's name is its label's text, as a sighted user reads it), and what it is for where that helps.
// The labels are their boxes' buddies, so that the relation is told too.
void TForm1::DescribeControls() {
    const auto describe = [](QWidget* control, const char* name, const char* description) {
        if (name != nullptr)
            control->setAccessibleName(QString::fromUtf8(name));
        control->setAccessibleDescription(QString::fromUtf8(description));
    };
    describe(DriveBox, "Drive", "The place to search from: the root folder, your home folder or a mounted disk");
    describe(DirectoryBox, "Folders",
             "The folder to search, selected, below the folders on its path and above its subfolders; Enter opens "
             "the selected row");
    describe(SubDir, nullptr, "Searches the folders below the selected one too");
    describe(ZipfileBox, "Zip file filter", "Which files are archives: patterns such as *.zip, separated by ;");
    describe(FileFilters, "Search File Filters",
             "Which files inside the archives are read: one pattern per line, such as *.txt; empty reads every file");
    describe(SearchBox, "Search Text", "The text to look for in the lines of those files; * and ? are wildcards");
    describe(CaseBox, nullptr, "Tells upper-case from lower-case letters");
    describe(AboutBtn, nullptr, "Shows the program's name, version and maker");
    describe(GoBtn, nullptr, "Go starts the search; while it runs the button reads Abort and stops it");
    describe(HelpBtn, nullptr, "Shows the help page");
    describe(ProgressBar, "Progress", "How many archives of the folder being searched are done");
    describe(ProblemsBtn, nullptr, "Lists the problems the last search met, archive by archive");
    describe(ResultsBox, "Results",
             "The archives that hold the text, each below a row naming its folder; a double-click opens an "
             "archive, and its menu shows every match");
    describe(FileBox, "Archives in the folder", "The archives the selected folder holds");
    Label4->setBuddy(ZipfileBox);
    Label1->setBuddy(FileFilters);
    Label2->setBuddy(SearchBox);
    Label3->setBuddy(ResultsBox);
}

void TForm1::ConnectHandlers() {
    // Every handler runs under the standard error report: an error becomes a box, the loop goes on.
    const auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] { ReportErrors([this, handler] { (this->*handler)(); }); };
    };
    connect(GoBtn, &QPushButton::clicked, this, guarded(&TForm1::GoBtnClick));
    connect(SearchBox, &QLineEdit::textChanged, this, guarded(&TForm1::SearchBoxChange));
    connect(CaseBox, &QCheckBox::toggled, this, guarded(&TForm1::CaseBoxClick));
    connect(ZipfileBox, &QLineEdit::textChanged, this, guarded(&TForm1::ZipfileBoxChange));
    connect(AboutBtn, &QPushButton::clicked, this, guarded(&TForm1::AboutBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, guarded(&TForm1::HelpBtnClick));
    connect(ProblemsBtn, &QPushButton::clicked, this, guarded(&TForm1::ProblemsBtnClick));
    connect(ResultsBox, &QListWidget::itemDoubleClicked, this, guarded(&TForm1::ResultsBoxDblClick));
    connect(ResultsBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { ReportErrors([&] { ShowResultsBoxMenu(position); }); });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            guarded(&TForm1::EscapePressed));
    connect(DirectoryBox, &TFolderListBox::OpenFailed, this,
            [](const QString& message) { UserInteraction().ShowError(ToBytes(message)); });
}

void TForm1::SetTabOrder() {
    const QWidget* order[] = {DriveBox,    DirectoryBox, FileFilters, AboutBtn, GoBtn,     HelpBtn,
                              ProblemsBtn, ResultsBox,   CaseBox,     SubDir,   SearchBox, ZipfileBox};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
    ProgressBar->setFocusPolicy(Qt::NoFocus);
    FileBox->setFocusPolicy(Qt::NoFocus);
}

void TForm1::SearchBoxChange() {
    FSearch.SetText(ToBytes(SearchBox->text()));
}

void TForm1::CaseBoxClick() {
    FSearch.SetCaseSensitive(CaseBox->isChecked());
}

void TForm1::ZipfileBoxChange() {
    FileBox->SetMask(ToBytes(ZipfileBox->text()));
}

void TForm1::AboutBtnClick() {
    if (FAboutBox)
        FAboutBox->exec();
}

void TForm1::HelpBtnClick() {
    if (!FHelpWindow)
        FHelpWindow = new THelpWindow(this);
    FHelpWindow->ShowContents();
}

void TForm1::ProblemsBtnClick() {
    ShowRunProblems();
}

void TForm1::ResultsBoxDblClick() {
    const int selected = ResultsBox->currentRow();
    if (selected < 0 || ResultsBox->Kind(selected) == TResultKind::Folder)
        return;
    const std::string path = ResultsBox->FullPath(selected);
    if (!path.empty())
        UserInteraction().OpenFile(path);
}

std::unique_ptr<QMenu> TForm1::ResultsBoxMenu(int row) {
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("ResultsBoxMenu"));
    const auto add = [&menu](const char* caption, const char* name, auto action) {
        QAction* item = menu->addAction(QString::fromUtf8(caption));
        item->setObjectName(QLatin1String(name));
        connect(item, &QAction::triggered, item, action);
    };
    const auto addWholeList = [&] {
        if (ResultsBox->count() == 0)
            return;
        menu->addSeparator();
        add("Copy A&ll Results", "CopyAllAction",
            [this] { QGuiApplication::clipboard()->setText(ToQString(ResultPaths(*ResultsBox))); });
        add("&Save Results…", "SaveResultsAction", [this] { SaveResultsAs(); });
    };
    if (row < 0 || row >= ResultsBox->count()) {
        addWholeList();
        return menu;
    }
    const std::string folder = ResultsBox->FolderOf(row);
    const std::string path = ResultsBox->FullPath(row);
    if (ResultsBox->Kind(row) == TResultKind::Archive) {
        add("Show &Matches…", "ShowMatchesAction", [this, path] { ShowMatches(path); });
        add("&Open", "OpenAction", [path] { UserInteraction().OpenFile(path); });
        add("Open Containing &Folder", "OpenFolderAction", [folder] { UserInteraction().OpenFile(folder); });
    } else {
        add("Open &Folder", "OpenFolderAction", [folder] { UserInteraction().OpenFile(folder); });
    }
    add("&Copy Path", "CopyPathAction", [path] { QGuiApplication::clipboard()->setMimeData(PathMimeData(path)); });
    addWholeList();
    return menu;
}

// The archive's matches, found with what the run searched it with.
TMatchesWindow* TForm1::ShowMatches(const std::string& archive) {
    const auto searched = FHitSettings.find(archive);
    if (searched == FHitSettings.end())
        return nullptr;
    if (!FOpenedMembers)
        FOpenedMembers = new TOpenedMembers(this);
    auto* window = new TMatchesWindow(archive, *searched->second, *FOpenedMembers, this);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Asks where, then writes the results listed so far: a ".csv" file as a table, any other as paths.
void TForm1::SaveResultsAs() {
    const std::string path = UserInteraction().AskSavePath("Save Results", "Text files (*.txt);;CSV files (*.csv)");
    if (!path.empty() && !SaveResults(*ResultsBox, path))
        UserInteraction().ShowError("Cannot write " + path);
}

void TForm1::ShowResultsBoxMenu(const QPoint& position) {
    QListWidgetItem* item = ResultsBox->itemAt(position);
    if (item != nullptr)
        ResultsBox->setCurrentItem(item);
    const std::unique_ptr<QMenu> menu = ResultsBoxMenu(item != nullptr ? ResultsBox->row(item) : -1);
    if (menu->isEmpty())
        return;
    menu->exec(ResultsBox->viewport()->mapToGlobal(position));
}

TStringList TForm1::FilterLines() const {
    TStringList lines;
    for (const QString& line : FileFilters->toPlainText().split(QLatin1Char('\n')))
        lines.push_back(ToBytes(line));
    return lines;
}

void TForm1::SetRunControlsEnabled(bool enabled) {
    DriveBox->setEnabled(enabled);
    DirectoryBox->setEnabled(enabled);
    ZipfileBox->setEnabled(enabled);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (FRunning) {
        // The run is on this thread's stack: ask it to stop and close once it has ended.
        AbortSearch = true;
        FCloseAfterRun = true;
        event->ignore();
        return;
    }
    ReportErrors([this] { FormClose(); });
    event->accept();
}

// Esc is a stop, like a click on Abort; with no run under way it does nothing.
void TForm1::EscapePressed() {
    if (FRunning)
        GoBtn->click();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A window manager ignores a size asked for while the user drags the border, so the designed size is asked for
    // once the events of the drag have been handled.
    QTimer::singleShot(0, this, [this] {
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) && size() != DesignedSize)
            resize(DesignedSize);
    });
}

void TForm1::SelectFolder(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    try {
        DirectoryBox->SetDirectory(error ? folder : absolute.lexically_normal().string());
    } catch (const EInOutError& failure) {
        UserInteraction().ShowError(std::string(failure.what()) + "\n" + folder);
    }
}

namespace {

// The local folder among what is dragged, if it is one folder.
std::optional<std::string> DraggedFolder(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile())
        return std::nullopt;
    std::string path = ToBytes(data->urls().front().toLocalFile());
    if (!std::filesystem::is_directory(path))
        return std::nullopt;
    return path;
}

} // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!FRunning && DraggedFolder(event->mimeData()))
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    if (FRunning)
        return;
    if (const std::optional<std::string> folder = DraggedFolder(event->mimeData())) {
        event->acceptProposedAction();
        SelectFolder(*folder);
    }
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // Enter presses the push button that has the focus; Go is the window's default button, which
    // Enter presses wherever else the key is not used.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* button = focused != nullptr ? focused : GoBtn;
        if (button->isEnabled()) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
