#pragma once

#include "stringlist.h"

#include <QListWidget>
#include <string>

// Lists the plain files of one folder that fit a mask. The mask holds patterns separated by ";", each used exactly as
// written (blanks kept, an empty one finds nothing). The names of all patterns form one list sorted by name without
// regard to case; a name that fits two patterns is listed once. Hidden and system entries are never listed. The list
// is read when the folder or the mask is set, or on Reread, and not otherwise; a folder that cannot be listed gives an
// empty list.
class TFileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TFileListBox(QWidget* parent = nullptr);

    const std::string& Directory() const { return FDirectory; }
    void SetDirectory(const std::string& dir);

    const std::string& Mask() const { return FMask; }
    void SetMask(const std::string& mask);

    // Reads the folder again with the same mask.
    void Reread();

    // The listed names, as bytes, in row order.
    const TStringList& Names() const { return FNames; }

private:
    void ReadList();

    std::string FDirectory;
    std::string FMask = "*.*";
    TStringList FNames;
};
