#pragma once

#include <QDialog>

// The About box: the program's picture, name, version and the maker's notice above an OK button.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
};
