// Encrypted archives through the real window: the problems window's offer, reached through the
// problems' button, the password box and the archives searched again, driven as a user would drive
// them, through the modal seam.
#include "apptestkit.h"
#include "filebytes.h"
#include "folderlistbox.h"
#include "mainform.h"
#include "passworddialog.h"
#include "problemswindow.h"
#include "runreport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

namespace {

// The two open different archives, two each of the four encrypted ones, so no single password can
// finish the job.
const std::string Alpha = "alpha-Pass1";
const std::string Beta = "beta-Pass2";

// Answers the boxes through the real windows: takes the offer with a click on its button and types
// the next password into the real password box, while passwords are left; records what it saw.
class TPasswordTyping final : public TUserInteraction {
public:
    // Registers itself as the one place the window sends its boxes to, so only one such object may
    // be in use at a time.
    TPasswordTyping() { SetUserInteraction(this); }
    // Takes the pointer back, so nothing keeps pointing at a destroyed object once the test ends.
    ~TPasswordTyping() override { SetUserInteraction(nullptr); }

    void ShowProblems(const TRunReport& problems) override { Problems.push_back(problems.Text()); }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    void OpenFile(const std::string&) override {}
    std::string AskSavePath(const std::string&, const std::string&) override { return {}; }

    // Returns true only if the click made the window ask for a password search. Once Typed is
    // empty it declines, which is what ends the round of offers.
    bool ShowProblemsOfferingPassword(const TRunReport& problems, std::size_t closed) override {
        Problems.push_back(problems.Text());
        TProblemsWindow window(problems);
        window.OfferPasswordSearch(closed);
        window.show();
        auto* offer = window.findChild<QPushButton*>(QStringLiteral("PasswordSearchButton"));
        // An ASSERT cannot be used in a function that returns a value, hence the check and the
        // plain return after it.
        EXPECT_NE(offer, nullptr);
        if (offer == nullptr)
            return false;
        // Recorded before deciding, so an offer that is declined still counts: one password typed
        // can leave two offers.
        Offers.push_back(offer->text().toStdString());
        if (Typed.empty())
            return false;
        QTest::mouseClick(offer, Qt::LeftButton);
        return window.result() == TProblemsWindow::PasswordSearchAsked;
    }

    // Types the next password and gives it back, or nothing when Cancel is set or the box is
    // missing.
    std::optional<TSecretBytes> AskPassword(const std::string& prompt) override {
        Prompts.push_back(prompt);
        TPasswordDialog dialog(prompt);
        dialog.show();
        auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("PasswordBox"));
        EXPECT_NE(box, nullptr);
        if (box == nullptr)
            return std::nullopt;
        EXPECT_EQ(box->echoMode(), QLineEdit::Password);
        // Typed cannot be empty here as long as the question follows an offer that was taken,
        // since the offer is refused without a password left.
        const std::string typed = Typed.front();
        Typed.pop_front();
        QTest::keyClicks(box, QString::fromStdString(typed));
        // displayText() is what the box paints, so the typed password must not appear in it.
        EXPECT_EQ(box->displayText().toStdString().find(typed), std::string::npos) << "what is typed is not shown";
        if (Cancel) {
            QTest::keyClick(box, Qt::Key_Escape);
            return std::nullopt;
        }
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Taking the password must also empty the box, which the next line checks while the dialog
        // still exists.
        std::optional<TSecretBytes> password = dialog.TakePassword();
        EXPECT_TRUE(box->text().isEmpty()) << "taken out of the box";
        return password;
    }

    // Used from the front, one password for each box shown, also when that box is cancelled.
    std::deque<std::string> Typed;
    bool Cancel = false;
    std::vector<std::string> Problems, Errors, Offers, Prompts;
};

class PasswordSearchWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // In the walk's order: a/ 7zz-aes256 (Alpha), b-plain, bsdtar-aes128 (Beta); b/ infozip-mixed
        // (Alpha), nested (inner.zip: Beta).
        Copy("7zz-aes256.zip", "kit/a/7zz-aes256.zip");
        Tree.MakeZip("kit/a/b-plain.zip", {{"p.txt", "the secret invoice 4711, plainly\n"}});
        Copy("bsdtar-aes128.zip", "kit/a/bsdtar-aes128.zip");
        Copy("infozip-mixed.zip", "kit/b/infozip-mixed.zip");
        Copy("nested.zip", "kit/b/nested.zip");
        // Created after the archives, so the folder is complete when it is chosen below.
        Form = std::make_unique<TForm1>(Tree.Path("settings.INI"));
        Form->show();
        Controls = std::make_unique<TFormControls>(*Form);
        Controls->DirectoryBox->SetDirectory(Tree.Path("kit"));
        Controls->FileFilters->setPlainText(QStringLiteral("*.txt"));
        QTest::keyClicks(Controls->SearchBox, QStringLiteral("secret invoice 4711"));
        // Needed because kit itself holds no archives, only its folders a and b do.
        Controls->SubDir->setChecked(true);
    }
    // Makes the folders on the way first, as copy_file does not. The target must not exist yet, or
    // copy_file throws.
    void Copy(const std::string& fixture, const std::string& relative) {
        fs::create_directories(fs::path(Tree.Path(relative)).parent_path());
        fs::copy_file(std::string(GLIMBER_ZIP_FIXTURES) + "/encrypted/" + fixture, Tree.Path(relative));
    }
    // A search, and its problems looked at when there are any, as a user who sees the button does.
    void ClickGo() {
        QTest::mouseClick(Controls->GoBtn, Qt::LeftButton);
        auto* problems = Form->findChild<QPushButton*>(QStringLiteral("ProblemsBtn"));
        ASSERT_NE(problems, nullptr);
        // The click returns only after every offer and password box has been answered, so on
        // return from ClickGo all typed passwords have been tried.
        if (problems->isVisible())
            QTest::mouseClick(problems, Qt::LeftButton);
    }
    std::string Caption() const { return Form->findChild<QLabel*>(QStringLiteral("Label3"))->text().toStdString(); }
    // The list when nothing is closed any more: two folder rows and five archives.
    Rows Everything() const {
        return {FolderRow(Tree.Path("kit/a")), "7zz-aes256.zip",    "b-plain.zip", "bsdtar-aes128.zip",
                FolderRow(Tree.Path("kit/b")), "infozip-mixed.zip", "nested.zip"};
    }

    // Declared first and so destroyed last: the form is gone before its boxes are taken away.
    TPasswordTyping Boxes;
    TTestTree Tree;
    std::unique_ptr<TForm1> Form;
    std::unique_ptr<TFormControls> Controls;
};

} // namespace

TEST_F(PasswordSearchWindow, ClosedArchivesAreOfferedAgainUntilEveryOneIsOpenAndTakeTheirPlaces) {
    // Alpha opens 7zz-aes256.zip and infozip-mixed.zip, which brings four closed archives down to
    // two; Beta then opens bsdtar-aes128.zip and nested.zip.
    Boxes.Typed = {Alpha, Beta};
    ClickGo();
    EXPECT_EQ(Boxes.Offers,
              (Rows{"Search 4 encrypted archives with a &password…", "Search 2 encrypted archives with a &password…"}));
    EXPECT_EQ(Boxes.Prompts,
              (Rows{"Password for the 4 encrypted archives:", "Password for the 2 encrypted archives:"}));
    EXPECT_EQ(Controls->Rows(), Everything()) << "each row in its place in the walk's order";
    EXPECT_EQ(Caption(), "Results: 5 of 5 archives");
    EXPECT_EQ(Controls->GoBtn->text().toStdString(), "Go");
    EXPECT_FALSE(Form->Running());
    EXPECT_TRUE(fs::is_empty(Tree.TempDir())) << "the scratch folder must be gone";
    EXPECT_TRUE(Boxes.Errors.empty());

    // The passwords stay for the window's later runs: nothing is closed any more.
    Boxes.Problems.clear();
    Boxes.Offers.clear();
    // Typed is empty by now, so this run can find everything only with the passwords already
    // given.
    ClickGo();
    EXPECT_EQ(Controls->Rows(), Everything());
    EXPECT_TRUE(Boxes.Offers.empty());
    EXPECT_TRUE(Boxes.Problems.empty()) << Boxes.Problems.front();

    // Nowhere the window writes does a password go.
    Form->close();
    const std::string settings = ReadBytes(Tree.Path("settings.INI"));
    // Shows that the settings were really written, as searching an empty text for the passwords
    // would prove nothing.
    EXPECT_FALSE(settings.empty());
    for (const std::string& password : {Alpha, Beta})
        EXPECT_EQ(settings.find(password), std::string::npos) << settings;
}

TEST_F(PasswordSearchWindow, APasswordThatOpensNothingLeavesTheRowsAndTheOfferStands) {
    Boxes.Typed = {"not the password"};
    ClickGo();
    // The count stays at four because nothing was opened. The second offer is declined, as no
    // password is left.
    EXPECT_EQ(Boxes.Offers,
              (Rows{"Search 4 encrypted archives with a &password…", "Search 4 encrypted archives with a &password…"}));
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("kit/a")), "b-plain.zip"}));
    // Asserted because the next line reads the second entry.
    ASSERT_EQ(Boxes.Problems.size(), 2u);
    EXPECT_NE(Boxes.Problems[1].find("no password given fitted"), std::string::npos) << Boxes.Problems[1];
    for (const std::string& problems : Boxes.Problems)
        EXPECT_EQ(problems.find("not the password"), std::string::npos) << problems;
}

TEST_F(PasswordSearchWindow, ACancelledPasswordBoxSearchesNothingAgain) {
    Boxes.Typed = {Alpha};
    Boxes.Cancel = true;
    ClickGo();
    // Cancelling ends the round and does not bring the offer back.
    EXPECT_EQ(Boxes.Offers.size(), 1u);
    EXPECT_EQ(Controls->Rows(), (Rows{FolderRow(Tree.Path("kit/a")), "b-plain.zip"}));
    EXPECT_EQ(Caption(), "Results: 1 of 5 archives");
}

TEST_F(PasswordSearchWindow, WithoutClosedArchivesTheProblemsWindowHasNoOffer) {
    // Replaces the whole kit with one file that is no archive: a problem to report, but not one
    // that a password could solve.
    fs::remove_all(Tree.Path("kit"));
    Tree.MakeFile("kit/junk.zip", "not an archive");
    // A password is at hand, so an offer made by mistake would be taken and show up in Offers.
    Boxes.Typed = {Alpha};
    ClickGo();
    EXPECT_TRUE(Boxes.Offers.empty());
    EXPECT_EQ(Boxes.Problems.size(), 1u);
}
