#pragma once

#include <QDialog>

#include <string>

class QDialogButtonBox;
class QLabel;
class QTreeWidget;
class TRunReport;

// The problems of a search run, one row each, that name the archive (or folder) first, then the
// problem, then the folder it is in; a row's tooltip holds its whole "Error n message in file
// path" line. The box fits the screen however many rows there are; Ctrl+C copies the selected
// rows' lines (all when none is selected) and Save writes every line to a text file.
class TProblemsWindow : public QDialog {
    Q_OBJECT
public:
    explicit TProblemsWindow(const TRunReport& problems, QWidget* parent = nullptr);
    // Adds the button "Search N encrypted archives with a password…", which closes the window
    // with PasswordSearchAsked.
    void OfferPasswordSearch(std::size_t closed);
    static constexpr int PasswordSearchAsked = 2;
    // Writes the lines, as the bytes they were made of, to `path`; false when that failed.
    bool SaveTo(const std::string& path) const;
    // What Ctrl+C puts on the clipboard now: a line per row, each ending in a line break.
    QString CopyText() const;

    QLabel* SummaryLabel = nullptr;
    QTreeWidget* ProblemsList = nullptr;

private:
    void SaveClicked();

    std::string FText;
    QDialogButtonBox* FButtons = nullptr;
};
