// The main window's layout and its small handlers.
#include "aboutbox.h"
#include "apptestkit.h"
#include "filelistbox.h"
#include "folderlistbox.h"
#include "helpwindow.h"
#include "mainform.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

using Rows = std::vector<std::string>;

class MainForm : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm1>(Tree.Path("settings.INI"));
        Form->show();
        Controls = std::make_unique<TFormControls>(*Form);
    }
    template <class Control> Control* Find(const char* name) { return Form->findChild<Control*>(QLatin1String(name)); }

    TRecordingInteraction Boxes;
    TTestTree Tree;
    std::unique_ptr<TForm1> Form;
    std::unique_ptr<TFormControls> Controls;
};

TEST_F(MainForm, ControlsStandWhereTheLayoutPutsThemWithTheirCaptions) {
    struct Row {
        const char* name;
        QRect geometry;
        const char* caption;
    };
    const Row rows[] = {
        {"DriveBox", {8, 8, 161, 19}, nullptr},
        {"DirectoryBox", {8, 32, 161, 185}, nullptr},
        {"SubDir", {8, 224, 137, 17}, "Include Sub-directories"},
        {"Label4", {8, 248, 53, 13}, "Zip file filter"},
        {"ZipfileBox", {8, 264, 161, 21}, "*.zip"},
        {"Label1", {8, 296, 83, 13}, "Search File Filters"},
        {"FileFilters", {8, 312, 161, 97}, nullptr},
        {"Label2", {8, 416, 58, 13}, "Search Text"},
        {"CaseBox", {80, 416, 89, 17}, "Case sensitive"},
        {"SearchBox", {8, 434, 161, 21}, ""},
        {"AboutBtn", {16, 464, 57, 25}, "About"},
        {"GoBtn", {104, 464, 177, 25}, "Go"},
        {"HelpBtn", {312, 464, 57, 25}, "Help"},
        {"Label3", {184, 8, 38, 13}, "Results "},
        {"ProgressBar", {184, 24, 193, 17}, nullptr},
        {"ResultsBox", {184, 40, 193, 417}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QWidget* control = Find<QWidget>(row.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->pos(), row.geometry.topLeft());
        EXPECT_EQ(control->height(), row.geometry.height());
        if (row.caption && control->inherits("QLabel")) {
            EXPECT_GE(control->width(), row.geometry.width()) << "a caption may grow, never shrink";
        } else if (row.caption && control->inherits("QCheckBox")) {
            EXPECT_GE(control->width(), row.geometry.width());
        } else {
            EXPECT_EQ(control->width(), row.geometry.width());
        }
        EXPECT_TRUE(control->isVisible());
        if (row.caption) {
            EXPECT_EQ(control->property("text").toString().toStdString(), row.caption);
        }
    }
    EXPECT_EQ(Form->size(), QSize(387, 498));
    EXPECT_EQ(Form->minimumSize(), Form->maximumSize()) << "the border cannot be dragged";
    EXPECT_EQ(Form->windowTitle().toStdString(), "Glimber");
    EXPECT_FALSE(Find<QWidget>("FileBox")->isVisible());
    EXPECT_FALSE(Controls->SubDir->isChecked());
    EXPECT_FALSE(Controls->CaseBox->isChecked());
    EXPECT_TRUE(Find<QPushButton>("GoBtn")->isDefault());
}

TEST_F(MainForm, TabMovesThroughTheControlsInOrder) {
    const char* order[] = {"DriveBox",   "DirectoryBox", "FileFilters", "AboutBtn",  "GoBtn",     "HelpBtn",
                           "ResultsBox", "CaseBox",      "SubDir",      "SearchBox", "ZipfileBox"};
    QApplication::setActiveWindow(Form.get());
    Find<QWidget>(order[0])->setFocus();
    for (std::size_t i = 1; i < std::size(order); ++i) {
        SCOPED_TRACE(order[i - 1]);
        ASSERT_EQ(QApplication::focusWidget(), Find<QWidget>(order[i - 1]));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(order[i]));
    }
}

TEST_F(MainForm, StartsAtTheProcessCurrentFolder) {
    EXPECT_EQ(Controls->DirectoryBox->Directory(), QDir::currentPath().toStdString());
}

TEST_F(MainForm, ArchiveMaskReReadsTheArchiveList) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "x"}});
    Tree.MakeFile("data/b.ZIP", "not really");
    Tree.MakeFile("data/c.jar", "x");
    Controls->DirectoryBox->SetDirectory(Tree.Path("data"));
    auto* fileBox = Find<TFileListBox>("FileBox");
    EXPECT_EQ(fileBox->Names(), (Rows{"a.zip", "b.ZIP"}));
    Controls->ZipfileBox->clear();
    EXPECT_TRUE(fileBox->Names().empty()) << "an empty mask lists no archive";
    QTest::keyClicks(Controls->ZipfileBox, QStringLiteral("*.jar;*.zip"));
    EXPECT_EQ(fileBox->Names(), (Rows{"c.jar", "a.zip", "b.ZIP"}));
}

TEST_F(MainForm, DoubleClickOpensAnArchiveRowAndIgnoresFolderRows) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    Tree.MakeZip("data/sub/b.zip", {{"m.txt", "needle"}});
    Controls->DirectoryBox->SetDirectory(Tree.Path("data"));
    QTest::keyClicks(Controls->SearchBox, QStringLiteral("needle"));
    Controls->SubDir->setChecked(true);
    QTest::mouseClick(Controls->GoBtn, Qt::LeftButton);
    ASSERT_EQ(Controls->ResultsBox->count(), 4);

    const auto doubleClick = [this](int row) {
        QListWidget* results = Controls->ResultsBox;
        const QRect rect = results->visualItemRect(results->item(row));
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, rect.center());
    };
    doubleClick(0);
    doubleClick(2);
    EXPECT_TRUE(Boxes.Opened.empty());
    doubleClick(3);
    doubleClick(1);
    EXPECT_EQ(Boxes.Opened, (Rows{Tree.Path("data/sub/b.zip"), Tree.Path("data/a.zip")}));

    Controls->ResultsBox->setCurrentRow(-1);
    Form->ResultsBoxDblClick();
    EXPECT_EQ(Boxes.Opened.size(), 2u) << "no selected row opens nothing";
}

TEST_F(MainForm, CaseBoxDecidesWhetherLetterCaseMatters) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "Invoice"}});
    Controls->DirectoryBox->SetDirectory(Tree.Path("data"));
    QTest::keyClicks(Controls->SearchBox, QStringLiteral("invoice"));
    QTest::mouseClick(Controls->GoBtn, Qt::LeftButton);
    EXPECT_EQ(Controls->ResultsBox->count(), 2);
    Controls->CaseBox->click();
    QTest::mouseClick(Controls->GoBtn, Qt::LeftButton);
    EXPECT_EQ(Controls->ResultsBox->count(), 0);
}

TEST_F(MainForm, HelpShowsTheBuiltInPageAtItsTop) {
    QTest::mouseClick(Find<QPushButton>("HelpBtn"), Qt::LeftButton);
    auto* help = Form->findChild<THelpWindow*>(QStringLiteral("HelpWindow"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    auto* text = help->findChild<QTextBrowser*>(QStringLiteral("HelpText"));
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Glimber")));
    EXPECT_EQ(text->textCursor().position(), 0);
}

TEST_F(MainForm, AboutBoxShowsModallyAndOkClosesIt) {
    TAboutBox aboutBox(Form.get());
    Form->SetAboutBox(&aboutBox);
    EXPECT_EQ(aboutBox.size(), QSize(242, 213));
    EXPECT_EQ(aboutBox.windowTitle().toStdString(), "About");
    auto* ok = aboutBox.findChild<QPushButton*>(QStringLiteral("OKButton"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->geometry(), QRect(79, 180, 75, 25));
    bool wasModal = false;
    QTimer::singleShot(0, [&] {
        wasModal = aboutBox.isVisible() && aboutBox.isModal();
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>("AboutBtn"), Qt::LeftButton);
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(aboutBox.result(), QDialog::Accepted);
    EXPECT_FALSE(aboutBox.isVisible());
}
