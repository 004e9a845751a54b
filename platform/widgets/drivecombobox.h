#pragma once

#include "stringlist.h"

#include <QComboBox>
#include <QPointer>
#include <string>

class TFolderListBox;

// The drive box: the mount points a user would recognise, shown as their paths, the root first.
// Choosing one moves the folder list there; the box follows the list, showing the mount point
// that holds the list's folder.
class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    // Offers the mounted file systems of this machine (DriveMountPoints).
    explicit TDriveComboBox(QWidget* parent = nullptr);

    // Offers `mountPoints` instead, in the order given.
    void SetDrives(const TStringList& mountPoints);
    const TStringList& Drives() const { return FDrives; }

    // The folder list this box moves and follows. Not owned.
    void SetDirList(TFolderListBox* list);

    // The mount point shown; empty when none is.
    std::string Drive() const;

private:
    void ChooseDrive(int index);
    void FollowDirList();

    TStringList FDrives;
    QPointer<TFolderListBox> FDirList;
};
