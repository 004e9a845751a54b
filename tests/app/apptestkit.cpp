/*
 * Finds the main window's controls by object name and reads the result rows back as text. The
 * constructor looks them all up at once and throws if one is absent, so a test can use the
 * pointers unchecked. The form owns the controls, so the pointers hold only while the form lives.
 */
#include "apptestkit.h"

#include "folderlistbox.h"
#include "mainform.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <stdexcept>

TFormControls::TFormControls(TForm1& form)
    : DirectoryBox(form.findChild<TFolderListBox*>(QStringLiteral("DirectoryBox"))),
      ZipfileBox(form.findChild<QLineEdit*>(QStringLiteral("ZipfileBox"))),
      FileFilters(form.findChild<QPlainTextEdit*>(QStringLiteral("FileFilters"))),
      SearchBox(form.findChild<QLineEdit*>(QStringLiteral("SearchBox"))),
      CaseBox(form.findChild<QCheckBox*>(QStringLiteral("CaseBox"))),
      SubDir(form.findChild<QCheckBox*>(QStringLiteral("SubDir"))),
      GoBtn(form.findChild<QPushButton*>(QStringLiteral("GoBtn"))),
      ResultsBox(form.findChild<QListWidget*>(QStringLiteral("ResultsBox"))) {
    // findChild gives null for a wrong type as well as for an unknown name.
    if (!DirectoryBox || !ZipfileBox || !FileFilters || !SearchBox || !CaseBox || !SubDir || !GoBtn || !ResultsBox)
        throw std::runtime_error("a control of the main window is missing");
}

std::vector<std::string> TFormControls::Rows() const {
    std::vector<std::string> rows;
    for (int row = 0; row < ResultsBox->count(); ++row)
        rows.push_back(ResultsBox->item(row)->text().toStdString());
    return rows;
}
