// The main window's layout and its small handlers.
#include "aboutbox.h"
#include "apptestkit.h"
#include "filebytes.h"
#include "filelistbox.h"
#include "folderlistbox.h"
#include "helpwindow.h"
#include "mainform.h"
#include "resultlistbox.h"
#include "resultsexport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using Rows = std::vector<std::string>;

namespace {

// One row of the layout table. The name is the Qt object name that Find looks up, so it must match
// the name set on the control in the form.
struct DesignedControl {
    const char* name;
    // Left, top, width and height relative to the control's parent: {8, 32, 161, 185} starts at x
    // 8, y 32 and covers y 32 to 216.
    QRect geometry;
    // Null skips the text check and demands the exact width. An empty string is still compared, so
    // SearchBox must start out empty.
    const char* caption;
};

// Both layout tests walk this table, so a control moved in the form needs its row changed here
// once. The trailing space in Label3's caption counts, as texts are compared whole.
const DesignedControl designedControls[] = {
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

} // namespace

// Gives each test a window of its own, with its settings file and archives below one test tree.
// The tests act through the controls and read the outcome back from them or from Boxes.
class MainForm : public ::testing::Test {
protected:
    // The form is shown before any test body runs, because isVisible() is true only while the
    // parent window is shown too, and the simulated clicks and keys need a visible window.
    void SetUp() override {
        Form = std::make_unique<TForm1>(Tree.Path("settings.INI"));
        Form->show();
        Controls = std::make_unique<TFormControls>(*Form);
    }
    // Searches all descendants of the form and gives null when the name or the type does not fit.
    // Many callers use the result unchecked, so renaming a control stops those tests with a crash
    // and not with a message.
    template <class Control> Control* Find(const char* name) { return Form->findChild<Control*>(QLatin1String(name)); }

    // Captions may grow to the right when the desktop's font is wider; nothing else moves or changes size.
    static void ExpectDesignedGeometry(const QWidget& control, const DesignedControl& row) {
        // Position and height must match exactly for every kind of control, whatever the font.
        EXPECT_EQ(control.pos(), row.geometry.topLeft());
        EXPECT_EQ(control.height(), row.geometry.height());
        // Only labels and check boxes with a caption may be wider. Label1, designed 83 wide,
        // passes at 90, while GoBtn has a caption too but must be exactly 177 wide.
        if (row.caption && (control.inherits("QLabel") || control.inherits("QCheckBox")))
            EXPECT_GE(control.width(), row.geometry.width()) << "a caption may grow, never shrink";
        else
            EXPECT_EQ(control.width(), row.geometry.width());
    }

    // Members are destroyed in reverse order, so the form goes before the tree that holds its
    // files and before the recorder it reports to. Keep Boxes and Tree above Form.
    TRecordingInteraction Boxes;
    TTestTree Tree;
    std::unique_ptr<TForm1> Form;
    std::unique_ptr<TFormControls> Controls;
};

TEST_F(MainForm, ControlsStandWhereTheLayoutPutsThemWithTheirCaptions) {
    // The trace adds the control's name to a failure, since the failing line is the same for all
    // rows.
    for (const DesignedControl& row : designedControls) {
        SCOPED_TRACE(row.name);
        const QWidget* control = Find<QWidget>(row.name);
        // A missing control ends the test here, because the next line dereferences it.
        ASSERT_NE(control, nullptr);
        ExpectDesignedGeometry(*control, row);
        EXPECT_TRUE(control->isVisible());
        if (row.caption) {
            // Reading the text as a property lets one line serve labels, check boxes, buttons and
            // line edits, which share no base class with a text() method.
            EXPECT_EQ(control->property("text").toString().toStdString(), row.caption);
        }
    }
    EXPECT_EQ(Form->size(), QSize(387, 498));
    EXPECT_EQ(Form->windowTitle().toStdString(), "Glimber");
    // The archive list has no row in the table: it exists as a working list behind the window, and
    // the archive mask test reads its names while it stays hidden.
    EXPECT_FALSE(Find<QWidget>("FileBox")->isVisible());
    EXPECT_FALSE(Controls->SubDir->isChecked());
    EXPECT_FALSE(Controls->CaseBox->isChecked());
    EXPECT_TRUE(Find<QPushButton>("GoBtn")->isDefault());
}

TEST_F(MainForm, MaximiseKeepsEveryControlInPlaceAndTheBorderCannotChangeTheSize) {
    // Run after each change of the window's state. It dereferences without a null check, as the
    // names are those the test above has already asserted.
    const auto expectControlsInPlace = [this] {
        for (const DesignedControl& row : designedControls) {
            SCOPED_TRACE(row.name);
            ExpectDesignedGeometry(*Find<QWidget>(row.name), row);
        }
    };
    Form->showMaximized();
    // The window system's answer to a state or size change arrives as events, so they are handled
    // before anything is measured.
    QApplication::processEvents();
    EXPECT_TRUE(Form->isMaximized());
    // The sum must exceed 885, so a screen that lets only one side grow still passes.
    EXPECT_GT(Form->width() + Form->height(), 387 + 498) << "a maximised window fills the screen";
    expectControlsInPlace();

    Form->showNormal();
    QApplication::processEvents();
    EXPECT_FALSE(Form->isMaximized());
    EXPECT_EQ(Form->size(), QSize(387, 498));
    expectControlsInPlace();

    // One size larger both ways, one smaller both ways and one that differs in height alone. Their
    // widths differ, so the traced width tells which one failed.
    for (const QSize& dragged : {QSize(600, 700), QSize(200, 300), QSize(387, 600)}) {
        SCOPED_TRACE(dragged.width());
        Form->resize(dragged);
        QApplication::processEvents();
        EXPECT_EQ(Form->size(), QSize(387, 498));
    }
    expectControlsInPlace();
}

TEST_F(MainForm, TabMovesThroughTheControlsInOrder) {
    // Not the order on the screen: CaseBox, SubDir, SearchBox and ZipfileBox come after the
    // results list although they stand to its left.
    const char* order[] = {"DriveBox",   "DirectoryBox", "FileFilters", "AboutBtn",  "GoBtn",     "HelpBtn",
                           "ResultsBox", "CaseBox",      "SubDir",      "SearchBox", "ZipfileBox"};
    // Keyboard focus exists only in the active window; without this focusWidget() would be null.
    QApplication::setActiveWindow(Form.get());
    Find<QWidget>(order[0])->setFocus();
    // Eleven controls take ten Tab presses. The step from ZipfileBox back to DriveBox is not
    // tested.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        SCOPED_TRACE(order[i - 1]);
        // Asserting the starting point stops the test at the first wrong step, so one misplaced
        // control does not fail all the later ones.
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
    // The mask "*.zip" also takes b.ZIP, so letter case does not matter, and that file holds plain
    // text, so the list goes by name and not by content.
    EXPECT_EQ(fileBox->Names(), (Rows{"a.zip", "b.ZIP"}));
    // No button is pressed afterwards: editing the mask alone must refresh the list.
    Controls->ZipfileBox->clear();
    EXPECT_TRUE(fileBox->Names().empty()) << "an empty mask lists no archive";
    // Typing passes through unfinished masks such as "*.j", each of which may re-read the list;
    // only the final state is checked. The names come out sorted, not in the order of the
    // patterns, so c.jar is last although "*.jar" is first.
    QTest::keyClicks(Controls->ZipfileBox, QStringLiteral("*.jar;*.zip"));
    EXPECT_EQ(fileBox->Names(), (Rows{"a.zip", "b.ZIP", "c.jar"}));
}

TEST_F(MainForm, DoubleClickOpensAnArchiveRowAndIgnoresFolderRows) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    Tree.MakeZip("data/sub/b.zip", {{"m.txt", "needle"}});
    Controls->DirectoryBox->SetDirectory(Tree.Path("data"));
    QTest::keyClicks(Controls->SearchBox, QStringLiteral("needle"));
    Controls->SubDir->setChecked(true);
    QTest::mouseClick(Controls->GoBtn, Qt::LeftButton);
    // Row 0 is the folder data, 1 is a.zip, 2 is the folder data/sub and 3 is b.zip. Asserted
    // because the lambda below dereferences the item of the row it is given.
    ASSERT_EQ(Controls->ResultsBox->count(), 4);

    const auto doubleClick = [this](int row) {
        QListWidget* results = Controls->ResultsBox;
        // The rectangle is in the viewport's coordinates, which is why the events go to the
        // viewport and not to the list itself.
        const QRect rect = results->visualItemRect(results->item(row));
        // The single click makes the row current first, as the first half of a user's double-click
        // does.
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, rect.center());
    };
    doubleClick(0);
    doubleClick(2);
    EXPECT_TRUE(Boxes.Opened.empty());
    // Row 3 goes before row 1, so the expected order shows that each click opened its own row and
    // not simply the next archive.
    doubleClick(3);
    doubleClick(1);
    EXPECT_EQ(Boxes.Opened, (Rows{Tree.Path("data/sub/b.zip"), Tree.Path("data/a.zip")}));

    // A real double-click on a row would select it, so the state without a current row is set by
    // hand and the handler called directly.
    Controls->ResultsBox->setCurrentRow(-1);
    Form->ResultsBoxDblClick();
    EXPECT_EQ(Boxes.Opened.size(), 2u) << "no selected row opens nothing";
}

TEST_F(MainForm, CaseBoxDecidesWhetherLetterCaseMatters) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "Invoice"}});
    Controls->DirectoryBox->SetDirectory(Tree.Path("data"));
    QTest::keyClicks(Controls->SearchBox, QStringLiteral("invoice"));
    QTest::mouseClick(Controls->GoBtn, Qt::LeftButton);
    // One hit gives two rows, the folder's and the archive's.
    EXPECT_EQ(Controls->ResultsBox->count(), 2);
    Controls->CaseBox->click();
    QTest::mouseClick(Controls->GoBtn, Qt::LeftButton);
    // Zero shows two things: the rows of the previous run are cleared, and a folder without hits
    // gets no row.
    EXPECT_EQ(Controls->ResultsBox->count(), 0);
}

TEST_F(MainForm, HelpShowsTheBuiltInPageAtItsTop) {
    QTest::mouseClick(Find<QPushButton>("HelpBtn"), Qt::LeftButton);
    auto* help = Form->findChild<THelpWindow*>(QStringLiteral("HelpWindow"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    auto* text = help->findChild<QTextBrowser*>(QStringLiteral("HelpText"));
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Glimber")));
    // A cursor at position 0 means the page was not left scrolled to its end after the text was
    // put in.
    EXPECT_EQ(text->textCursor().position(), 0);
}

// Wherever the main window stands, the help window lies whole on the screen.
TEST_F(MainForm, TheHelpWindowFitsTheScreen) {
    // The available area leaves out panels and docks, so the help window must not lie under them
    // either.
    const QRect screen = Form->screen()->availableGeometry();
    // The top left corner and the lowest right place where the form still fits. On a 1024 by 768
    // screen without panels the second is (1023 - 387, 767 - 498), that is (636, 269).
    for (const QPoint& place : {screen.topLeft(), screen.bottomRight() - QPoint(387, 498)}) {
        SCOPED_TRACE(place.y());
        Form->move(place);
        QTest::mouseClick(Find<QPushButton>("HelpBtn"), Qt::LeftButton);
        auto* help = Form->findChild<THelpWindow*>(QStringLiteral("HelpWindow"));
        ASSERT_NE(help, nullptr);
        // Left 300 below the form's top, which on that screen is y 569, the help window could
        // reach past the lower edge. Opening it again must bring it back whole, wherever it was
        // closed.
        help->move(Form->pos() + QPoint(40, 300));
        help->close();
        QTest::mouseClick(Find<QPushButton>("HelpBtn"), Qt::LeftButton);
        // The frame geometry includes the title bar and borders, which must be on the screen as
        // well.
        EXPECT_TRUE(screen.contains(help->frameGeometry()))
            << "screen " << screen.height() << ", help window from " << help->frameGeometry().top() << " to "
            << help->frameGeometry().bottom();
        help->close();
    }
}

TEST_F(MainForm, AboutBoxShowsModallyAndOkClosesIt) {
    TAboutBox aboutBox(Form.get());
    // Hands the form a box that the test owns, so its size, button and result can be read before
    // and after it is shown. As a local it is destroyed before its parent form, which Qt allows.
    Form->SetAboutBox(&aboutBox);
    EXPECT_EQ(aboutBox.size(), QSize(242, 213));
    EXPECT_EQ(aboutBox.windowTitle().toStdString(), "About");
    auto* ok = aboutBox.findChild<QPushButton*>(QStringLiteral("OKButton"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->geometry(), QRect(79, 180, 75, 25));
    bool wasModal = false;
    // Queued before the click, because the click does not return until the modal box closes. The
    // timer fires inside the box's own event loop, notes its state and presses OK; without it the
    // test would hang.
    QTimer::singleShot(0, [&] {
        wasModal = aboutBox.isVisible() && aboutBox.isModal();
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>("AboutBtn"), Qt::LeftButton);
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(aboutBox.result(), QDialog::Accepted);
    EXPECT_FALSE(aboutBox.isVisible());
}

TEST_F(MainForm, EnterPressesTheFocusedButtonAndGoElsewhere) {
    TAboutBox aboutBox(Form.get());
    Form->SetAboutBox(&aboutBox);
    auto* help = Find<QPushButton>("HelpBtn");
    help->setFocus();
    QTest::keyClick(help, Qt::Key_Return);
    auto* helpWindow = Form->findChild<THelpWindow*>(QStringLiteral("HelpWindow"));
    ASSERT_NE(helpWindow, nullptr);
    EXPECT_TRUE(helpWindow->isVisible());
    // Return on a focused button must press that button alone and not start a search through the
    // default button as well.
    EXPECT_FALSE(Form->Running());
    helpWindow->close();

    bool aboutShown = false;
    // Queued first for the same reason as in the test above: the key press blocks while the box is
    // open.
    QTimer::singleShot(0, [&] {
        aboutShown = aboutBox.isVisible();
        aboutBox.accept();
    });
    auto* about = Find<QPushButton>("AboutBtn");
    about->setFocus();
    // Qt::Key_Enter is the key on the number pad and Qt::Key_Return the main one, so between them
    // the two buttons cover both.
    QTest::keyClick(about, Qt::Key_Enter);
    EXPECT_TRUE(aboutShown);

    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    Controls->DirectoryBox->SetDirectory(Tree.Path("data"));
    Find<QCheckBox>("CaseBox")->setFocus();
    QTest::keyClick(Find<QCheckBox>("CaseBox"), Qt::Key_Return);
    // The search text was left empty, and an empty text lists a.zip without looking for a match.
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip"})) << "elsewhere Enter presses Go";
}

TEST_F(MainForm, AFolderGivenOrDroppedIsSelected) {
    Tree.MakeFolder("given/sub");
    // The path must be reduced before it is shown: "given/sub/.." has to come out as "given".
    Form->SelectFolder(Tree.Path("given/sub/.."));
    EXPECT_EQ(Controls->DirectoryBox->Directory(), Tree.Path("given"));
    Form->SelectFolder(Tree.Path("missing"));
    ASSERT_EQ(Boxes.Errors.size(), 1u);
    EXPECT_NE(Boxes.Errors[0].find(Tree.Path("missing")), std::string::npos) << Boxes.Errors[0];
    // A refused folder leaves the earlier choice standing.
    EXPECT_EQ(Controls->DirectoryBox->Directory(), Tree.Path("given"));

    // Plays both halves of a drag: the enter event, which the window accepts or refuses, and then
    // the drop.
    auto drop = [&](const std::string& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        // Straight to the window: the application passes a drop on only to the target of a real drag.
        QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // QWidget declares event() protected, while QObject has it public, hence the cast; the
        // call is virtual and still reaches the form's own handler.
        static_cast<QObject*>(Form.get())->event(&enter);
        QDropEvent event(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // As in a real drag, a window that refuses the enter event does not get the drop.
        if (enter.isAccepted())
            static_cast<QObject*>(Form.get())->event(&event);
    };
    Tree.MakeFolder("dropped");
    drop(Tree.Path("dropped"));
    EXPECT_EQ(Controls->DirectoryBox->Directory(), Tree.Path("dropped"));
    drop(Tree.MakeFile("dropped/file.txt", "x"));
    EXPECT_EQ(Controls->DirectoryBox->Directory(), Tree.Path("dropped")) << "a file is not a folder to search";
}

// Runs `action` once, when the window's caption first names `archive`, in the middle of the run.
void WhenCaptionNames(TForm1& form, const std::string& archive, std::function<void()> action) {
    // The whole title is compared, so for b.zip it must be exactly "Glimbering: b.zip".
    const QString caption = QStringLiteral("Glimbering: ") + QString::fromStdString(archive);
    // Shared because the connection outlives this function and a lambda that is not mutable cannot
    // change its own copy of a bool.
    auto fired = std::make_shared<bool>(false);
    // The slot runs directly inside the title change, so the action takes place while the search
    // is still under way.
    QObject::connect(&form, &QWidget::windowTitleChanged, &form, [caption, fired, action](const QString& title) {
        if (title == caption && !*fired) {
            *fired = true;
            // The flag is already set here, so a title change caused by the action cannot start it
            // a second time.
            action();
        }
    });
}

TEST_F(MainForm, TitlesAreExactlyTheDesignedTextsDuringAndAfterARun) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    Tree.MakeZip("data/s3.zip", {{"m.txt", "needle"}});
    Controls->DirectoryBox->SetDirectory(Tree.Path("data"));
    QTest::keyClicks(Controls->SearchBox, QStringLiteral("needle"));
    std::vector<std::string> titles;
    // Connected only now, so titles set while the window was built are not collected.
    QObject::connect(Form.get(), &QWidget::windowTitleChanged, Form.get(),
                     [&titles](const QString& title) { titles.push_back(title.toStdString()); });
    QTest::mouseClick(Controls->GoBtn, Qt::LeftButton);
    EXPECT_EQ(titles, (Rows{"Glimbering: a.zip", "Glimbering: s3.zip", "Glimber"}));
    EXPECT_EQ(Form->windowTitle().toStdString(), "Glimber");
    EXPECT_EQ(QApplication::applicationDisplayName(), QApplication::applicationName())
        << "a display name of its own would be appended to every title";
}

TEST_F(MainForm, GoSearchesAnArchiveCopiedIntoTheStartFolderAfterItWasOpened) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    Controls->DirectoryBox->SetDirectory(Tree.Path("data"));
    // Added after the folder was chosen and its list read, so b.zip can appear only if Go reads
    // the folder again.
    Tree.MakeZip("data/b.zip", {{"m.txt", "needle"}});
    QTest::keyClicks(Controls->SearchBox, QStringLiteral("needle"));
    QTest::mouseClick(Controls->GoBtn, Qt::LeftButton);
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip", "b.zip"}));
}

TEST_F(MainForm, EscStopsARunLikeAbortAndOtherwiseDoesNothing) {
    for (const char* name : {"a.zip", "b.zip", "c.zip"})
        Tree.MakeZip(std::string("data/") + name, {{"m.txt", "needle"}});
    Controls->DirectoryBox->SetDirectory(Tree.Path("data"));
    QTest::keyClicks(Controls->SearchBox, QStringLiteral("needle"));
    QApplication::setActiveWindow(Form.get());
    // The key arrives when the title names b.zip. That archive is still finished and keeps its
    // row, while c.zip is not begun.
    WhenCaptionNames(*Form, "b.zip", [this] { QTest::keyClick(Form.get(), Qt::Key_Escape); });
    QTest::mouseClick(Controls->GoBtn, Qt::LeftButton);
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip", "b.zip"}));
    EXPECT_EQ(Controls->GoBtn->text().toStdString(), "Go");

    // Sent once to a control and once to the window, since a line edit sees the key before its
    // parents do.
    QTest::keyClick(Controls->SearchBox, Qt::Key_Escape);
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_TRUE(Form->isVisible()) << "with no run, Esc leaves the window alone";
    EXPECT_FALSE(Form->Running());
    // The folder row, a.zip and b.zip from the stopped run are still listed.
    EXPECT_EQ(Controls->Rows().size(), 3u);
    EXPECT_EQ(Controls->SearchBox->text().toStdString(), "needle");
}

TEST_F(MainForm, EscClosesTheHelpWindow) {
    QTest::mouseClick(Find<QPushButton>("HelpBtn"), Qt::LeftButton);
    auto* help = Form->findChild<THelpWindow*>(QStringLiteral("HelpWindow"));
    ASSERT_NE(help, nullptr);
    QApplication::setActiveWindow(help);
    // The key goes to the text browser inside the window, so it must find its way from there to
    // the window that closes.
    QTest::keyClick(help->findChild<QTextBrowser*>(QStringLiteral("HelpText")), Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
    EXPECT_TRUE(Form->isVisible());
}

// Two folders with hits; the first holds an archive whose name begins like a folder row.
class ResultRows : public MainForm {
protected:
    void SetUp() override {
        // Must come first: it creates the form and Controls, which the lines below use.
        MainForm::SetUp();
        // Only the second member holds the text, so later checks can tell the member that matched
        // from the first one in the archive.
        Tree.MakeZip("data/[2024] taxes.zip", {{"a.txt", "nothing"}, {"b.txt", "needle"}});
        Tree.MakeZip("data/_b.zip", {{"m.txt", "needle"}}); // "_" sorts after "["
        Tree.MakeZip("data/sub/c.zip", {{"m.txt", "needle"}});
        Controls->DirectoryBox->SetDirectory(Tree.Path("data"));
        Controls->SubDir->setChecked(true);
    }
    // Expects the same five rows for any text it is given: 0 data, 1 "[2024] taxes.zip", 2
    // "_b.zip", 3 data/sub, 4 "c.zip". The tests below use these numbers. A failed assertion
    // leaves only this helper, not the calling test.
    void Search(const char* text) {
        Controls->SearchBox->setText(QLatin1String(text));
        QTest::mouseClick(Controls->GoBtn, Qt::LeftButton);
        ASSERT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "[2024] taxes.zip", "_b.zip",
                                          FolderRow(Tree.Path("data/sub")), "c.zip"}));
    }
    void DoubleClick(int row) {
        QListWidget* results = Controls->ResultsBox;
        const QRect rect = results->visualItemRect(results->item(row));
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QString ToolTip(int row) const { return Controls->ResultsBox->item(row)->toolTip(); }
    // Dereferenced without a check, so the list must keep both its object name and its type.
    const TResultListBox& Results() const { return *Form->findChild<TResultListBox*>(QStringLiteral("ResultsBox")); }
};

TEST_F(ResultRows, DoubleClickGoesByTheRowsKindNotItsFirstCharacter) {
    Search("needle");
    struct Case {
        const char* name;
        int row;
        // Empty for a row that must open nothing.
        Rows opened;
    };
    const Case cases[] = {
        {"an archive named like a folder row", 1, {Tree.Path("data/[2024] taxes.zip")}},
        {"a later archive in the same folder", 2, {Tree.Path("data/_b.zip")}},
        {"an archive of the next folder", 4, {Tree.Path("data/sub/c.zip")}},
        {"a folder row", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened grows with each call, so it is emptied to leave only this case's paths.
        Boxes.Opened.clear();
        DoubleClick(c.row);
        EXPECT_EQ(Boxes.Opened, c.opened);
    }
}

TEST_F(ResultRows, ToolTipsNameTheMemberOrTheFolder) {
    Search("needle");
    EXPECT_TRUE(ToolTip(1).contains(QStringLiteral("Found in: b.txt"))) << ToolTip(1).toStdString();
    EXPECT_TRUE(ToolTip(3).contains(QString::fromStdString(Tree.Path("data/sub/")))) << ToolTip(3).toStdString();

    // An empty text matches no line, so the tip names a member but has no line to show.
    Search("");
    EXPECT_TRUE(ToolTip(4).contains(QStringLiteral("Found in: m.txt"))) << "the member extracted";
    EXPECT_FALSE(ToolTip(4).contains(QStringLiteral("Line:"))) << "no line was matched";
}

TEST_F(ResultRows, ContextMenuOpensOrCopiesThroughTheSeam) {
    Search("needle");
    struct Case {
        const char* name;
        int row;
        // Object names in menu order. An empty string stands for an action without a name, such as
        // a separator.
        std::vector<const char*> actions;
    };
    const Case cases[] = {
        {"archive row",
         2,
         {"ShowMatchesAction", "OpenAction", "OpenFolderAction", "CopyPathAction", "", "CopyAllAction",
          "SaveResultsAction"}},
        {"folder row", 3, {"OpenFolderAction", "CopyPathAction", "", "CopyAllAction", "SaveResultsAction"}},
        {"below the rows", -1, {"", "CopyAllAction", "SaveResultsAction"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The menu is built and handed over without being shown, so it can be examined without a
        // modal loop. Row -1 stands for a click below the rows.
        const std::unique_ptr<QMenu> menu = Form->ResultsBoxMenu(c.row);
        std::vector<std::string> names;
        for (const QAction* action : menu->actions())
            names.push_back(action->objectName().toStdString());
        EXPECT_EQ(names, (Rows(c.actions.begin(), c.actions.end())));
    }

    // Builds a new menu for each call, as each right-click would, and destroys it after the action
    // has run.
    const auto trigger = [this](int row, const char* action) {
        const std::unique_ptr<QMenu> menu = Form->ResultsBoxMenu(row);
        menu->findChild<QAction*>(QLatin1String(action))->trigger();
    };
    Boxes.Opened.clear();
    trigger(1, "OpenAction");
    trigger(1, "OpenFolderAction");
    trigger(3, "OpenFolderAction");
    // For an archive row "open folder" means the folder that holds it, so rows 1 and 3 give data/
    // and data/sub/, each with a slash at the end.
    EXPECT_EQ(Boxes.Opened,
              (Rows{Tree.Path("data/[2024] taxes.zip"), Tree.Path("data") + "/", Tree.Path("data/sub") + "/"}));

    trigger(4, "CopyPathAction");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), Tree.Path("data/sub/c.zip"));
    trigger(3, "CopyPathAction");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), Tree.Path("data/sub"));
    // The same copy also carries a file URL. The text has no slash at the end but the URL does,
    // and the line ends in CR LF as the uri-list format requires.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/uri-list")).toStdString(),
              "file://" + Tree.Path("data/sub/") + "\r\n");

    EXPECT_EQ(Form->ResultsBoxMenu(-1)->findChild<QAction*>(QStringLiteral("SaveResultsAction"))->text(),
              QStringLiteral("&Save Results\u2026"));
    // Copying all skips the folder rows and writes one full archive path per line, in list order,
    // the last line ended too.
    trigger(-1, "CopyAllAction");
    const std::string paths = Tree.Path("data/[2024] taxes.zip") + "\n" + Tree.Path("data/_b.zip") + "\n" +
                              Tree.Path("data/sub/c.zip") + "\n";
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), paths);
    EXPECT_EQ(ResultPaths(Results()), paths);
}

TEST_F(ResultRows, ResultsAreSavedAsPathsOrAsATable) {
    Search("needle");
    // The ending of the name picks the format, and "CSV" in capitals must still give the table.
    const std::string text = Tree.Path("saved.txt"), table = Tree.Path("saved.CSV");
    ASSERT_TRUE(SaveResults(Results(), text));
    EXPECT_EQ(ReadBytes(text), ResultPaths(Results()));
    ASSERT_TRUE(SaveResults(Results(), table));
    // Each row repeats its folder, so it can be read without the rows around it. Lines end in CR
    // LF, unlike the plain list of paths.
    EXPECT_EQ(ReadBytes(table), "folder,archive,member,line\r\n" + Tree.Path("data/") +
                                    ",[2024] taxes.zip,b.txt,needle\r\n" + Tree.Path("data/") +
                                    ",_b.zip,m.txt,needle\r\n" + Tree.Path("data/sub/") + ",c.zip,m.txt,needle\r\n");
    EXPECT_FALSE(SaveResults(Results(), Tree.Path("missing/saved.txt")));

    // The menu's entry asks where through the seam, and says so when the file cannot be written.
    const auto saveFromMenu = [this](const std::string& path) {
        // The answer the recorder will give when the menu entry asks for a path; an empty one
        // means the user cancelled.
        Boxes.SavePath = path;
        Form->ResultsBoxMenu(-1)->findChild<QAction*>(QStringLiteral("SaveResultsAction"))->trigger();
    };
    saveFromMenu(Tree.Path("from-menu.csv"));
    EXPECT_EQ(Boxes.SaveAsked, Rows{"Save Results"});
    EXPECT_EQ(ReadBytes(Tree.Path("from-menu.csv")), ReadBytes(table));
    saveFromMenu("");
    EXPECT_TRUE(Boxes.Errors.empty()) << "cancelled";
    saveFromMenu(Tree.Path("missing/saved.txt"));
    EXPECT_EQ(Boxes.Errors, Rows{"Cannot write " + Tree.Path("missing/saved.txt")});
}

// Names and lines come from the archives, so a cell that a spreadsheet would run as a formula is
// saved as text.
TEST_F(MainForm, SavedTablesHoldNoFormulas) {
    struct Case {
        const char* name;
        std::string archive, member, line; // the line holds "needle"
        // Starts at the archive's cell, because the folder's cell differs with each run's tree.
        std::string row;                   // the table's row after the folder's cell
    };
    // A cell that begins with =, +, -, @, a tab or a carriage return gets an apostrophe in front.
    // Quoting is separate: a comma, quote or carriage return puts the cell in quotes and doubles
    // the quotes inside. So "\tneedle" gains only the apostrophe, "\rm.txt" gains both, and
    // "e=1.zip" stays as it is.
    const Case cases[] = {
        {"equals sign", "=1+2.zip", "m.txt", "=HYPERLINK(\"http://x\",\"y\") needle",
         "'=1+2.zip,m.txt,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\") needle\""},
        {"plus and minus", "+a.zip", "-m.txt", "needle", "'+a.zip,'-m.txt,needle"},
        {"at sign", "b.zip", "m.txt", "@SUM(A1) needle", "b.zip,m.txt,'@SUM(A1) needle"},
        {"tab", "c.zip", "m.txt", "\tneedle", "c.zip,m.txt,'\tneedle"},
        {"carriage return", "d.zip", "\rm.txt", "needle", "d.zip,\"'\rm.txt\",needle"},
        {"inside a cell it is plain text", "e=1.zip", "m-1.txt", "a=b+c needle", "e=1.zip,m-1.txt,a=b+c needle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's archive, which would otherwise add a row to this one's
        // table.
        std::filesystem::remove_all(Tree.Path("data"));
        Tree.MakeZip("data/" + c.archive, {{c.member, c.line + "\n"}});
        Controls->DirectoryBox->SetDirectory(Tree.Path("data"));
        Controls->SearchBox->setText(QStringLiteral("needle"));
        QTest::mouseClick(Controls->GoBtn, Qt::LeftButton);
        // One folder row and one archive row, so the table has a single line below its heading.
        ASSERT_EQ(Controls->ResultsBox->count(), 2);
        const auto& results = *Form->findChild<TResultListBox*>(QStringLiteral("ResultsBox"));
        EXPECT_EQ(ResultTable(results), "folder,archive,member,line\r\n" + Tree.Path("data/") + "," + c.row + "\r\n");
    }
}

TEST_F(MainForm, CopyPathShowsBytesThatAreNotUtf8TheWayTheFileManagerDoes) {
    // The byte E9 followed by a dot is not valid UTF-8, so a round trip through QString as UTF-8
    // would lose the real name.
    const std::string name = "caf\xe9.zip";
    Tree.MakeZip("data/" + name, {{"m.txt", "needle"}});
    Controls->DirectoryBox->SetDirectory(Tree.Path("data"));
    QTest::keyClicks(Controls->SearchBox, QStringLiteral("needle"));
    QTest::mouseClick(Controls->GoBtn, Qt::LeftButton);
    ASSERT_EQ(Controls->ResultsBox->count(), 2);
    Form->ResultsBoxMenu(1)->findChild<QAction*>(QStringLiteral("CopyPathAction"))->trigger();
    // The copied text is for reading and follows Qt's own decoding of file names, while the path
    // opened below must be byte for byte the one on disk.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QFile::decodeName(QByteArray::fromStdString(Tree.Path("data/" + name))));
    Form->ResultsBoxMenu(1)->findChild<QAction*>(QStringLiteral("OpenAction"))->trigger();
    EXPECT_EQ(Boxes.Opened, Rows{Tree.Path("data/" + name)}) << "opening keeps the bytes";
    std::filesystem::remove(Tree.Path("data/" + name));
}
