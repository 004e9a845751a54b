/*
 * Fills a list widget with the files of one folder: each setter stores its value and runs the same
 * full read, which rebuilds the byte names first and then the rows from them.
 */
#include "filelistbox.h"

#include "bytetext.h"
#include "entrylisting.h"
#include "inouterror.h"
#include "namemask.h"

#include <QStringList>
#include <algorithm>
#include <string_view>

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {}

void TFileListBox::SetDirectory(const std::string& dir) {
    FDirectory = dir;
    ReadList();
}

void TFileListBox::SetMask(const std::string& mask) {
    FMask = mask;
    ReadList();
}

void TFileListBox::Reread() {
    ReadList();
}

void TFileListBox::ReadList() {
    FNames.clear();
    // A mask set before any folder is only stored, and the list stays empty.
    if (!FDirectory.empty()) {
        try {
            for (const std::string_view pattern : MaskPieces(FMask)) {
                const TStringList found = ListEntries(FDirectory, pattern, TEntryKind::Files);
                FNames.insert(FNames.end(), found.begin(), found.end());
            }
        } catch (const EInOutError&) {
            // A failure on a later piece also drops what earlier pieces found, so a partial list
            // is not shown as complete.
            FNames.clear();
        }
        // One list in name order, each name once however many pieces it fits.
        std::sort(FNames.begin(), FNames.end(), NameLessIgnoringCase);
        FNames.erase(std::unique(FNames.begin(), FNames.end()), FNames.end());
    }
    QStringList shown;
    shown.reserve(static_cast<qsizetype>(FNames.size()));
    for (const std::string& name : FNames)
        shown.push_back(ToQString(name));
    clear();
    addItems(shown);
}
