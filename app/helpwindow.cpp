#include "helpwindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr QSize PreferredSize(560, 640);
// At most this share of the screen's free area, with room left for the window's frame.
constexpr double ScreenShare = 0.85;

} // namespace

// The help page lives in this static library's resources, which the linker would otherwise drop.
static void LoadHelpResources() {
    // Qt forbids this macro inside a namespace, hence the static function.
    Q_INIT_RESOURCE(resources);
}

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), FBrowser(new QTextBrowser(this)) {
    LoadHelpResources();
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Glimber Help"));
    FBrowser->setObjectName(QStringLiteral("HelpText"));
    FBrowser->setAccessibleName(QStringLiteral("Help"));
    FBrowser->setOpenExternalLinks(true);
    FBrowser->setSource(QUrl(QStringLiteral("qrc:/help/Glimber.html")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FBrowser);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
}

// The window is made to fit the screen the main window is on, and moved onto it whole: a small
// screen, or a main window near its bottom, would otherwise leave the lower part out of reach.
void THelpWindow::ShowContents() {
    FBrowser->home();
    FBrowser->moveCursor(QTextCursor::Start);
    const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen != nullptr ? screen->availableGeometry() : QRect();
    if (!isVisible() && room.isValid())
        resize(PreferredSize.boundedTo(room.size() * ScreenShare));
    show();
    if (room.isValid()) {
        const QRect frame = frameGeometry();
        const QPoint inside(
            std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() + 1 - frame.width())),
            std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height())));
        move(pos() + (inside - frame.topLeft()));
    }
    raise();
    activateWindow();
}
