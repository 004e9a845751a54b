#pragma once

#include "archivehit.h"

#include <QListWidget>
#include <string>

enum class TResultKind { Folder, Archive };

// The results list: folder rows "[" + folder + "]" and, below each, archive rows with the archive's name. Each row
// keeps its kind and its bytes, so names that are not UTF-8, or that begin with "[", still open right. Rows have one
// height, so adding one costs the same however many there are; the list follows new rows unless the user has
// scrolled away from its end.
class TResultListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TResultListBox(QWidget* parent = nullptr);

    // `folder` is an absolute path ending with "/".
    void AddFolderRow(const std::string& folder);
    // `name` is the archive's file name in the folder of the nearest folder row above.
    void AddArchiveRow(const std::string& name, const TArchiveHit& hit);

    // `row` must be a row of the list.
    TResultKind Kind(int row) const;
    // A folder row's folder, ending with "/", or an archive row's name.
    std::string Bytes(int row) const;
    // The row's text as bytes: "[" + folder + "]" or the archive's name.
    std::string RowBytes(int row) const;
    // The folder a row belongs to: its own for a folder row, the nearest folder row's above for an archive row;
    // empty when there is none.
    std::string FolderOf(int row) const;
    // A folder row's folder, or an archive row's full path; empty when an archive row has no folder row above.
    std::string FullPath(int row) const;

private:
    void AddRow(const QString& text, TResultKind kind, const std::string& bytes, const QString& toolTip);
};
