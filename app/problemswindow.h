#pragma once

#include <QDialog>

#include <string>

class QDialogButtonBox;
class QPlainTextEdit;

// The problems of a search run, one "Error n message in file path" line each: a box that fits the
// screen however many lines there are, whose lines scroll, can be selected and copied, and can be
// saved to a text file.
class TProblemsWindow : public QDialog {
    Q_OBJECT
public:
    explicit TProblemsWindow(const std::string& text, QWidget* parent = nullptr);
    // Adds the button "Search N encrypted archives with a password…", which closes the window
    // with PasswordSearchAsked.
    void OfferPasswordSearch(std::size_t closed);
    static constexpr int PasswordSearchAsked = 2;
    // Writes the lines, as the bytes they were made of, to `path`; false when that failed.
    bool SaveTo(const QString& path) const;

private:
    void SaveClicked();

    std::string FText;
    QPlainTextEdit* FLines;
    QDialogButtonBox* FButtons;
};
