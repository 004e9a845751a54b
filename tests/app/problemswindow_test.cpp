// The window that lists a run's problems.
#include "apptestkit.h"
#include "filebytes.h"
#include "innerarchives.h"
#include "problemswindow.h"
#include "runreport.h"
#include "tempfolder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Builds run reports by hand, opens the problems window on them and checks that its rows, summary,
// copied text and saved file agree with the report. The report settles which problems are kept and
// how a line reads, and the window splits a kept problem into name, message and folder. RowTexts
// turns those three columns into plain strings, so a row is compared as a whole.
std::vector<std::string> RowTexts(const QTreeWidgetItem& row) {
    return {row.text(0).toStdString(), row.text(1).toStdString(), row.text(2).toStdString()};
}

} // namespace

// Each row names the archive or folder first, however long its folder's path is, and a long
// problem is wrapped rather than cut at the window's edge.
TEST(ProblemsWindow, EachRowNamesTheArchiveFirstThenTheProblemAndItsFolder) {
    TRunReport report;
    const std::string folder = "/home/ann/" + std::string(300, 'd') + "/";
    std::string longProblem = "Not an archive";
    // Twelve times 21 characters on top of the first 14 make 266, enough for the height check
    // below to find a wrapped row.
    for (int i = 0; i < 12; ++i)
        longProblem += " and a few words more";
    report.Add({22, longProblem, folder + "junk.zip", false});
    // The last field marks a folder, which is why this row is expected as "locked/" with a slash
    // while the others have none.
    report.Add({13, "Permission denied", folder + "locked", true});
    report.Add({9, "Damaged", folder + "outer.zip" + NestingSeparator + "sub/inner.zip", false});
    TProblemsWindow window(report);
    ASSERT_EQ(window.ProblemsList->topLevelItemCount(), 3);
    const std::vector<std::vector<std::string>> expected = {
        {"junk.zip", "Error 22 " + longProblem, folder},
        {"locked/", "Error 13 Permission denied", folder},
        {"outer.zip \u203A sub/inner.zip", "Error 9 Damaged", folder},
    };
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const QTreeWidgetItem& item = *window.ProblemsList->topLevelItem(row);
        EXPECT_EQ(RowTexts(item), expected[row]);
        EXPECT_EQ(item.toolTip(0).toStdString(), TRunReport::Line(report.Kept()[row])) << "the whole line";
    }
    EXPECT_EQ(window.SummaryLabel->text().toStdString(), "The search met 3 problems:");

    window.show();
    QApplication::processEvents();
    // Item rectangles mean something only once the list is laid out, hence the show and the event
    // round before this. Both rows carry the same long folder, so a difference in height comes
    // from the message.
    const QRect wrapped = window.ProblemsList->visualItemRect(window.ProblemsList->topLevelItem(0));
    const QRect oneLine = window.ProblemsList->visualItemRect(window.ProblemsList->topLevelItem(1));
    EXPECT_GE(wrapped.height(), 2 * oneLine.height()) << "the long problem takes several lines";
    EXPECT_LE(window.ProblemsList->header()->length(), window.ProblemsList->viewport()->width())
        << "no column reaches past the list's right edge";
}

TEST(ProblemsWindow, ManyProblemsFitTheScreenAndAreCopiedAndSavedAsTheirLines) {
    TRecordingInteraction boxes;
    TRunReport report;
    // The lone byte E9 is not valid UTF-8, so the shown text and the stored bytes differ, and the
    // checks below can tell which of the two was used.
    for (int i = 0; i < 5000; ++i)
        report.Add({22, "Not an archive", "/data/junk" + std::to_string(i) + ".zip \xE9", false});
    TProblemsWindow window(report);
    window.show();
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window.frameGeometry())) << "OK must be in reach";
    EXPECT_EQ(window.ProblemsList->topLevelItem(4999)->text(0), QStringLiteral("junk4999.zip \uFFFD"))
        << "a byte that is not UTF-8 shows as a replacement character";

    // Nothing selected: every line. Rows selected: theirs, in the list's order.
    EXPECT_EQ(window.CopyText(), QString::fromUtf8(report.Text()) + QLatin1Char('\n'));
    // Row 7 is selected before row 2, so copying in the order of selection would fail the next
    // check.
    window.ProblemsList->topLevelItem(7)->setSelected(true);
    window.ProblemsList->topLevelItem(2)->setSelected(true);
    EXPECT_EQ(window.CopyText(), QStringLiteral("Error 22 Not an archive in file /data/junk2.zip \uFFFD\n"
                                                "Error 22 Not an archive in file /data/junk7.zip \uFFFD\n"));
    // Keyboard focus is given only inside the active window, so this has to come before setFocus.
    QApplication::setActiveWindow(&window);
    window.ProblemsList->setFocus();
    QTest::keyClick(window.ProblemsList, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), window.CopyText());

    // Save asks through the seam and writes the bytes the lines were made of.
    TTempFolder folder;
    auto* save = window.findChild<QPushButton*>(QStringLiteral("SaveButton"));
    ASSERT_NE(save, nullptr);
    boxes.SavePath = folder.Path() + "/problems.txt";
    save->click();
    EXPECT_EQ(boxes.SaveAsked, std::vector<std::string>{"Save Problems"});
    // Rows 2 and 7 are still selected, yet the file holds every line, with the byte E9 as it came
    // and not as U+FFFD.
    EXPECT_EQ(ReadBytes(boxes.SavePath), report.Text() + "\n");
    boxes.SavePath = folder.Path() + "/missing/problems.txt";
    save->click();
    EXPECT_EQ(boxes.Errors, std::vector<std::string>{"Cannot write " + boxes.SavePath});
}

TEST(ProblemsWindow, ProblemsBeyondThoseKeptAreCounted) {
    // Three problems are kept of the five added, so the list has 3 + 1 rows, the last one counting
    // the 5 - 3 = 2 left out.
    TRunReport report(3);
    for (int i = 0; i < 5; ++i)
        report.Add({22, "Not an archive", "/data/junk" + std::to_string(i) + ".zip", false});
    TProblemsWindow window(report);
    ASSERT_EQ(window.ProblemsList->topLevelItemCount(), 4);
    EXPECT_EQ(window.ProblemsList->topLevelItem(3)->text(0).toStdString(), "... and 2 more");
    EXPECT_EQ(window.SummaryLabel->text().toStdString(), "The search met 5 problems; the first 3 are listed:");
    EXPECT_TRUE(window.CopyText().endsWith(QStringLiteral("junk2.zip\n... and 2 more\n")));
}
