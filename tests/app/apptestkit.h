#pragma once

#include "userinteraction.h"

#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TFolderListBox;
class TForm1;

// Answers every box in place of a person and remembers what was shown.
class TRecordingInteraction final : public TUserInteraction {
public:
    TRecordingInteraction() { SetUserInteraction(this); }
    ~TRecordingInteraction() override { SetUserInteraction(nullptr); }
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    void OpenFile(const std::string& path) override { Opened.push_back(path); }

    std::vector<std::string> Messages, Errors, Opened;
};

// The result row that names `folder`: "[" + folder + "/]". Built by appending: GCC 12 at -O3 takes
// "[" + std::string for an overlapping copy and warns falsely (-Wrestrict).
inline std::string FolderRow(const std::string& folder) {
    std::string row = "[";
    row.append(folder).append("/]");
    return row;
}

// Member name -> content.
using TMembers = std::map<std::string, std::string>;

// A fresh temporary tree for one test, with its own TMPDIR so the scratch folder is private.
class TTestTree {
public:
    TTestTree();
    ~TTestTree();
    const std::string& Root() const { return FRoot; }
    const std::string& TempDir() const { return FTemp; }
    std::string Path(const std::string& relative) const { return FRoot + "/" + relative; }
    // Writes an archive (folders on its path are made) holding `members`, deflated.
    std::string MakeZip(const std::string& relative, const TMembers& members) const;
    std::string MakeFile(const std::string& relative, const std::string& content) const;
    std::string MakeFolder(const std::string& relative) const;

private:
    QTemporaryDir FDir;
    std::string FRoot, FTemp;
    std::string FOldTmpDir;
    bool FHadTmpDir = false;
};

// The main window's controls, found by name as a user would find them.
struct TFormControls {
    explicit TFormControls(TForm1& form);
    TFolderListBox* DirectoryBox;
    QLineEdit* ZipfileBox;
    QPlainTextEdit* FileFilters;
    QLineEdit* SearchBox;
    QCheckBox* CaseBox;
    QCheckBox* SubDir;
    QPushButton* GoBtn;
    QListWidget* ResultsBox;

    std::vector<std::string> Rows() const;
};
