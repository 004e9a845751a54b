// The search run driven through the real window: clicks on Go, keys into the boxes.
#include "apptestkit.h"
#include "folderlistbox.h"
#include "mainform.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

namespace {

// The row that names a folder of hits. Built by appending: GCC 12 at -O3 takes "[" + std::string
// for an overlapping copy and warns falsely (-Wrestrict).
std::string FolderRow(const std::string& folder) {
    std::string row = "[";
    row.append(folder).append("/]");
    return row;
}

} // namespace

class SearchRun : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm1>(Tree.Path("settings.INI"));
        Form->show();
        Controls = std::make_unique<TFormControls>(*Form);
    }

    // Points the window at `folder` and types the search as a user would.
    void Prepare(const std::string& folder, const std::string& text, const std::string& filters = "*.txt",
                 bool subfolders = false) {
        Controls->DirectoryBox->SetDirectory(folder);
        Controls->FileFilters->setPlainText(QString::fromStdString(filters));
        Controls->SearchBox->clear();
        QTest::keyClicks(Controls->SearchBox, QString::fromStdString(text));
        Controls->SubDir->setChecked(subfolders);
    }

    // Runs `action` once, when the window's caption first names `archive`.
    void WhenCaptionNames(const std::string& archive, std::function<void()> action) {
        const QString caption = QStringLiteral("Glimbering: ") + QString::fromStdString(archive);
        auto fired = std::make_shared<bool>(false);
        QObject::connect(Form.get(), &QWidget::windowTitleChanged, Form.get(),
                         [caption, fired, action](const QString& title) {
                             if (title == caption && !*fired) {
                                 *fired = true;
                                 action();
                             }
                         });
    }

    void ClickGo() { QTest::mouseClick(Controls->GoBtn, Qt::LeftButton); }

    void ExpectIdle() {
        EXPECT_EQ(Controls->GoBtn->text().toStdString(), "Go");
        EXPECT_EQ(Form->windowTitle().toStdString(), "Glimber");
        EXPECT_FALSE(Form->Running());
        EXPECT_TRUE(Controls->DirectoryBox->isEnabled());
        EXPECT_FALSE(fs::exists(Tree.TempDir() + "/GLTemp")) << "the scratch folder must be gone";
    }

    TRecordingInteraction Boxes;
    TTestTree Tree;
    std::unique_ptr<TForm1> Form;
    std::unique_ptr<TFormControls> Controls;
};

TEST_F(SearchRun, ListsEachHitUnderItsFolderAndCleansUp) {
    Tree.MakeZip("data/a.zip", {{"a.txt", "header\ninvoice 42\n"}, {"a.doc", "nothing"}});
    Tree.MakeZip("data/b.zip", {{"b.txt", "no match here\n"}, {"b.doc", "invoice in a member the filter skips"}});
    Prepare(Tree.Path("data"), "invoice");
    ClickGo();
    EXPECT_EQ(Controls->DirectoryBox->Directory(), Tree.Path("data"));
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip"}));
    EXPECT_TRUE(Boxes.Messages.empty() && Boxes.Errors.empty());
    EXPECT_EQ(Form->findChild<QProgressBar*>(QStringLiteral("ProgressBar"))->value(), 0);
    ExpectIdle();
}

TEST_F(SearchRun, EnterInTheSearchBoxStartsTheRun) {
    Tree.MakeZip("data/a.zip", {{"a.txt", "invoice\n"}});
    Prepare(Tree.Path("data"), "invoice");
    QTest::keyClick(Controls->SearchBox, Qt::Key_Return);
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip"}));
}

TEST_F(SearchRun, WalksSubfoldersInPreOrderIgnoringCaseAndSkipsFoldersWithoutHits) {
    Tree.MakeZip("data/top.zip", {{"t.txt", "needle"}});
    Tree.MakeZip("data/Beta/b.zip", {{"b.txt", "needle"}});
    Tree.MakeZip("data/alpha/a.zip", {{"a.txt", "needle"}});
    Tree.MakeZip("data/alpha/sub/c.zip", {{"c.txt", "needle"}});
    Tree.MakeZip("data/empty/n.zip", {{"n.txt", "hay"}});
    Tree.MakeFolder("data/gamma");

    Prepare(Tree.Path("data"), "NEEDLE", "*.txt", true);
    ClickGo();
    const std::string data = Tree.Path("data");
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(data), "top.zip", FolderRow(data + "/alpha"), "a.zip",
                                      FolderRow(data + "/alpha/sub"), "c.zip", FolderRow(data + "/Beta"), "b.zip"}));
    EXPECT_EQ(Controls->DirectoryBox->Directory(), data) << "the list returns to where the run began";
    ExpectIdle();

    Controls->SubDir->setChecked(false);
    ClickGo();
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(data), "top.zip"}));
}

TEST_F(SearchRun, AbortFinishesTheArchiveInHandAndTakesNoOther) {
    for (const char* name : {"a.zip", "b.zip", "c.zip"})
        Tree.MakeZip(std::string("data/") + name, {{"m.txt", "needle"}});
    Tree.MakeZip("data/sub/d.zip", {{"m.txt", "needle"}});
    Prepare(Tree.Path("data"), "needle", "*.txt", true);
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

TEST_F(SearchRun, EmptySearchTextListsEveryArchiveWithAnExtractedMember) {
    Tree.MakeZip("data/a.zip", {{"a.txt", "anything"}});
    Tree.MakeZip("data/b.zip", {{"b.doc", "not extracted"}});
    Tree.MakeZip("data/c.zip", {{"empty.txt", ""}});
    Prepare(Tree.Path("data"), "");
    ClickGo();
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip", "c.zip"}));
}

TEST_F(SearchRun, SearchTextChangedDuringARunAppliesFromTheNextArchive) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "alpha"}});
    Tree.MakeZip("data/b.zip", {{"m.txt", "beta"}});
    Tree.MakeZip("data/c.zip", {{"m.txt", "beta"}});
    Prepare(Tree.Path("data"), "alpha");
    WhenCaptionNames("b.zip", [this] {
        Controls->SearchBox->selectAll();
        QTest::keyClicks(Controls->SearchBox, QStringLiteral("beta"));
    });
    ClickGo();
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip", "b.zip", "c.zip"}));
}

TEST_F(SearchRun, ErrorEndingARunIsReportedAndEverythingIsRestored) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    Tree.MakeZip("data/gone/b.zip", {{"m.txt", "needle"}});
    Prepare(Tree.Path("data"), "needle", "*.txt", true);
    // The subfolder disappears after the list showed it: entering it fails.
    WhenCaptionNames("a.zip", [this] { fs::remove_all(Tree.Path("data/gone")); });
    ClickGo();
    ASSERT_EQ(Boxes.Errors.size(), 1u);
    EXPECT_NE(Boxes.Errors[0].find(Tree.Path("data/gone")), std::string::npos) << Boxes.Errors[0];
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip"}));
    ExpectIdle();
}

TEST_F(SearchRun, UnreadableArchiveGivesANoticeAndTheRunGoesOn) {
    Tree.MakeFile("data/a_bad.zip", "this is not an archive");
    Tree.MakeZip("data/b_good.zip", {{"m.txt", "needle"}});
    Prepare(Tree.Path("data"), "needle");
    ClickGo();
    ASSERT_EQ(Boxes.Messages.size(), 1u);
    EXPECT_EQ(Boxes.Messages[0].rfind("Error ", 0), 0u) << Boxes.Messages[0];
    EXPECT_NE(Boxes.Messages[0].find(" in file " + Tree.Path("data/a_bad.zip")), std::string::npos);
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "b_good.zip"}));
}

TEST_F(SearchRun, FilesLeftInTheScratchFolderNeverMakeAHit) {
    Tree.MakeFile("temp/GLTemp/left-over.txt", "needle");
    Tree.MakeFile("temp/GLTemp/old/deeper.txt", "needle");
    Tree.MakeZip("data/a.zip", {{"m.txt", "hay"}});
    Prepare(Tree.Path("data"), "needle");
    ClickGo();
    EXPECT_TRUE(Controls->Rows().empty());
    ExpectIdle();
}

TEST_F(SearchRun, LinkedFoldersAreNeverSearchedTwice) {
    Tree.MakeZip("data/alpha/a.zip", {{"m.txt", "needle"}});
    fs::create_directory_symlink(Tree.Path("data"), Tree.Path("data/loop"));
    fs::create_directory_symlink(Tree.Path("data/alpha"), Tree.Path("data/zeta"));
    Prepare(Tree.Path("data"), "needle", "*.txt", true);
    ClickGo();
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data") + "/alpha"), "a.zip"}));
    ExpectIdle();
}

TEST_F(SearchRun, ScratchFolderThatIsNotPrivateIsRefusedAndTheWindowCloses) {
    fs::create_directory_symlink(Tree.Path("elsewhere"), Tree.TempDir() + "/GLTemp");
    Tree.MakeFolder("elsewhere");
    Tree.MakeFile("elsewhere/keep.txt", "must survive");
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    Prepare(Tree.Path("data"), "needle");
    ClickGo();
    EXPECT_EQ(Boxes.Errors, (Rows{"Cannot Create Directory {" + Tree.TempDir() + "/GLTemp}"}));
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(fs::exists(Tree.Path("elsewhere/keep.txt")));
    EXPECT_TRUE(Controls->Rows().empty());
}

TEST_F(SearchRun, WithoutATemporaryFolderTheWindowCloses) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    Prepare(Tree.Path("data"), "needle");
    setenv("TMPDIR", Tree.Path("no-such-folder").c_str(), 1);
    ClickGo();
    EXPECT_EQ(Boxes.Errors, (Rows{"Cannot Get Temp Directory"}));
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Controls->GoBtn->text().toStdString(), "Go");
}

TEST_F(SearchRun, ClosingDuringARunStopsItAndClosesAfterwards) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "needle"}});
    Tree.MakeZip("data/b.zip", {{"m.txt", "needle"}});
    Prepare(Tree.Path("data"), "needle");
    WhenCaptionNames("a.zip", [this] {
        Form->close();
        EXPECT_TRUE(Form->isVisible()) << "the window waits for the run";
    });
    ClickGo();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("data")), "a.zip"}));
    EXPECT_FALSE(fs::exists(Tree.TempDir() + "/GLTemp"));
}

TEST_F(SearchRun, ExtractorNoticesShowExceptTheSilentCodes) {
    Form->ZipMasterMessage(0, "quiet");
    Form->ZipMasterMessage(100, "quiet too");
    EXPECT_TRUE(Boxes.Messages.empty());
    Form->ZipMasterMessage(12, "Member is encrypted: a.txt");
    EXPECT_EQ(Boxes.Messages, (Rows{"Error 12 Member is encrypted: a.txt in file "}));
}
