/*
 * Asks for a password and hands it over as secret bytes. OK stays disabled while the box is empty,
 * and TakePassword empties the box, so a second call returns none.
 */
#include "passworddialog.h"

#include "bytetext.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Clearing alone would release the buffer with the text still in it. Filling overwrites that
// buffer only while no other QString shares it; otherwise Qt would detach and fill a fresh copy.
void Wipe(QString& text) {
    text.fill(QChar(0)); // the only holder once the box is cleared: filled in place
    text.clear();
}

} // namespace

TPasswordDialog::TPasswordDialog(const std::string& prompt, QWidget* parent)
    : QDialog(parent), FBox(new QLineEdit(this)) {
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(QApplication::applicationDisplayName());
    auto* label = new QLabel(ToQString(prompt), this);
    label->setObjectName(QStringLiteral("PasswordPrompt"));
    label->setWordWrap(true);
    label->setBuddy(FBox);
    FBox->setObjectName(QStringLiteral("PasswordBox"));
    FBox->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    FOk = buttons->button(QDialogButtonBox::Ok);
    // An empty new box sends no textChanged, so the starting state is set by hand.
    FOk->setEnabled(false);
    connect(FBox, &QLineEdit::textChanged, this, [this](const QString& text) { FOk->setEnabled(!text.isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(FBox);
    layout->addWidget(buttons);
    resize(360, sizeHint().height());
}

// A box closed without TakePassword leaves nothing typed behind in it either.
TPasswordDialog::~TPasswordDialog() {
    FBox->clear();
}

std::optional<TSecretBytes> TPasswordDialog::TakePassword() {
    QString text = FBox->text();
    // The box lets go of the text before Wipe runs, leaving this string its only holder.
    FBox->clear();
    QByteArray bytes = text.toUtf8();
    Wipe(text);
    std::optional<TSecretBytes> password;
    if (!bytes.isEmpty())
        password.emplace(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // Wiped last, because the password is built from a view into these bytes.
    WipeBytes(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return password;
}
