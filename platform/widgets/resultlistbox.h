#pragma once

#include "archivehit.h"

#include <QListWidget>
#include <QTimer>
#include <string>

enum class TResultKind { Folder, Archive };

// The results list: folder rows "[" + folder + "]" and, below each, archive rows with the archive's name. Each row
// keeps its kind and its bytes, so names that are not UTF-8, or that begin with "[", still open right. Rows have one
// height, and new rows are painted together at most every PaintInterval, so adding one costs the same however many
// there are and however fast they come (the toolkit lays out and repaints the whole view for each insertion). The
// list follows new rows unless the user has scrolled away from its end.
class TResultListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TResultListBox(QWidget* parent = nullptr);
    ~TResultListBox() override;

    static constexpr int PaintInterval = 50; // milliseconds

    // `folder` is an absolute path ending with "/".
    void AddFolderRow(const std::string& folder);
    // `name` is the archive's file name in the folder of the nearest folder row above.
    void AddArchiveRow(const std::string& name, const TArchiveHit& hit);
    // The same at `row` (from 0 to count()) instead of at the end.
    void InsertFolderRow(int row, const std::string& folder);
    void InsertArchiveRow(int row, const std::string& name, const TArchiveHit& hit);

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
    // Where an archive row's archive holds the text, as the search told it.
    TArchiveHit Hit(int row) const;

private:
    // Takes `item`, whose tooltip it makes when asked for.
    void InsertRow(int row, QListWidgetItem* item, TResultKind kind, const std::string& bytes);

    bool FFollowEnd =
        true;           // false once the user scrolls away from the end, until they come back or the list is cleared
    QTimer FPaintTimer; // running while new rows wait to be painted
};
