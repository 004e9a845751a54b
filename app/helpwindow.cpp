/*
 * Shows a built-in HTML page in a browser that fills its own top-level window. The constructor
 * loads the page, and ShowContents returns to it at each call.
 */
#include "helpwindow.h"

#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

// The help page lives in this static library's resources, which the linker would otherwise drop.
static void LoadHelpResources() {
    // Qt forbids this macro inside a namespace, hence the static function.
    Q_INIT_RESOURCE(resources);
}

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), FBrowser(new QTextBrowser(this)) {
    // Must precede setSource, which reads from these resources.
    LoadHelpResources();
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Glimber Help"));
    resize(560, 640);
    FBrowser->setObjectName(QStringLiteral("HelpText"));
    FBrowser->setOpenExternalLinks(true);
    FBrowser->setSource(QUrl(QStringLiteral("qrc:/help/Glimber.html")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FBrowser);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
}

void THelpWindow::ShowContents() {
    // Leaves any page reached through a link; moving the cursor then scrolls to the top.
    FBrowser->home();
    FBrowser->moveCursor(QTextCursor::Start);
    show();
    raise();
    activateWindow();
}
