#pragma once

#include "stringlist.h"

#include <QIcon>
#include <QListWidget>
#include <QPointer>
#include <string>

class EInOutError;
class TFileListBox;

// The folder list: the root "/", each folder on the path below it, the current folder, then the
// current folder's subfolders sorted by name without regard to case (hidden and system folders left
// out). A subfolder that is a link to a folder has a link's icon and an italic name, and its
// tooltip says where it leads. After every change of folder the current folder's row is selected, and the file list it
// drives lists the new folder. It starts at the process's current folder (else at the root).
class TFolderListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TFolderListBox(QWidget* parent = nullptr);

    // The current folder: absolute, no trailing "/" except the root "/".
    const std::string& Directory() const { return FDirectory; }
    // Moves to `dir` (a relative path is taken from the current folder). Moving to the current
    // folder itself changes nothing and reads nothing. Throws EInOutError (folder kind) when the
    // folder cannot be listed or entered, changing nothing.
    void SetDirectory(const std::string& dir);
    // Moves to `dir` as the user's choice: a failure is reported through OpenFailed instead of
    // thrown. Returns whether the list is now at `dir`.
    bool GoTo(const std::string& dir);

    // Opens the selected row (a double-click and Enter do the same, reporting failures through
    // OpenFailed). Re-opening the current folder's own row (paths compared without regard to ASCII
    // case) changes nothing; with no row selected nothing happens. Throws as SetDirectory does.
    void OpenCurrent();

    // The selected row, -1 for none; a row out of range selects none.
    int ItemIndex() const;
    void SetItemIndex(int row);

    // The current folder's own row; its subfolders' rows follow it.
    int CurrentFolderRow() const { return FCurrentRow; }

    // The full path a row stands for; empty for a row that does not exist.
    std::string RowPath(int row) const;

    // The file list this list drives; its folder follows every change from now on. Not owned.
    void SetFileList(TFileListBox* list);

signals:
    void DirectoryChanged();
    // A user's double-click, Enter or drive choice could not open a folder; `message` says which
    // folder and why.
    void OpenFailed(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OpenSelectedForUser();
    void ReportOpenFailure(const EInOutError& error, const std::string& dir);
    void ShowRows(const TStringList& subfolders);

    const QIcon FOpenIcon;   // folders on the current path
    const QIcon FClosedIcon; // subfolders
    const QIcon FLinkIcon;   // subfolders that are links
    std::string FDirectory;
    TStringList FRowPaths;
    int FCurrentRow = -1;
    QPointer<TFileListBox> FFileList;
};
