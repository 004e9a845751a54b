// Documents in the window: a hit's tooltip and the matches window name the place in the document
// and show its text, and opening a line of a document taken by the mask opens the document.
#include "apptestkit.h"
#include "filebytes.h"
#include "folderlistbox.h"
#include "mainform.h"
#include "matcheswindow.h"
#include "testtree.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Reads a fixture's raw bytes, so the same helper can fill a zip member through MakeZip or become
// a file of its own through MakeFile.
std::string Document(const std::string& name) {
    return ReadBytes(std::string(GLIMBER_ZIP_FIXTURES) + "/documents/" + name);
}

// Opens the window through the first action of the row's menu and returns it as the form's child.
// It returns null when the menu is empty, which the callers' ASSERT_NE turns into a failure.
TMatchesWindow* ShowMatchesOf(TForm1& form, int row) {
    const std::unique_ptr<QMenu> menu = form.ResultsBoxMenu(row);
    QAction* show = menu->actions().value(0);
    // value(0) gives null for an empty list, where indexing it would be undefined.
    if (show == nullptr)
        return nullptr;
    show->trigger();
    return form.findChild<TMatchesWindow*>();
}

} // namespace

TEST(DocumentsInTheWindow, HitsAndMatchesNameTheirPlaceInTheDocument) {
    TTestTree tree;
    tree.MakeZip("data/letters.zip", {{"2024/letter.docx", Document("hand/letter.docx")}});
    tree.MakeFile("data/pages.pdf", Document("hand/pages.pdf"));
    TRecordingInteraction boxes;
    TForm1 form(tree.Path("settings.INI"));
    form.show();
    TFormControls controls(form);
    controls.DirectoryBox->SetDirectory(tree.Path("data"));
    // The PDF is taken by this mask as a file in its own right. The *.docx filter below does not
    // keep it out of the results.
    controls.ZipfileBox->setText(QStringLiteral("*.zip;*.pdf"));
    controls.FileFilters->setPlainText(QStringLiteral("*.docx"));
    QTest::keyClicks(controls.SearchBox, QStringLiteral("Smith & Sons"));
    QTest::mouseClick(controls.GoBtn, Qt::LeftButton);
    ASSERT_EQ(controls.Rows(), (std::vector<std::string>{FolderRow(tree.Path("data")), "letters.zip", "pages.pdf"}));
    // The tooltip is HTML with its text escaped, so the piece is escaped the same way before the
    // comparison; otherwise the ampersand in "Smith & Sons" would never match.
    const auto tipHolds = [&](int row, const char* piece) {
        const QString tip = controls.ResultsBox->item(row)->toolTip();
        EXPECT_TRUE(tip.contains(QString::fromUtf8(piece).toHtmlEscaped())) << tip.toStdString();
    };
    tipHolds(1, "Found in: 2024/letter.docx \u203A paragraph 3");
    tipHolds(1, "Line: Smith & Sons \u2013 since 1901");
    tipHolds(2, "Found in: page 2");
    tipHolds(2, "Line: Herr M\u00FCller and Smith & Sons");

    TMatchesWindow* window = ShowMatchesOf(form, 1);
    ASSERT_NE(window, nullptr);
    // Listing goes on while events are handled, so this keeps the event loop turning for up to ten
    // seconds instead of reading half a list.
    QTRY_VERIFY_WITH_TIMEOUT(!window->Listing(), 10000);
    EXPECT_EQ(window->CopyText().toStdString(),
              "2024/letter.docx \u203A paragraph 3\t3\tSmith & Sons \u2013 since 1901\n");
    window->close();
    // Deleted before the next call, so that findChild in ShowMatchesOf cannot return this window
    // again.
    delete window;

    // A line of the PDF that the mask took is the PDF's own: opening it opens the PDF.
    window = ShowMatchesOf(form, 2);
    ASSERT_NE(window, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!window->Listing(), 10000);
    EXPECT_EQ(window->CopyText().toStdString(), "page 2\t3\tHerr M\u00FCller and Smith & Sons\n");
    window->MatchesView->setFocus();
    window->MatchesView->selectRow(0);
    QTest::keyClick(window->MatchesView, Qt::Key_Return);
    // The recorder keeps the path instead of launching anything; exactly one entry shows that the
    // key press opened the PDF once.
    EXPECT_EQ(boxes.Opened, (std::vector<std::string>{tree.Path("data/pages.pdf")}));
}
