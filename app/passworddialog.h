#pragma once

#include "passwords.h"

#include <QDialog>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

// A box that asks for a password without showing what is typed (PasswordBox, in the toolkit's
// password mode: no echo of the text, no undo, no copy).
class TPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordDialog(const std::string& prompt, QWidget* parent = nullptr);
    ~TPasswordDialog() override;
    // The password typed, as its UTF-8 bytes, taken out of the box, which is left empty; the text
    // and bytes it passed through on the way are wiped. None when nothing was typed.
    std::optional<TSecretBytes> TakePassword();

private:
    QLineEdit* FBox;
    QPushButton* FOk;
};
