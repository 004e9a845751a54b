// The search run driven through the real window: clicks on Go, keys into the boxes. What the run
// finds is the search core's and tested there; these test what the window does with it.
#include "apptestkit.h"
#include "folderlistbox.h"
#include "handlelimit.h"
#include "mainform.h"
#include "matcheswindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

// Drives the main window through whole searches over small trees of archives and checks the rows,
// captions, buttons and folders it leaves. A test fills Tree, sets the boxes with Prepare and
// calls ClickGo, which returns only when the run is over, so results can be read on the next line.
// Whatever must happen during a run is hung on a caption change with WhenCaptionNames beforehand.
// Messages the window would show are collected in Boxes, and ExpectIdle checks that a finished run
// has put everything back.
class SearchRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings file lies in the test's own tree, so no test reads what another has saved
        // there.
        Form = std::make_unique<TForm1>(Tree.Path("settings.INI"));
        Form->show();
        Controls = std::make_unique<TFormControls>(*Form);
    }

    // Points the window at `folder` and types the search as a user would.
    void Prepare(const std::string& folder, const std::string& text, const std::string& filters = "*.txt",
                 bool subfolders = false) {
        Controls->DirectoryBox->SetDirectory(folder);
        Controls->FileFilters->setPlainText(QString::fromStdString(filters));
        // Typed keys are added to what the box holds, so a second Prepare in the same test would
        // otherwise search for both texts joined. The archive mask in ZipfileBox is not touched
        // here and carries over.
        Controls->SearchBox->clear();
        QTest::keyClicks(Controls->SearchBox, QString::fromStdString(text));
        Controls->SubDir->setChecked(subfolders);
    }

    // Runs `action` once, when the window's caption first names `archive`.
    void WhenCaptionNames(const std::string& archive, std::function<void()> action) {
        const QString caption = QStringLiteral("Glimbering: ") + QString::fromStdString(archive);
        // The flag is shared because the connected lambda outlives this call. The connection
        // itself stays for as long as the form does, so the flag also keeps an old action from
        // firing again in a later run of the same test.
        auto fired = std::make_shared<bool>(false);
        QObject::connect(Form.get(), &QWidget::windowTitleChanged, Form.get(),
                         [caption, fired, action](const QString& title) {
                             // The flag is set before the action runs, since an action may let
                             // events through and bring the same caption round again.
                             if (title == caption && !*fired) {
                                 *fired = true;
                                 action();
                             }
                         });
    }

    // The same button starts and stops: clicked from inside a caption action it reads "Abort" and
    // ends the run, while the outer click is still waiting for that run to finish.
    void ClickGo() { QTest::mouseClick(Controls->GoBtn, Qt::LeftButton); }

    // The caption over the results.
    std::string Caption() const { return Form->findChild<QLabel*>(QStringLiteral("Label3"))->text().toStdString(); }

    void ExpectIdle() {
        EXPECT_EQ(Controls->GoBtn->text().toStdString(), "Go");
        EXPECT_EQ(Form->windowTitle().toStdString(), "Glimber");
        EXPECT_FALSE(Form->Running());
        EXPECT_TRUE(Controls->DirectoryBox->isEnabled());
        EXPECT_TRUE(fs::is_empty(Tree.TempDir())) << "the scratch folder must be gone";
    }

    QPushButton* ProblemsBtn() const { return Form->findChild<QPushButton*>(QStringLiteral("ProblemsBtn")); }
    QProgressBar* ProgressBar() const { return Form->findChild<QProgressBar*>(QStringLiteral("ProgressBar")); }

    // The problems the run met, split into their lines, as the problems' button shows them.
    Rows ReportLines() {
        // Cleared first, so that the count below covers this click alone.
        Boxes.Problems.clear();
        ProblemsBtn()->click();
        EXPECT_EQ(Boxes.Problems.size(), 1u);
        Rows lines;
        // The check above does not leave the function, as a fatal one needs a void return type, so
        // the empty case must be caught before front() is called.
        if (Boxes.Problems.empty())
            return lines;
        std::istringstream text(Boxes.Problems.front());
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    // Members are destroyed in reverse order: the controls go before the form they point into, and
    // the form goes while its tree and the recorder of its messages still exist.
    TRecordingInteraction Boxes;
    TTestTree Tree;
    std::unique_ptr<TForm1> Form;
    std::unique_ptr<TFormControls> Controls;
};

TEST_F(SearchRun, ListsEachHitUnderItsFolderAndCleansUp) {
    Tree.MakeZip("data/a.zip", {{"a.txt", "header\ninvoice 42\n"}, {"a.doc", "nothing"}});
    // The text is in b.doc only, which "*.txt" leaves out, so b.zip must not be listed.
    Tree.MakeZip("data/b.zip", {{"b.txt", "no match here\n"}, {"b.doc", "invoice in a member the filter skips"}});
    Prepare(Tree.Path("data"), "invoice");
    ClickGo();
    EXPECT_EQ(Controls->DirectoryBox->Directory(), Tree.Path("data"));
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip"}));
    EXPECT_TRUE(Boxes.Errors.empty()) << ::testing::PrintToString(Boxes.Errors);
    EXPECT_FALSE(ProblemsBtn()->isVisible()) << "no problems were met";
    EXPECT_TRUE(ProgressBar()->isVisible());
    EXPECT_EQ(ProgressBar()->value(), 0);
    ExpectIdle();
}

TEST_F(SearchRun, EnterInTheSearchBoxStartsTheRun) {
    Tree.MakeZip("data/a.zip", {{"a.txt", "invoice\n"}});
    Prepare(Tree.Path("data"), "invoice");
    // Like the click, the key returns only after the run, so the rows can be read at once.
    QTest::keyClick(Controls->SearchBox, Qt::Key_Return);
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip"}));
}

TEST_F(SearchRun, WalksSubfoldersInPreOrderIgnoringCaseAndSkipsFoldersWithoutHits) {
    Tree.MakeZip("data/top.zip", {{"t.txt", "needle"}});
    // In byte order "Beta" would come before "alpha"; the rows expected below have it last, which
    // shows that case is ignored in sorting too.
    Tree.MakeZip("data/Beta/b.zip", {{"b.txt", "needle"}});
    Tree.MakeZip("data/alpha/a.zip", {{"a.txt", "needle"}});
    Tree.MakeZip("data/alpha/sub/c.zip", {{"c.txt", "needle"}});
    Tree.MakeZip("data/empty/n.zip", {{"n.txt", "hay"}});
    Tree.MakeFolder("data/gamma");

    Prepare(Tree.Path("data"), "NEEDLE", "*.txt", true);
    ClickGo();
    const std::string data = Tree.Path("data");
    // A folder's own archives come first, then its subfolders, each finished with everything below
    // it: alpha, alpha/sub, Beta. The folders "empty" and "gamma" have no hit and so no row.
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(data), "top.zip", FolderRow(data + "/alpha"), "a.zip",
                                      FolderRow(data + "/alpha/sub"), "c.zip", FolderRow(data + "/Beta"), "b.zip"}));
    EXPECT_EQ(Controls->DirectoryBox->Directory(), data) << "the list returns to where the run began";
    ExpectIdle();

    // The second run must replace the rows of the first, not add to them.
    Controls->SubDir->setChecked(false);
    ClickGo();
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(data), "top.zip"}));
}

TEST_F(SearchRun, WithTheSelectionTakenAwayTheWalkStartsAtTheCurrentFolder) {
    Tree.MakeZip("data/top.zip", {{"m.txt", "needle"}});
    Tree.MakeZip("data/sub/s.zip", {{"m.txt", "needle"}});
    Prepare(Tree.Path("data"), "needle", "*.txt", true);
    // With no row selected the list still has a current folder, and both the walk and the return
    // at its end go by that.
    Controls->DirectoryBox->SetItemIndex(-1);
    ClickGo();
    EXPECT_EQ(Controls->Rows(),
              (Rows{FolderRow(Tree.Path("data")), "top.zip", FolderRow(Tree.Path("data/sub")), "s.zip"}));
    EXPECT_EQ(Controls->DirectoryBox->Directory(), Tree.Path("data"));
    ExpectIdle();
}

TEST_F(SearchRun, AbortFinishesTheArchiveInHandAndTakesNoOther) {
    for (const char* name : {"a.zip", "b.zip", "c.zip"})
        Tree.MakeZip(std::string("data/") + name, {{"m.txt", "needle"}});
    Tree.MakeZip("data/sub/d.zip", {{"m.txt", "needle"}});
    Prepare(Tree.Path("data"), "needle", "*.txt", true);
    // The click falls when b.zip has just been named, so b.zip is still finished and listed, while
    // c.zip and the subfolder are never taken up.
    WhenCaptionNames("b.zip", [this] {
        EXPECT_EQ(Controls->GoBtn->text().toStdString(), "Abort");
        EXPECT_FALSE(Controls->DirectoryBox->isEnabled()) << "the folder cannot change under a run";
        EXPECT_FALSE(Controls->ZipfileBox->isEnabled());
        ClickGo();
    });
    ClickGo();
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip", "b.zip"}));
    EXPECT_EQ(Controls->DirectoryBox->Directory(), Tree.Path("data"));
    ExpectIdle();
}

TEST_F(SearchRun, TheResultsCaptionTellsHowTheRunEnded) {
    Tree.MakeFolder("empty");
    Prepare(Tree.Path("empty"), "needle");
    ClickGo();
    EXPECT_EQ(Caption(), "Results: 0 of 0 archives");

    // Only b.zip lacks the text, which gives 2 hits among 3 archives.
    for (const char* name : {"a.zip", "b.zip", "c.zip"})
        Tree.MakeZip(std::string("data/") + name, {{"m.txt", name[0] == 'b' ? "hay" : "needle"}});
    Prepare(Tree.Path("data"), "needle");
    std::string duringRun;
    // Read in mid-run, when the "0 of 0" of the run before must already be gone.
    WhenCaptionNames("a.zip", [&] { duringRun = Caption(); });
    ClickGo();
    EXPECT_EQ(duringRun, "Results ") << "a new run sets it back";
    EXPECT_EQ(Caption(), "Results: 2 of 3 archives");

    // a.zip fits both pieces of the mask, and is searched and counted once.
    Controls->ZipfileBox->setText(QStringLiteral("*.zip;a*"));
    ClickGo();
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip", "c.zip"}));
    EXPECT_EQ(Caption(), "Results: 2 of 3 archives");

    Prepare(Tree.Path("data"), "needle");
    // After a stop the caption counts archives searched, not hits: a.zip and b.zip are done, which
    // makes 2 of 3, although b.zip holds no match.
    WhenCaptionNames("b.zip", [this] { ClickGo(); });
    ClickGo();
    EXPECT_EQ(Caption(), "Stopped after 2 of 3 archives") << "a stop never looks like the end";
}

// Abort finishes the archive in hand when its result is known or comes soon, so a hit the search
// has found is never thrown away; only an archive still being searched after that is dropped, and
// the caption then names it. Every archive holds the text, so the caption's count is the number
// of archive rows; the caption fits beside the results, however long the name.
TEST_F(SearchRun, AbortNeverLosesAKnownHitAndTheCaptionAgreesWithTheRows) {
    struct Case {
        const char* name;
        int small;               // m01.zip ... archives that are quick to search
        std::string longArchive; // then this one, long to search, unless empty
        std::string abortAt;     // Abort is clicked when the window's caption names it
        int listed;              // the archive rows: m01.zip up to this one
        std::string caption;     // the caption over the results, "…" for what is cut
    };
    const std::string longName = "m04 scanned letters from the bank 2024-03-17.zip";
    // The totals follow from the fields: twelve quick archives alone make 12, and three quick
    // ones, the long one and m05.zip make 5. In the last two cases the stop falls in the fourth
    // archive, which is dropped, so 3 remain.
    const Case cases[] = {
        {"in a quick archive, which is finished", 12, "", "m07.zip", 7, "Stopped after 7 of 12 archives"},
        {"in a long archive, which is dropped", 3, "m04-long.zip", "m04-long.zip", 3,
         "Stopped in m04-long.zip: 3 of 5"},
        {"in a long archive with a long name", 3, longName, longName, 3, "Stopped in m04 sc…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Archives left from the case before would be counted in this one's total.
        fs::remove_all(Tree.Path("data"));
        // The number is padded to two digits so that the order by name is the order by number:
        // m09.zip comes before m10.zip, and m04 falls between m03 and m05.
        const auto name = [](int i) { return (i < 10 ? "m0" : "m") + std::to_string(i) + ".zip"; };
        for (int i = 1; i <= c.small; ++i)
            Tree.MakeZip("data/" + name(i), {{"m.txt", "needle"}});
        if (!c.longArchive.empty()) {
            // This archive must still be under search some time after the click, or it would be
            // finished and listed like a quick one. The m05.zip made after it shows that a stop
            // takes no further archive.
            MakeLongZip(Tree.Path("data/" + c.longArchive), "m.txt", 2048, "needle\n");
            Tree.MakeZip("data/m05.zip", {{"m.txt", "needle"}});
        }
        Prepare(Tree.Path("data"), "needle");
        WhenCaptionNames(c.abortAt, [this] { ClickGo(); });
        ClickGo();
        Rows rows{FolderRow(Tree.Path("data"))};
        // The long archive holds the text too, but its search was cut off, so it gets no row.
        for (int i = 1; i <= c.listed; ++i)
            rows.push_back(name(i));
        EXPECT_EQ(Controls->Rows(), rows);
        const std::string caption = Caption();
        // The ellipsis takes three bytes in UTF-8, so cutting 3 leaves "Stopped in m04 sc" as the
        // start to look for. Where exactly the name is cut depends on the font, so only its start,
        // the ellipsis and the end "17.zip: 3 of 5" are compared.
        if (c.caption.ends_with("…")) {
            EXPECT_TRUE(caption.starts_with(c.caption.substr(0, c.caption.size() - 3)) &&
                        caption.find("…") != std::string::npos && caption.ends_with("17.zip: 3 of 5"))
                << caption;
        } else {
            EXPECT_EQ(caption, c.caption);
        }
        const QLabel* label = Form->findChild<QLabel*>(QStringLiteral("Label3"));
        // QRect::right() is the last pixel inside the rectangle, one less than x plus width, hence
        // the + 1.
        EXPECT_LE(label->x() + label->fontMetrics().horizontalAdvance(label->text()),
                  Controls->ResultsBox->geometry().right() + 1)
            << "the caption stays within the width of the results";
        // The caption may have cut the name, so the tooltip has to give the full path.
        if (!c.longArchive.empty()) {
            EXPECT_TRUE(label->toolTip().contains(QString::fromStdString(Tree.Path("data/" + c.longArchive))))
                << label->toolTip().toStdString();
        }
        ExpectIdle();
    }
}

// While an archive is searched the progress bar shows how many of its folder's archives are done.
TEST_F(SearchRun, TheProgressBarCountsTheArchivesDoneWhileTheNextIsSearched) {
    for (const char* name : {"a.zip", "b.zip", "c.zip", "d.zip"})
        Tree.MakeZip(std::string("data/") + name, {{"m.txt", "needle"}});
    MakeLongZip(Tree.Path("data/e-long.zip"), "m.txt", 2048, "needle\n");
    Prepare(Tree.Path("data"), "needle");
    auto* bar = Form->findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    // Neither value can come from the bar's checks below, so a timer that never fires makes them
    // fail.
    int shown = -1, maximum = -1;
    WhenCaptionNames("e-long.zip", [&] {
        // A timer of zero waits until the run next lets events through, which is when the long
        // archive is already being searched. By then four archives are done out of five. The click
        // then spares the test the rest of the long search.
        QTimer::singleShot(0, Controls->GoBtn, [&] {
            shown = bar->value();
            maximum = bar->maximum();
            ClickGo();
        });
    });
    ClickGo();
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(maximum, 5);
    EXPECT_EQ(bar->value(), 0) << "reset when the run ends";
}

// An archive row's tooltip names the member that held the text, by its stored name, and shows the
// line; the member is the second one and the line its last, which has no line break.
TEST_F(SearchRun, ArchiveRowToolTipNamesTheMemberAndTheLine) {
    struct Case {
        const char* name;
        std::string text;
        TMembers members;
        std::vector<std::string> shown; // pieces the tooltip must hold
    };
    // The explicit length in the second case is needed because a string made from a plain literal
    // would end at the NUL, before the text searched for. The shown line has U+2409 for the tab
    // and U+2400 for the NUL.
    const Case cases[] = {
        {"last line of the second member",
         "needle",
         {{"a/first.txt", "nothing here\n"}, {"b/.second.txt", "one\r\ntwo\r\nthe needle is here"}},
         {"Found in: b/.second.txt", "Line: the needle is here"}},
        {"tab and NUL made visible",
         "needle",
         {{"m.txt", std::string("a\tb\0c needle\n", 14)}},
         {"Found in: m.txt", "Line: a\u2409b\u2400c needle"}},
        {"empty search text names the first extracted member", "", {{"only.txt", ""}}, {"Found in: only.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Tree.Path("data"));
        Tree.MakeZip("data/a.zip", c.members);
        Prepare(Tree.Path("data"), c.text);
        ClickGo();
        ASSERT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip"}));
        // Row 0 is the folder, so the archive is row 1.
        const QString tip = Controls->ResultsBox->item(1)->toolTip();
        // The tooltip is rich text, so the pieces are escaped the same way before they are looked
        // for.
        for (const std::string& piece : c.shown)
            EXPECT_TRUE(tip.contains(QString::fromUtf8(piece.c_str()).toHtmlEscaped())) << tip.toStdString();
        // An empty search text matches no particular line, so the tooltip must not show one. For
        // the other cases the condition is false whatever the tooltip says.
        EXPECT_FALSE(tip.contains(QStringLiteral("Line:")) && c.text.empty()) << tip.toStdString();
    }
}

// The list follows the walk whenever the window can be painted: d.zip takes long enough that the
// window's events go through while it is searched, and a stop then ends the walk deep in the tree.
TEST_F(SearchRun, TheListFollowsTheWalkAndAStopDeepInItBringsTheListBackToTheStart) {
    Tree.MakeZip("data/alpha/a.zip", {{"m.txt", "needle"}});
    // The folder "deep" holds no archive of its own, so the walk passes through it, and the stop
    // comes three levels below the start with beta still ahead.
    MakeLongZip(Tree.Path("data/alpha/deep/er/d.zip"), "large.txt", 2048, "needle\n");
    Tree.MakeZip("data/beta/b.zip", {{"m.txt", "needle"}});
    Prepare(Tree.Path("data"), "needle", "*.txt", true);
    std::string shownWhileSearched;
    WhenCaptionNames("d.zip", [&] {
        // Deferred for the same reason as in the progress bar test: the list is read while d.zip
        // is being searched, not at the moment its name appears.
        QTimer::singleShot(0, Controls->GoBtn, [&] {
            shownWhileSearched = Controls->DirectoryBox->Directory();
            ClickGo();
        });
    });
    ClickGo();
    EXPECT_EQ(shownWhileSearched, Tree.Path("data/alpha/deep/er")) << "the list shows the folder searched";
    // The folder "data" has no archive directly in it and d.zip was dropped, so alpha is the only
    // folder with a row.
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data/alpha")), "a.zip"}));
    EXPECT_EQ(Controls->DirectoryBox->Directory(), Tree.Path("data"));
    ExpectIdle();
}

TEST_F(SearchRun, SearchTextChangedDuringARunAppliesFromTheNextArchive) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "alpha"}});
    Tree.MakeZip("data/b.zip", {{"m.txt", "beta"}});
    Tree.MakeZip("data/c.zip", {{"m.txt", "beta"}});
    Prepare(Tree.Path("data"), "alpha");
    // The caption names b.zip before its search begins, so the new text already applies to it. As
    // b.zip holds only "beta", its row proves that. Selecting all first makes the typing replace
    // the old text.
    WhenCaptionNames("b.zip", [this] {
        Controls->SearchBox->selectAll();
        QTest::keyClicks(Controls->SearchBox, QStringLiteral("beta"));
    });
    ClickGo();
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip", "b.zip", "c.zip"}));
}

TEST_F(SearchRun, RunningOutOfFileHandlesEndsTheRunAndANewRunCleansUp) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    Tree.MakeZip("data/b.zip", {{"m.txt", "needle"}});
    // The walk enters it after the handles ran out.
    Tree.MakeFolder("data/sub");
    Prepare(Tree.Path("data"), "needle", "*.txt", true);
    // Holding it in an optional lets the handles be used up in mid-run and given back by reset(),
    // before the test itself needs files again.
    std::optional<TNoFreeFileHandles> noneFree;
    WhenCaptionNames("a.zip", [&] { noneFree.emplace(); });
    ClickGo();
    noneFree.reset();
    // One message for the whole run, not one for each archive or folder that could not be opened.
    EXPECT_EQ(Boxes.Errors.size(), 1u);
    // a.zip may have been searched before the handles ran out, b.zip only after.
    EXPECT_TRUE(Controls->Rows().empty() || Controls->Rows() == (Rows{FolderRow(Tree.Path("data")), "a.zip"}));
    // ExpectIdle is not used here, because it also wants the scratch folder gone, and that is
    // checked only after the second run.
    EXPECT_EQ(Controls->GoBtn->text().toStdString(), "Go");
    EXPECT_EQ(Form->windowTitle().toStdString(), "Glimber");

    Boxes.Errors.clear();
    ClickGo();
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip", "b.zip"}));
    ExpectIdle();
}

TEST_F(SearchRun, ScratchFolderThatCannotBeMadeClosesTheWindow) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    Prepare(Tree.Path("data"), "needle");
    // Nobody, root included, can make a folder in /proc.
    setenv("TMPDIR", "/proc", 1);
    ClickGo();
    // The name is still the unfilled pattern, its six X's in place, since no folder was made from
    // it.
    EXPECT_EQ(Boxes.Errors, (Rows{"Cannot Create Directory {/proc/GLTempXXXXXX}"}));
    // The window is closed but the form object lives on, so its controls may still be read.
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Controls->Rows().empty());
    EXPECT_EQ(Controls->GoBtn->text().toStdString(), "Go");
}

TEST_F(SearchRun, TwoRunsAtOnceEachGiveTheirOwnAnswer) {
    for (int i = 0; i < 5; ++i) {
        // Both folders hold archives of the same names with different texts. A run that used the
        // other's text or unpacked files would lose its hits or find wrong ones.
        Tree.MakeZip("one/hit" + std::to_string(i) + ".zip", {{"m.txt", "alpha"}});
        Tree.MakeZip("two/hit" + std::to_string(i) + ".zip", {{"m.txt", "beta"}});
    }
    TForm1 other(Tree.Path("other.INI"));
    other.show();
    TFormControls otherControls(other);
    otherControls.DirectoryBox->SetDirectory(Tree.Path("two"));
    otherControls.FileFilters->setPlainText(QStringLiteral("*.txt"));
    otherControls.SearchBox->setText(QStringLiteral("beta"));
    Prepare(Tree.Path("one"), "alpha");
    // The second window runs whole while the first is between its archives.
    WhenCaptionNames("hit2.zip", [&] { QTest::mouseClick(otherControls.GoBtn, Qt::LeftButton); });
    ClickGo();

    Rows one{FolderRow(Tree.Path("one"))}, two{FolderRow(Tree.Path("two"))};
    for (int i = 0; i < 5; ++i) {
        one.push_back("hit" + std::to_string(i) + ".zip");
        two.push_back("hit" + std::to_string(i) + ".zip");
    }
    EXPECT_EQ(Controls->Rows(), one);
    EXPECT_EQ(otherControls.Rows(), two);
    EXPECT_TRUE(Boxes.Errors.empty());
    EXPECT_FALSE(ProblemsBtn()->isVisible());
    ExpectIdle();
}

TEST_F(SearchRun, ScratchFolderSwappedForALinkMidRunTouchesNothingOutside) {
    // Only the outside files hold the text, the archives hold "hay", so a single row would mean
    // that the search had followed the link.
    Tree.MakeFile("victim/secret.txt", "needle");
    Tree.MakeFile("victim/sub/secret.txt", "needle");
    Tree.MakeZip("data/a.zip", {{"m.txt", "hay"}});
    Tree.MakeZip("data/b.zip", {{"m.txt", "hay"}});
    Prepare(Tree.Path("data"), "needle");
    WhenCaptionNames("a.zip", [this] {
        const std::string made = Form->TempDir();
        // Once the folder is renamed, its old path is free for the link, and the same path then
        // leads to the outside folder.
        fs::rename(made, Tree.Path("renamed"));
        fs::create_directory_symlink(Tree.Path("victim"), made);
    });
    ClickGo();
    EXPECT_TRUE(Controls->Rows().empty()) << "nothing outside is searched";
    EXPECT_EQ(Boxes.Errors, (Rows{"Directories Changed"}));
    EXPECT_TRUE(fs::exists(Tree.Path("victim/secret.txt")));
    EXPECT_TRUE(fs::exists(Tree.Path("victim/sub/secret.txt")));
    EXPECT_TRUE(fs::is_empty(Tree.Path("renamed"))) << "the folder made is emptied wherever it went";
}

// The problems are counted where the idle progress bar stands, and listed only when asked for, so
// that nothing covers the results; the next run starts without them.
TEST_F(SearchRun, ArchiveNoticesAreCountedBesideTheResultsAndListedOnRequest) {
    for (int i = 0; i < 40; ++i)
        Tree.MakeFile("data/junk" + std::to_string(100 + i) + ".zip", "not an archive");
    Tree.MakeZip("data/zz_good.zip", {{"m.txt", "needle"}});
    Prepare(Tree.Path("data"), "needle");
    bool buttonDuringRun = true;
    // By name zz_good.zip comes last, so all 40 problems have been met when the button is looked
    // at, and it must still be hidden.
    WhenCaptionNames("zz_good.zip", [&] { buttonDuringRun = ProblemsBtn()->isVisible(); });
    ClickGo();
    EXPECT_FALSE(buttonDuringRun) << "the progress bar stands there during a run";
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "zz_good.zip"}));
    EXPECT_TRUE(Boxes.Problems.empty()) << "no window opens by itself";
    ASSERT_TRUE(ProblemsBtn()->isVisible());
    EXPECT_FALSE(ProgressBar()->isVisible());
    // The two share one place and take turns in it, so only one of them may be visible.
    EXPECT_EQ(ProblemsBtn()->geometry(), ProgressBar()->geometry());
    EXPECT_EQ(ProblemsBtn()->text(), QStringLiteral("40 problems met \u2013 Show\u2026"));
    EXPECT_LE(ProblemsBtn()->fontMetrics().horizontalAdvance(ProblemsBtn()->text()), ProblemsBtn()->width());
    // Tab moves the focus only in an active window, so the form is made active first.
    QApplication::setActiveWindow(Form.get());
    Form->findChild<QPushButton*>(QStringLiteral("HelpBtn"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ProblemsBtn()) << "Tab reaches it after Help";
    const Rows lines = ReportLines();
    ASSERT_EQ(lines.size(), 40u);
    // Starting at 100 keeps all the numbers three digits long, so the order by name matches the
    // loop and line i belongs to junk(100 + i).
    for (int i = 0; i < 40; ++i) {
        // Searching backwards from position 0 can match only at the start of the line, so 0 means
        // the line begins with "Error ".
        EXPECT_EQ(lines[i].rfind("Error ", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(" in file " + Tree.Path("data/junk" + std::to_string(100 + i) + ".zip")),
                  std::string::npos)
            << lines[i];
    }

    // The mask now leaves out every junk archive, so the run meets no problem and the progress bar
    // gets its place back.
    Controls->ZipfileBox->setText(QStringLiteral("zz*"));
    ClickGo();
    EXPECT_FALSE(ProblemsBtn()->isVisible());
    EXPECT_TRUE(ProgressBar()->isVisible());
}

TEST_F(SearchRun, WithoutATemporaryFolderTheWindowCloses) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    Prepare(Tree.Path("data"), "needle");
    // The run does not make a missing temporary folder: the path is taken as it is, and the
    // failure is reported with it.
    setenv("TMPDIR", Tree.Path("no-such-folder").c_str(), 1);
    ClickGo();
    EXPECT_EQ(Boxes.Errors, (Rows{"Cannot Create Directory {" + Tree.Path("no-such-folder") + "/GLTempXXXXXX}"}));
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Controls->GoBtn->text().toStdString(), "Go");
}

TEST_F(SearchRun, ClosingDuringARunStopsItAndClosesAfterwards) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    Tree.MakeZip("data/b.zip", {{"m.txt", "needle"}});
    Prepare(Tree.Path("data"), "needle");
    // Closing acts as a stop here: the close is put off, a.zip is finished, b.zip is not begun,
    // and the window goes once the run has ended.
    WhenCaptionNames("a.zip", [this] {
        Form->close();
        EXPECT_TRUE(Form->isVisible()) << "the window waits for the run";
    });
    ClickGo();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip"}));
    EXPECT_TRUE(fs::is_empty(Tree.TempDir()));
}

// The archive row's "Show Matches" entry, as the context menu triggers it.
TMatchesWindow* ShowMatchesOf(TForm1& form, int row) {
    // The menu is deleted when this function returns, but the window it opened is found among the
    // form's children and stays.
    const std::unique_ptr<QMenu> menu = form.ResultsBoxMenu(row);
    QAction* show = menu->actions().value(0);
    // value(0) gives null for an empty menu. A null result tells the caller that the row has no
    // such entry, so callers check it before use.
    if (show == nullptr || show->objectName() != QStringLiteral("ShowMatchesAction"))
        return nullptr;
    EXPECT_EQ(show->text(), QStringLiteral("Show &Matches\u2026"));
    show->trigger();
    return form.findChild<TMatchesWindow*>();
}

TEST_F(SearchRun, TheMatchesWindowListsEveryMatchingLineAsTheRunSearchedAndOpensItsMembers) {
    Tree.MakeZip("data/b.zip", {{"docs/report.txt", "Report\nThe needle here.\nNothing.\nAnother needle"},
                                {"notes/todo.txt", "milk\r\nfind the NEEDLE\r\n"},
                                {"notes/none.txt", "hay\n"},
                                {"notes/other.log", "needle, but no filter fits\n"}});
    Prepare(Tree.Path("data"), "needle");
    ClickGo();
    ASSERT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "b.zip"}));
    // What the run searched with counts, not what the boxes hold now.
    Controls->SearchBox->setText(QStringLiteral("hay"));

    TMatchesWindow* window = ShowMatchesOf(*Form, 1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Matches: b.zip"));
    // The listing goes on after the window has opened, so events must be let through until it
    // ends; the rows are complete only then.
    QTRY_VERIFY_WITH_TIMEOUT(!window->Listing(), 10000);
    EXPECT_EQ(window->CopyText().toStdString(), "docs/report.txt\t2\tThe needle here.\n"
                                                "docs/report.txt\t4\tAnother needle\n"
                                                "notes/todo.txt\t2\tfind the NEEDLE\n");
    EXPECT_EQ(window->StatusLabel->text(), QStringLiteral("3 matching lines in 2 members"));
    EXPECT_TRUE(fs::is_empty(Tree.TempDir())) << "the listing's scratch folder must be gone";

    // Ctrl+C copies the selected line; Enter opens its member, read-only, from a folder of its own.
    window->MatchesView->setFocus();
    window->MatchesView->selectRow(2);
    QTest::keyClick(window->MatchesView, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "notes/todo.txt\t2\tfind the NEEDLE\n");
    QTest::keyClick(window->MatchesView, Qt::Key_Return);
    // Opening is not finished when the key returns, so the test waits for the recorder to receive
    // the path.
    QTRY_COMPARE_WITH_TIMEOUT(Boxes.Opened.size(), std::size_t{1}, 10000);
    const std::string opened = Boxes.Opened.front();
    EXPECT_EQ(fs::path(opened).filename(), "todo.txt");
    std::ifstream file(opened, std::ios::binary);
    // Compared byte for byte, in binary mode, so the line breaks must come out of the archive as
    // they went in.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "milk\r\nfind the NEEDLE\r\n");
    struct stat info {};
    ASSERT_EQ(stat(opened.c_str(), &info), 0);
    // The mask 0222 covers the write bits of owner, group and others, and none may be set.
    EXPECT_EQ(info.st_mode & 0222, 0u) << "written read-only";
    EXPECT_TRUE(Boxes.Errors.empty()) << ::testing::PrintToString(Boxes.Errors);

    // The opened member goes with the window.
    Form.reset();
    // The matches window is a child of the form, so destroying the form takes it along. The
    // pointer to it and the controls must not be used from here on.
    EXPECT_FALSE(fs::exists(opened));
    EXPECT_TRUE(fs::is_empty(Tree.TempDir()));
}

TEST_F(SearchRun, ClosingTheMatchesWindowWhileItListsStopsItAndLeavesNoScratchFolder) {
    TMembers members;
    // Sixty members of about a million bytes each give the listing enough work to be still going
    // when the window is closed.
    for (int i = 0; i < 60; ++i)
        members.emplace("m" + std::to_string(i) + ".txt", std::string(1'000'000, 'x') + "\nneedle\n");
    Tree.MakeZip("data/big.zip", members);
    Prepare(Tree.Path("data"), "needle");
    ClickGo();
    ASSERT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "big.zip"}));
    TMatchesWindow* window = ShowMatchesOf(*Form, 1);
    ASSERT_NE(window, nullptr);
    // If the listing had already ended, closing would stop nothing and the test would pass without
    // showing anything.
    ASSERT_TRUE(window->Listing());
    // The window deletes itself after closing, so its end is watched through a spy set up
    // beforehand, and the pointer is not touched after close().
    QSignalSpy destroyed(window, &QObject::destroyed);
    window->close();
    QTRY_COMPARE(destroyed.count(), 1);
    EXPECT_TRUE(fs::is_empty(Tree.TempDir())) << "the listing's scratch folder must be gone";
}
