/*
 * Puts up modal Qt boxes and desktop hand-overs for the rest of the program, behind a pointer that
 * can be swapped at run time. Callers reach the object in force through UserInteraction(); the
 * pointer starts at a static desktop object, which also serves again after a reset. Each box is
 * given the window active at that moment as its parent and blocks its caller until it is closed.
 */
#include "userinteraction.h"

#include "bytetext.h"
#include "passworddialog.h"
#include "problemswindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace {

class TDesktopInteraction final : public TUserInteraction {
public:
    void ShowProblems(const TRunReport& problems) override {
        TProblemsWindow window(problems, QApplication::activeWindow());
        window.exec();
    }
    void ShowError(const std::string& text) override {
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), ToQString(text));
    }
    // The path travels as a URL, never through a shell command line. Without a program to hand it
    // to, a double-click would otherwise do nothing visible.
    void OpenFile(const std::string& path) override {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(path))))
            ShowError("No program is set up to open this:\n" + path);
    }
    std::string AskSavePath(const std::string& title, const std::string& filters) override {
        return ToBytes(
            QFileDialog::getSaveFileName(QApplication::activeWindow(), ToQString(title), {}, ToQString(filters)));
    }
    bool ShowProblemsOfferingPassword(const TRunReport& problems, std::size_t closed) override {
        TProblemsWindow window(problems, QApplication::activeWindow());
        window.OfferPasswordSearch(closed);
        // The button's answer comes back as exec's result code, so the offer has to be made before
        // exec blocks.
        return window.exec() == TProblemsWindow::PasswordSearchAsked;
    }
    std::optional<TSecretBytes> AskPassword(const std::string& prompt) override {
        TPasswordDialog dialog(prompt, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // Taken while the dialog still exists; nullopt above means cancelled, which stays distinct
        // from an accepted password of no bytes.
        return dialog.TakePassword();
    }
};

TDesktopInteraction desktopInteraction;
TUserInteraction* current = &desktopInteraction;

} // namespace

// Fallback for implementations that override only the pure virtuals: false tells the caller that
// no search was asked for.
bool TUserInteraction::ShowProblemsOfferingPassword(const TRunReport& problems, std::size_t) {
    ShowProblems(problems);
    return false;
}

std::optional<TSecretBytes> TUserInteraction::AskPassword(const std::string&) {
    return std::nullopt;
}

TUserInteraction& UserInteraction() {
    return *current;
}

void SetUserInteraction(TUserInteraction* interaction) {
    // Replacing null here lets UserInteraction() dereference without a check.
    current = interaction ? interaction : &desktopInteraction;
}
