#include "drivecombobox.h"

#include "bytetext.h"
#include "drivelist.h"
#include "folderlistbox.h"

#include <QDir>
#include <QStringList>
#include <filesystem>

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
    ReadDrives();
    connect(this, &QComboBox::activated, this, &TDriveComboBox::ChooseDrive);
}

void TDriveComboBox::SetMountSource(TMountSource source) {
    FMountSource = std::move(source);
    ReadDrives();
}

void TDriveComboBox::ReadDrives() {
    const std::string shown = Drive();
    SetDrives(DriveMountPoints(FMountSource(), ToBytes(QDir::homePath()), [](const std::string& dir) {
        std::error_code error;
        return std::filesystem::is_directory(dir, error);
    }));
    // Without a folder list to follow, the box keeps showing what it showed.
    if (!FDirList) {
        const auto kept = std::find(FDrives.begin(), FDrives.end(), shown);
        if (kept != FDrives.end())
            setCurrentIndex(static_cast<int>(kept - FDrives.begin()));
    }
}

void TDriveComboBox::showPopup() {
    ReadDrives();
    QComboBox::showPopup();
}

void TDriveComboBox::SetDrives(const TStringList& mountPoints) {
    FDrives = mountPoints;
    QStringList shown;
    for (const std::string& dir : FDrives)
        shown.push_back(ToQString(dir));
    clear();
    addItems(shown);
    FollowDirList();
}

void TDriveComboBox::SetDirList(TFolderListBox* list) {
    if (FDirList)
        disconnect(FDirList, nullptr, this, nullptr);
    FDirList = list;
    if (FDirList)
        connect(FDirList, &TFolderListBox::DirectoryChanged, this, &TDriveComboBox::FollowDirList);
    FollowDirList();
}

std::string TDriveComboBox::Drive() const {
    const int index = currentIndex();
    return index >= 0 ? FDrives[index] : std::string();
}

void TDriveComboBox::ChooseDrive(int index) {
    if (!FDirList || index < 0)
        return;
    // Choosing the drive the list is already on leaves the list where it is.
    if (index != MountHolding(FDrives, FDirList->Directory()))
        FDirList->GoTo(FDrives[index]);
    // After a failure the box goes back to the drive the list is still on.
    FollowDirList();
}

void TDriveComboBox::FollowDirList() {
    if (FDirList)
        setCurrentIndex(MountHolding(FDrives, FDirList->Directory()));
}
