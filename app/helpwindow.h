#pragma once

#include <QWidget>

class QTextBrowser;

// The help window: the built-in help page, shown at its top.
class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);
    // Shows the window with the page scrolled to its contents at the top.
    void ShowContents();

private:
    QTextBrowser* FBrowser;
};
