/*
 * Lays out the About box once, in its constructor, at fixed pixel positions. The picture and the
 * four texts are placed in the panel's own coordinates, while the panel and the OK button use the
 * dialog's. Each widget belongs to its parent, which deletes it.
 */
#include "aboutbox.h"

#include "programpicture.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

// Returns the label so that a caller can style it further, as the title does with its font.
QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width, int height) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(left, top, width, height);
    label->setWordWrap(true);
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(242, 213);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setGeometry(8, 8, 226, 161);

    auto* picture = new QLabel(panel);
    picture->setObjectName(QStringLiteral("ProgramIcon"));
    picture->setGeometry(8, 8, 48, 48);
    picture->setPixmap(ProgramPicture(48));
    picture->setAccessibleName(QStringLiteral("Glimber's picture"));

    QFont titleFont = font();
    titleFont.setBold(true);
    // Scaling needs a font sized in points, since pointSizeF() is -1 for one sized in pixels.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    PlaceLabel(panel, "ProductName", QStringLiteral("Glimber"), 72, 12, 146, 24)->setFont(titleFont);
    PlaceLabel(panel, "Version", QStringLiteral("Version %1").arg(QStringLiteral(GLIMBER_VERSION)), 72, 38, 146, 18);
    PlaceLabel(panel, "Copyright", QStringLiteral("Copyright \u00A9 2026 the Glimber developers"), 8, 66, 210, 32);
    PlaceLabel(panel, "Comments",
               QStringLiteral("Finds the archives whose members hold a text. Archives are read, never changed."), 8,
               100, 210, 56);

    auto* okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("OKButton"));
    okButton->setGeometry(79, 180, 75, 25);
    okButton->setDefault(true);
    // Accepting hides the box without destroying it, so the same object can be shown again.
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    // Subtracting half the box centres it: on a free area of 1920 by 1080 at the origin, (959,
    // 539) - (120, 106) gives (839, 433).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}
