#pragma once

#include "mounttable.h"
#include "stringlist.h"

#include <QComboBox>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

class TFolderListBox;

// The drive box: the root, the user's home folder and the mount points a user would recognise, shown
// as their paths. Choosing one moves the folder list there; the box follows the list, showing the
// place that holds the list's folder. The mounts are read again each time the drop-down opens, so a
// drive mounted after start-up shows up.
class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    using TMountSource = std::function<std::vector<TMount>()>;

    // Offers the root, the home folder and the mounted file systems of this machine (DriveMountPoints).
    explicit TDriveComboBox(QWidget* parent = nullptr);

    // Reads the mounts from `source` from now on (ReadMounts by default), and reads them now.
    void SetMountSource(TMountSource source);

    // Offers `mountPoints` instead, in the order given, until the mounts are read again.
    void SetDrives(const TStringList& mountPoints);
    const TStringList& Drives() const { return FDrives; }

    // The folder list this box moves and follows. Not owned.
    void SetDirList(TFolderListBox* list);

    // The mount point shown; empty when none is.
    std::string Drive() const;

    // Reads the mounts again before the list drops down; the choice shown stays when it is still offered.
    void showPopup() override;

private:
    void ReadDrives();
    void ChooseDrive(int index);
    void FollowDirList();

    TMountSource FMountSource = ReadMounts;
    TStringList FDrives;
    QPointer<TFolderListBox> FDirList;
};
