// The window's place and member filters surviving from one start to the next.
#include "apptestkit.h"
#include "filebytes.h"
#include "folderlistbox.h"
#include "formsettings.h"
#include "inifile.h"
#include "mainform.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

// Each test gets its own temporary folder and recorder. Every Open() reads the same settings path,
// so closing one window and opening another stands for two runs of the program.
class FormSettingsTest : public ::testing::Test {
protected:
    std::string SettingsPath() const { return Tree.Path("glimber.INI"); }
    std::unique_ptr<TForm1> Open() { return std::make_unique<TForm1>(SettingsPath()); }
    static QString Filters(TForm1& form) {
        return form.findChild<QPlainTextEdit*>(QStringLiteral("FileFilters"))->toPlainText();
    }
    static void SetFilters(TForm1& form, const char* text) {
        form.findChild<QPlainTextEdit*>(QStringLiteral("FileFilters"))->setPlainText(QString::fromUtf8(text));
    }

    // Installs itself as the user interaction when constructed, so an error while saving lands in
    // Errors instead of a box that nobody would answer. The windows are locals of the test bodies
    // and are gone before it is.
    TRecordingInteraction Boxes;
    TTestTree Tree;
};

TEST_F(FormSettingsTest, WithoutAFileTheWindowOpensTopLeftWithNoFiltersAndTheDesignedSearch) {
    auto form = Open();
    EXPECT_EQ(form->pos(), QPoint(0, 0));
    EXPECT_TRUE(Filters(*form).isEmpty());
    const TFormControls controls(*form);
    EXPECT_EQ(controls.ZipfileBox->text().toStdString(), "*.zip");
    EXPECT_FALSE(controls.SubDir->isChecked());
    EXPECT_FALSE(controls.CaseBox->isChecked());
}

// The archive mask and the two check boxes come back as they were left, and the search uses them.
TEST_F(FormSettingsTest, ArchiveMaskAndCheckBoxesComeBackAtTheNextStart) {
    // One search shows all three settings at work: a.7z.zip needs the mask's "*.7z*", b.jar needs
    // "*.jar" and the subfolders, and c.jar, which holds the word in lower case, must be missing
    // because case counts.
    Tree.MakeZip("data/a.7z.zip", {{"m.txt", "Needle"}});
    Tree.MakeZip("data/sub/b.jar", {{"m.txt", "Needle"}});
    Tree.MakeZip("data/sub/c.jar", {{"m.txt", "needle"}});
    {
        auto form = Open();
        const TFormControls controls(*form);
        controls.ZipfileBox->setText(QStringLiteral("*.jar;*.7z*"));
        controls.SubDir->setChecked(true);
        controls.CaseBox->setChecked(true);
        // Closing is what saves the settings, and the end of the block destroys the window, so the
        // next one can know them only from the file.
        form->close();
    }
    auto form = Open();
    const TFormControls controls(*form);
    EXPECT_EQ(controls.ZipfileBox->text().toStdString(), "*.jar;*.7z*");
    EXPECT_TRUE(controls.SubDir->isChecked());
    EXPECT_TRUE(controls.CaseBox->isChecked());
    controls.DirectoryBox->SetDirectory(Tree.Path("data"));
    controls.SearchBox->setText(QStringLiteral("Needle"));
    controls.GoBtn->click();
    EXPECT_EQ(controls.Rows(), (std::vector<std::string>{FolderRow(Tree.Path("data")), "a.7z.zip",
                                                         FolderRow(Tree.Path("data/sub")), "b.jar"}));

    // Written by hand: a tick is any number but 0, and what does not read as a number is no tick.
    WriteBytes(SettingsPath(), "[Search]\nArchiveMask=\nIncludeSubDirectories=-1\nCaseSensitive=yes\n");
    // The new window is built, and has read the file, before the assignment destroys the old one.
    // The pointers in `controls` dangle from here on, hence the second lookup in `again`.
    form = Open();
    const TFormControls again(*form);
    // A key that is present but empty differs from a missing one: without a file the mask is
    // "*.zip".
    EXPECT_EQ(again.ZipfileBox->text().toStdString(), "") << "an empty mask, as saved";
    EXPECT_TRUE(again.SubDir->isChecked());
    EXPECT_FALSE(again.CaseBox->isChecked());
}

TEST_F(FormSettingsTest, PlaceAndFiltersComeBackAtTheNextStart) {
    {
        auto form = Open();
        form->move(40, 30);
        SetFilters(*form, "*.txt\n*.csv");
        form->close();
    }
    auto form = Open();
    EXPECT_EQ(form->pos(), QPoint(40, 30));
    EXPECT_EQ(Filters(*form).toStdString(), "*.txt\n*.csv");
}

// Top and Left differ on every row, so a swap shows; a value that does not read gives 0 for that key.
TEST_F(FormSettingsTest, StoredPlaceIsReadByTheClassicIntegerRules) {
    // `expected` is a point, x before y, so it lists Left first: Top=25 with Left=40 gives
    // QPoint(40, 25).
    struct Case {
        const char* name;
        const char* top;
        const char* left;
        QPoint expected;
    };
    // Hex values are read with either prefix: 0x40 is 64 and $1F is 31. A number with anything
    // after it counts as unreadable, so "12px" gives 0 and not 12, while the other key keeps its
    // value. Only the off-screen row changes two readable numbers, and it drops both of them.
    const Case cases[] = {
        {"decimal", "25", "40", QPoint(40, 25)},
        {"hex with 0x", "0x40", "0x10", QPoint(16, 64)},
        {"hex with dollar", "$1F", "$A", QPoint(10, 31)},
        {"leading blanks", "  7", "  9", QPoint(9, 7)},
        {"garbage", "left", "12", QPoint(12, 0)},
        {"trailing garbage", "5", "12px", QPoint(0, 5)},
        {"bare 0x", "0x", "3", QPoint(3, 0)},
        {"a place off every screen falls back to top left", "-30000", "90000", QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(SettingsPath(), std::string("[Window]\nTop=") + c.top + "\nLeft=" + c.left + "\n");
        EXPECT_EQ(Open()->pos(), c.expected);
    }
}

TEST_F(FormSettingsTest, ReadingStopsAtTheFirstMissingFilter) {
    // Filter2 is missing, so Filter3 must not be read although it is there. This is why saving has
    // to number the filters without gaps.
    WriteBytes(SettingsPath(), "[Filters]\nFilter0=*.txt\nFilter1=*.doc\nFilter3=*.lost\n");
    EXPECT_EQ(Filters(*Open()).toStdString(), "*.txt\n*.doc");
}

TEST_F(FormSettingsTest, SavingRewritesTheFilterListWhole) {
    // Four old filters against two new ones, so anything left of the old list would show up in the
    // saved file.
    WriteBytes(SettingsPath(), "[Filters]\nFilter0=a\nFilter1=b\nFilter2=c\nFilter3=d\n");
    {
        auto form = Open();
        // The empty line gets no key: *.txt becomes Filter0 and *.log Filter1. If the line used up
        // a number, reading would stop at the gap and lose *.log.
        SetFilters(*form, "*.txt\n\n*.log");
        form->close();
    }
    const std::string saved = ReadBytes(SettingsPath());
    EXPECT_EQ(saved.find("Filter3"), std::string::npos) << saved;
    // Looks for the old value as well as the old key, since Filter2 could survive with its text
    // even when Filter3 is gone.
    EXPECT_EQ(saved.find("=c"), std::string::npos) << saved;
    EXPECT_EQ(Filters(*Open()).toStdString(), "*.txt\n*.log") << "an empty line hides nothing after it";
}

TEST_F(FormSettingsTest, SavingKeepsWhatOtherProgramsWrote) {
    // Colour sits in [Window], a section that saving itself writes to, so this shows that keys are
    // replaced one by one and the section is not rewritten whole.
    WriteBytes(SettingsPath(), "; written by hand\n[Other]\nkey=value\n\n[Window]\nTop=5\nLeft=6\nColour=blue\n");
    {
        auto form = Open();
        form->close();
    }
    const std::string saved = ReadBytes(SettingsPath());
    for (const char* kept : {"; written by hand", "[Other]", "key=value", "Colour=blue"})
        EXPECT_NE(saved.find(kept), std::string::npos) << kept << " lost from:\n" << saved;
}

// Closing writes the file once, whole, yet it must hold what writing each key by itself gives.
TEST_F(FormSettingsTest, ClosingWritesTheFileThatKeyByKeyWritesGive) {
    struct Case {
        const char* name;
        const char* before; // nullptr: no file yet
        QPoint place;
        const char* filters;
    };
    // The last case mixes what an editor may leave behind: a byte order mark, CRLF line ends,
    // section names in other letter case, blanks around a key and a second [Filters] section.
    // Saving must treat each as the single-key writes do.
    const Case cases[] = {
        {"no file yet", nullptr, QPoint(40, 30), "*.txt\n*.csv"},
        {"no filters", "[Window]\nTop=1\nLeft=2\n[Filters]\nFilter0=a\n", QPoint(0, 0), ""},
        {"a longer list before, empty lines now", "[Filters]\nFilter0=a\nFilter1=b\nFilter2=c\nFilter3=d\n",
         QPoint(7, 9), "*.txt\n\n  *.log \n'quoted'"},
        {"written by hand",
         "\xEF\xBB\xBF; mine\r\n[window]\r\n top = 1 \r\n[FILTERS]\r\nFilter0=a\r\n; note\r\n\r\n"
         "[Other]\r\nk=v\r\n[Filters]\r\nFilter5=z",
         QPoint(12, 34), "*.doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files start each round from the same bytes, or from nothing, so that no case
        // inherits what the one before it saved.
        std::filesystem::remove(SettingsPath());
        if (c.before)
            WriteBytes(SettingsPath(), c.before);
        const std::string expectedPath = Tree.Path("expected.INI");
        std::filesystem::remove(expectedPath);
        if (c.before)
            WriteBytes(expectedPath, c.before);
        {
            auto form = Open();
            form->move(c.place);
            SetFilters(*form, c.filters);
            TIniFile expected(expectedPath);
            // The position is read back from the window rather than taken from c.place, so the two
            // files agree even if the window ends up somewhere else. Top is y and Left is x.
            expected.WriteInteger("Window", "Top", form->pos().y());
            expected.WriteInteger("Window", "Left", form->pos().x());
            expected.WriteString("Search", "ArchiveMask", "*.zip");
            expected.WriteInteger("Search", "IncludeSubDirectories", 0);
            expected.WriteInteger("Search", "CaseSensitive", 0);
            // Erasing comes first, because writing the new keys alone would leave the tail of a
            // longer old list.
            expected.EraseSection("Filters");
            // Counts only the lines that are written. Lines are not trimmed, so "*.txt", an empty
            // line, "  *.log " and "'quoted'" become Filter0 to Filter2 with the blanks kept.
            // Empty text splits into one empty line and writes no key.
            int index = 0;
            for (const QString& line : QString::fromUtf8(c.filters).split(QLatin1Char('\n')))
                if (!line.isEmpty())
                    expected.WriteString("Filters", "Filter" + std::to_string(index++), line.toStdString());
            form->close();
        }
        // Compares whole files byte for byte, so the order of keys, the line ends and the comments
        // count too.
        EXPECT_EQ(ReadBytes(SettingsPath()), ReadBytes(expectedPath));
    }
    EXPECT_TRUE(Boxes.Errors.empty());
}

TEST_F(FormSettingsTest, ClosingMakesTheConfigurationFolderWhenThereIsNoneYet) {
    // The test only names this path and makes none of its folders, so closing has to create them
    // before it can write.
    const std::string path = Tree.Path("home/.config/glimber/glimber.INI");
    {
        TForm1 form(path);
        form.move(15, 25);
        form.close();
    }
    EXPECT_TRUE(Boxes.Errors.empty());
    // The whole file is spelled out: x=15 is stored as Left and y=25 as Top, the search settings
    // have their defaults, and with no filters there is no [Filters] section.
    EXPECT_EQ(ReadBytes(path), "[Window]\nTop=25\nLeft=15\n[Search]\nArchiveMask=*.zip\nIncludeSubDirectories=0\n"
                               "CaseSensitive=0\n");
    struct stat folder {};
    ASSERT_EQ(::stat(Tree.Path("home/.config/glimber").c_str(), &folder), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permissions:
    // everything for the owner, nothing for anyone else.
    EXPECT_EQ(folder.st_mode & 0777, 0700u) << "a configuration folder is the user's own";
    EXPECT_EQ(TForm1(path).pos(), QPoint(15, 25));
}

TEST_F(FormSettingsTest, AnUnwritableFileIsReportedOnceAndTheWindowStillCloses) {
    // A plain file stands where the folder would have to be, so writing fails even for root, whom
    // a read-only folder would not stop.
    Tree.MakeFile("not-a-folder", "x");
    const std::string path = Tree.Path("not-a-folder/glimber.INI");
    TForm1 form(path);
    form.show();
    // close() returns true only if the window accepted it, so a failed save must not veto the
    // closing.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Boxes.Errors, (std::vector<std::string>{"Unable to write to " + path}));
}

// Only a dot inside the last path component starts an extension: the one in the folder v1.2 does
// not count, nor does the leading dot of .hidden, so these names get .INI appended.
TEST(SettingsPath, IsTheProgramPathWithIniForItsExtension) {
    EXPECT_EQ(FormSettings::PathForProgram("/opt/tools/x.exe"), "/opt/tools/x.INI");
    EXPECT_EQ(FormSettings::PathForProgram("/opt/tools/glimber"), "/opt/tools/glimber.INI");
    EXPECT_EQ(FormSettings::PathForProgram("/opt/v1.2/glimber"), "/opt/v1.2/glimber.INI");
    EXPECT_EQ(FormSettings::PathForProgram("/opt/tools/.hidden"), "/opt/tools/.hidden.INI");
}

TEST(SettingsPath, StaysBesideTheProgramWhenItCanElseGoesToTheUserConfigurationFolder) {
    struct Case {
        const char* name;
        FormSettings::TPlaceFacts facts;
        const char* expected;
    };
    // The facts are, in order: the file exists beside the program, the program's folder is
    // writable, XDG_CONFIG_HOME, and the home folder. Either of the first two being true keeps the
    // file beside the program. Otherwise an absolute XDG folder wins, then .config in the home
    // folder, and with neither the choice falls back to the program's side.
    const Case cases[] = {
        {"file beside a read-only program", {true, false, "/xdg", "/home/u"}, "/usr/bin/glimber.INI"},
        {"writable program folder", {false, true, "/xdg", "/home/u"}, "/usr/bin/glimber.INI"},
        {"read-only folder, no file", {false, false, "/xdg", "/home/u"}, "/xdg/glimber/glimber.INI"},
        {"no XDG_CONFIG_HOME", {false, false, "", "/home/u"}, "/home/u/.config/glimber/glimber.INI"},
        {"relative XDG_CONFIG_HOME is ignored",
         {false, false, "cfg", "/home/u"},
         "/home/u/.config/glimber/glimber.INI"},
        {"no home either", {false, false, "", ""}, "/usr/bin/glimber.INI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The facts are passed in, so the table can describe places such as /usr/bin without
        // touching them.
        EXPECT_EQ(FormSettings::ChoosePath("/usr/bin/glimber", c.facts), c.expected);
    }
}

TEST(SettingsPath, FactsAreLookedUpBesideTheProgram) {
    TTestTree tree;
    const std::string program = tree.MakeFile("bin/glimber", "");
    EXPECT_FALSE(FormSettings::LookUpPlaceFacts(program).BesideProgramExists);
    EXPECT_TRUE(FormSettings::LookUpPlaceFacts(program).ProgramFolderWritable);
    tree.MakeFile("bin/glimber.INI", "");
    EXPECT_TRUE(FormSettings::LookUpPlaceFacts(program).BesideProgramExists);
    // Root may write whatever the permission bits say, so the read-only half would fail when the
    // tests run as root.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(tree.Path("bin").c_str(), 0555), 0);
        EXPECT_FALSE(FormSettings::LookUpPlaceFacts(program).ProgramFolderWritable);
        // Write permission is given back because files cannot be removed from a read-only folder,
        // and the temporary tree has to be cleaned up. The check above is an EXPECT, so this line
        // runs even when it fails.
        chmod(tree.Path("bin").c_str(), 0755);
    }
}
