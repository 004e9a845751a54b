#include "problemswindow.h"

#include "bytetext.h"
#include "inifilestore.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// At most this share of the screen's free area, so that OK is always in reach.
constexpr double ScreenShare = 0.8;
constexpr QSize PreferredSize(640, 360);

} // namespace

TProblemsWindow::TProblemsWindow(const std::string& text, QWidget* parent)
    : QDialog(parent), FText(text), FLines(new QPlainTextEdit(this)),
      FButtons(new QDialogButtonBox(QDialogButtonBox::Ok, this)) {
    setObjectName(QStringLiteral("ProblemsWindow"));
    setWindowTitle(QApplication::applicationDisplayName());
    FLines->setObjectName(QStringLiteral("ProblemsText"));
    FLines->setReadOnly(true);
    FLines->setLineWrapMode(QPlainTextEdit::NoWrap);
    FLines->setPlainText(ToQString(text));
    QDialogButtonBox* buttons = FButtons;
    QPushButton* save = buttons->addButton(QStringLiteral("&Save…"), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("SaveButton"));
    save->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(save, &QPushButton::clicked, this, &TProblemsWindow::SaveClicked);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FLines);
    layout->addWidget(buttons);

    const QScreen* screen = parent != nullptr ? parent->screen() : QApplication::primaryScreen();
    QSize size = PreferredSize;
    if (screen != nullptr) {
        const QSize room = screen->availableGeometry().size() * ScreenShare;
        size = size.boundedTo(room);
        setMaximumSize(room);
    }
    resize(size);
}

void TProblemsWindow::OfferPasswordSearch(std::size_t closed) {
    const QString caption = closed == 1 ? QStringLiteral("Search 1 encrypted archive with a &password…")
                                        : QStringLiteral("Search %1 encrypted archives with a &password…").arg(closed);
    QPushButton* search = FButtons->addButton(caption, QDialogButtonBox::ActionRole);
    search->setObjectName(QStringLiteral("PasswordSearchButton"));
    search->setAutoDefault(false);
    connect(search, &QPushButton::clicked, this, [this] { done(PasswordSearchAsked); });
}

bool TProblemsWindow::SaveTo(const QString& path) const {
    return ReplaceIniFile(ToBytes(path), FText + "\n");
}

void TProblemsWindow::SaveClicked() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Problems"), {},
                                                      QStringLiteral("Text files (*.txt);;All files (*)"));
    if (!path.isEmpty() && !SaveTo(path))
        QMessageBox::critical(this, windowTitle(), QStringLiteral("Cannot write ") + path);
}
