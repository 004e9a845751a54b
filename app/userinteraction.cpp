#include "userinteraction.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QUrl>

namespace {

QString Text(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

class TDesktopInteraction final : public TUserInteraction {
public:
    void ShowMessage(const std::string& text) override {
        QMessageBox::information(QApplication::activeWindow(), QApplication::applicationDisplayName(), Text(text));
    }
    void ShowError(const std::string& text) override {
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), Text(text));
    }
    // The path travels as a URL, never through a shell command line.
    void OpenFile(const std::string& path) override {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
    }
};

TDesktopInteraction desktopInteraction;
TUserInteraction* current = &desktopInteraction;

} // namespace

TUserInteraction& UserInteraction() {
    return *current;
}

void SetUserInteraction(TUserInteraction* interaction) {
    current = interaction ? interaction : &desktopInteraction;
}
