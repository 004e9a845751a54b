#include "apptestkit.h"

#include "folderlistbox.h"
#include "mainform.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <zip.h>

TTestTree::TTestTree() {
    if (!FDir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    FRoot = FDir.path().toStdString() + "/tree";
    FTemp = FDir.path().toStdString() + "/temp";
    std::filesystem::create_directories(FRoot);
    std::filesystem::create_directories(FTemp);
    if (const char* old = std::getenv("TMPDIR")) {
        FHadTmpDir = true;
        FOldTmpDir = old;
    }
    setenv("TMPDIR", FTemp.c_str(), 1);
}

TTestTree::~TTestTree() {
    if (FHadTmpDir)
        setenv("TMPDIR", FOldTmpDir.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

std::string TTestTree::MakeZip(const std::string& relative, const TMembers& members) const {
    const std::string path = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot make " + path);
    for (const auto& [name, content] : members) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW) < 0)
            throw std::runtime_error("cannot add " + name);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string TTestTree::MakeFile(const std::string& relative, const std::string& content) const {
    const std::string path = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string TTestTree::MakeFolder(const std::string& relative) const {
    const std::string path = Path(relative);
    std::filesystem::create_directories(path);
    return path;
}

TFormControls::TFormControls(TForm1& form)
    : DirectoryBox(form.findChild<TFolderListBox*>(QStringLiteral("DirectoryBox"))),
      ZipfileBox(form.findChild<QLineEdit*>(QStringLiteral("ZipfileBox"))),
      FileFilters(form.findChild<QPlainTextEdit*>(QStringLiteral("FileFilters"))),
      SearchBox(form.findChild<QLineEdit*>(QStringLiteral("SearchBox"))),
      CaseBox(form.findChild<QCheckBox*>(QStringLiteral("CaseBox"))),
      SubDir(form.findChild<QCheckBox*>(QStringLiteral("SubDir"))),
      GoBtn(form.findChild<QPushButton*>(QStringLiteral("GoBtn"))),
      ResultsBox(form.findChild<QListWidget*>(QStringLiteral("ResultsBox"))) {
    if (!DirectoryBox || !ZipfileBox || !FileFilters || !SearchBox || !CaseBox || !SubDir || !GoBtn || !ResultsBox)
        throw std::runtime_error("a control of the main window is missing");
}

std::vector<std::string> TFormControls::Rows() const {
    std::vector<std::string> rows;
    for (int row = 0; row < ResultsBox->count(); ++row)
        rows.push_back(ResultsBox->item(row)->text().toStdString());
    return rows;
}
