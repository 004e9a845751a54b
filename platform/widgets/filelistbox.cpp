#include "filelistbox.h"

#include "bytetext.h"
#include "entrylisting.h"
#include "inouterror.h"

#include <QStringList>
#include <algorithm>
#include <ranges>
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
    if (!FDirectory.empty()) {
        try {
            for (const auto piece : std::views::split(FMask, ';')) {
                const std::string_view pattern(piece.begin(), piece.end());
                if (pattern.empty())
                    continue;
                const TStringList found = ListEntries(FDirectory, pattern, TEntryKind::Files);
                FNames.insert(FNames.end(), found.begin(), found.end());
            }
        } catch (const EInOutError&) {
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
