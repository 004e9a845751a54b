#pragma once

#include "runreport.h"
#include "testtree.h"
#include "userinteraction.h"

#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TFolderListBox;
class TForm1;

// Answers every box in place of a person and remembers what was shown. A save dialog answers
// SavePath, empty as if cancelled.
class TRecordingInteraction final : public TUserInteraction {
public:
    TRecordingInteraction() { SetUserInteraction(this); }
    ~TRecordingInteraction() override { SetUserInteraction(nullptr); }
    void ShowProblems(const TRunReport& problems) override { Problems.push_back(problems.Text()); }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    void OpenFile(const std::string& path) override { Opened.push_back(path); }
    std::string AskSavePath(const std::string& title, const std::string&) override {
        SaveAsked.push_back(title);
        return SavePath;
    }

    std::vector<std::string> Problems, Errors, Opened, SaveAsked;
    std::string SavePath;
};

// The result row that names `folder`: "[" + folder + "/]". Built by appending: GCC 12 at -O3 takes
// "[" + std::string for an overlapping copy and warns falsely (-Wrestrict).
inline std::string FolderRow(const std::string& folder) {
    std::string row = "[";
    row.append(folder).append("/]");
    return row;
}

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
