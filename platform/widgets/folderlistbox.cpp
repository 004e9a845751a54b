#include "folderlistbox.h"

#include "asciicase.h"
#include "bytetext.h"
#include "entrylisting.h"
#include "filelistbox.h"
#include "filesearch.h"
#include "folderrowdelegate.h"
#include "inouterror.h"
#include "uniquefd.h"
#include "wildcard.h"

#include <QKeyEvent>
#include <QStyle>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Absolute and lexically clean, without a trailing "/" except for the root. Links are kept as
// named, the way a file manager's path bar keeps them.
std::string NormalFolderPath(const std::string& base, const std::string& dir) {
    if (dir.empty())
        throw EInOutError::FromErrno(ENOENT, dir, TPathKind::Folder);
    std::string path = std::filesystem::path(dir.front() == '/' ? dir : JoinPath(base, dir)).lexically_normal();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// "/", "/home", "/home/ann" for "/home/ann".
TStringList FoldersOnPath(const std::string& dir) {
    TStringList folders{"/"};
    for (std::size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1))
        folders.push_back(dir.substr(0, slash));
    if (dir != "/")
        folders.push_back(dir);
    return folders;
}

std::string LastName(const std::string& path) {
    return path == "/" ? path : path.substr(path.rfind('/') + 1);
}

// Where the entry `name` of the open folder `folderFd` leads when it is a link; nothing when it is
// not one.
std::optional<std::string> LinkTarget(int folderFd, const std::string& name) {
    struct stat st {};
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlinkat(folderFd, name.c_str(), target.data(), target.size());
    target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return target;
}

std::string StartFolder() {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::string("/") : current.string();
}

} // namespace

// The icons are made once: each new icon would decode its picture again at the next paint.
TFolderListBox::TFolderListBox(QWidget* parent)
    : QListWidget(parent), FOpenIcon(style()->standardIcon(QStyle::SP_DirOpenIcon)),
      FClosedIcon(style()->standardIcon(QStyle::SP_DirIcon)), FLinkIcon(style()->standardIcon(QStyle::SP_DirLinkIcon)) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new TFolderRowDelegate(this));
    // Small icons keep the rows near the design's 16 pixels.
    setIconSize(QSize(16, 16));
    // Every row has the first row's height, so a listing of thousands of folders is laid out
    // without measuring each row's text.
    setUniformItemSizes(true);
    connect(this, &QAbstractItemView::doubleClicked, this, &TFolderListBox::OpenSelectedForUser);
    if (!GoTo(StartFolder()))
        GoTo("/");
}

void TFolderListBox::SetDirectory(const std::string& dir) {
    const std::string path = NormalFolderPath(FDirectory, dir);
    if (path == FDirectory)
        return;
    const TStringList subfolders = ListEntries(path, "*", TEntryKind::Folders);
    // Listing needs read permission, going in needs search permission; a folder must allow both.
    if (access(path.c_str(), X_OK) != 0)
        throw EInOutError::FromErrno(errno, path, TPathKind::Folder);

    FDirectory = path;
    ShowRows(subfolders);
    if (FFileList)
        FFileList->SetDirectory(FDirectory);
    emit DirectoryChanged();
}

bool TFolderListBox::GoTo(const std::string& dir) {
    try {
        SetDirectory(dir);
        return true;
    } catch (const EInOutError& error) {
        ReportOpenFailure(error, dir);
        return false;
    }
}

void TFolderListBox::OpenCurrent() {
    const int row = ItemIndex();
    if (row < 0)
        return;
    const std::string path = RowPath(row);
    if (!SameIgnoringCase(path, FDirectory))
        SetDirectory(path);
}

int TFolderListBox::ItemIndex() const {
    const QListWidgetItem* item = currentItem();
    return item && item->isSelected() ? currentRow() : -1;
}

void TFolderListBox::SetItemIndex(int row) {
    if (row >= 0 && row < count()) {
        setCurrentRow(row);
    } else {
        clearSelection();
        setCurrentRow(-1);
    }
}

std::string TFolderListBox::RowPath(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < FRowPaths.size() ? FRowPaths[row] : std::string();
}

void TFolderListBox::SetFileList(TFileListBox* list) {
    FFileList = list;
    if (FFileList)
        FFileList->SetDirectory(FDirectory);
}

void TFolderListBox::keyPressEvent(QKeyEvent* event) {
    // Taken here, so Enter opens the row and does not also reach the window's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OpenSelectedForUser();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TFolderListBox::OpenSelectedForUser() {
    try {
        OpenCurrent();
    } catch (const EInOutError& error) {
        ReportOpenFailure(error, RowPath(ItemIndex()));
    }
}

void TFolderListBox::ReportOpenFailure(const EInOutError& error, const std::string& dir) {
    const std::string& where = error.Path().empty() ? dir : error.Path();
    emit OpenFailed(tr("Cannot open folder %1: %2").arg(ToQString(where), QString::fromStdString(error.what())));
}

void TFolderListBox::ShowRows(const TStringList& subfolders) {
    FRowPaths = FoldersOnPath(FDirectory);
    FCurrentRow = static_cast<int>(FRowPaths.size()) - 1;
    for (const std::string& name : subfolders)
        FRowPaths.push_back(JoinPath(FDirectory, name));

    clear();
    TUniqueFd folderFd(open(FDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int row = 0; row < static_cast<int>(FRowPaths.size()); ++row) {
        const bool onPath = row <= FCurrentRow;
        const QString name = ToQString(LastName(FRowPaths[row]));
        auto* item = new QListWidgetItem(onPath ? FOpenIcon : FClosedIcon, name);
        item->setData(TFolderRowDelegate::DepthRole, onPath ? row : FCurrentRow + 1);
        // A search with its subfolders passes links to folders by, so they must not look like the
        // folders it enters.
        const std::optional<std::string> target =
            onPath || !folderFd ? std::nullopt : LinkTarget(folderFd.Get(), subfolders[row - FCurrentRow - 1]);
        if (target) {
            const QString note = tr("Link to %1. A search that includes sub-directories passes links by; open it "
                                    "to search it.")
                                     .arg(ToQString(*target));
            item->setIcon(FLinkIcon);
            QFont italic = font();
            italic.setItalic(true);
            item->setFont(italic);
            item->setToolTip(note);
            item->setData(Qt::AccessibleTextRole, tr("%1 (link)").arg(name));
            item->setData(Qt::AccessibleDescriptionRole, note);
        }
        addItem(item);
    }
    setCurrentRow(FCurrentRow);
    scrollToItem(currentItem());
}
