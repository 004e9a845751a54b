// The window that lists a run's problems.
#include "filebytes.h"
#include "problemswindow.h"
#include "tempfolder.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QScreen>
#include <gtest/gtest.h>

// The window gets the raw problem text as bytes, and the test follows it three ways: onto the
// screen, through the clipboard and into a file.
TEST(ProblemsWindow, ManyProblemsFitTheScreenAndAreAllCopiedAndSaved) {
    std::string text;
    // Line breaks go between the lines and none follows the last, so 5000 problems hold 4999
    // breaks. The byte E9 at the end of each line is not valid UTF-8 there.
    for (int i = 0; i < 5000; ++i)
        text += (i > 0 ? "\n" : "") + std::string("Error 22 Not an archive in file /data/junk") + std::to_string(i) +
                ".zip \xE9";
    TProblemsWindow window(text);
    window.show();
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window.frameGeometry())) << "OK must be in reach";

    auto* lines = window.findChild<QPlainTextEdit*>(QStringLiteral("ProblemsText"));
    ASSERT_NE(lines, nullptr);
    lines->selectAll();
    lines->copy();
    EXPECT_EQ(QApplication::clipboard()->text().count(QLatin1Char('\n')), 4999);
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(QStringLiteral("junk4999.zip \uFFFD")))
        << "a byte that is not UTF-8 shows as a replacement character";

    TTempFolder folder;
    const std::string path = folder.Path() + "/problems.txt";
    ASSERT_TRUE(window.SaveTo(QString::fromStdString(path)));
    // SaveTo adds one final line break.
    EXPECT_EQ(ReadBytes(path), text + "\n") << "saved as the bytes the lines were made of";
    // SaveTo does not create a missing parent folder; it returns false.
    EXPECT_FALSE(window.SaveTo(QString::fromStdString(folder.Path() + "/missing/problems.txt")));
}
