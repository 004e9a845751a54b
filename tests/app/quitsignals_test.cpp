// The signals a session sends when the user logs out, and the others that would end the program,
// close the window as its close box does: a run under way stops, its scratch folder goes.
#include "apptestkit.h"
#include "folderlistbox.h"
#include "mainform.h"
#include "quitsignals.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace fs = std::filesystem;

TEST(QuitSignals, ASignalThatWouldEndTheProgramClosesTheWindowAndRemovesTheScratchFolder) {
    TRecordingInteraction boxes;
    TTestTree tree;
    tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    tree.MakeZip("data/b.zip", {{"m.txt", "needle"}});
    CloseWindowsOnQuitSignals();
    for (const int signal : {SIGHUP, SIGTERM, SIGQUIT, SIGUSR1}) {
        SCOPED_TRACE(strsignal(signal));
        TForm1 form(tree.Path("settings.INI"));
        form.show();
        TFormControls controls(form);
        controls.DirectoryBox->SetDirectory(tree.Path("data"));
        controls.FileFilters->setPlainText(QStringLiteral("*.txt"));
        controls.SearchBox->clear();
        QTest::keyClicks(controls.SearchBox, QStringLiteral("needle"));
        bool raised = false;
        QObject::connect(&form, &QWidget::windowTitleChanged, &form, [&](const QString& title) {
            if (title == QStringLiteral("Glimbering: a.zip") && !raised) {
                raised = true;
                ASSERT_FALSE(fs::is_empty(tree.TempDir())) << "the run's scratch folder is there";
                std::raise(signal);
                // The events the run lets through next.
                QCoreApplication::processEvents();
            }
        });
        QTest::mouseClick(controls.GoBtn, Qt::LeftButton);
        EXPECT_TRUE(raised);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(controls.Rows(), (std::vector<std::string>{FolderRow(tree.Path("data")), "a.zip"}));
        EXPECT_TRUE(fs::is_empty(tree.TempDir())) << "the scratch folder must be gone";
        EXPECT_TRUE(fs::exists(tree.Path("settings.INI"))) << "the settings are saved";
    }
}
