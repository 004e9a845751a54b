// The built glimber-find, run as a user or a script runs it: no shell, its output and error output
// captured, on a fresh tree with a private TMPDIR.
#include "findprogramtest.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The rest of the setup keeps its defaults, so both outputs are pipes. The tests use it for
// relative folders and for a run with no FOLDER argument, where the result depends on where the
// program starts.
TProgramSetup InFolder(const std::string& folder) {
    TProgramSetup setup;
    setup.Cwd = folder;
    return setup;
}

// The entry replaces the inherited TMPDIR instead of standing beside it, since MergedEnvironment
// drops an inherited variable that has the same name.
TProgramSetup WithTmpDir(const std::string& folder) {
    TProgramSetup setup;
    setup.Env = {"TMPDIR=" + folder};
    return setup;
}

class GlimberFind : public TFindProgramTest {};

} // namespace

// Each row is one complete run with its exit status: 0 with hits, 1 with none, 2 when the folder
// or the arguments are unusable. Output is compared as a whole, so the order of the paths counts
// as much as the set. In the recursive rows alpha must come before Sub, as it does without case;
// by plain bytes 'S' (0x53) would sort before 'a' (0x61).
TEST_F(GlimberFind, ListsHitsInTheWindowsOrderWithGrepsExitStatus) {
    // The archives differ in one respect each, so that a wrong option shows up as a missing or an
    // extra path. Only a.zip has "42" after the word, b.zip holds the text that begins with a
    // dash, e.zip has a .doc member, c.zip has the word in capitals, and d.jar is listed only when
    // a mask names *.jar.
    Tree.MakeZip("data/a.zip", {{"m.txt", "header\ninvoice 42\n"}});
    Tree.MakeZip("data/b.zip", {{"m.txt", "nothing -x- here"}});
    Tree.MakeZip("data/e.zip", {{"m.doc", "invoice"}});
    Tree.MakeZip("data/Sub/c.zip", {{"m.txt", "INVOICE"}});
    Tree.MakeZip("data/Sub/d.jar", {{"m.txt", "invoice"}});
    Tree.MakeZip("data/alpha/f.zip", {{"m.txt", "invoice"}});
    const std::string data = Tree.Path("data");
    // Every complaint about the arguments is followed by this usage line. The text that comes
    // after it is not pinned here.
    const std::string usage = "\nUsage: glimber-find [OPTIONS] TEXT [FOLDER]\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string errStart; // empty: nothing on the error output
        TProgramSetup setup = {};
    };
    // Paths come in name order whatever the order of the mask pieces: "*.jar;*.zip" still gives
    // c.zip before d.jar. The row with two -f options expects archives that fit either filter,
    // a.zip through *.txt and e.zip through *.doc. The "--" row needs the separator so that "-x-"
    // is taken as the text and not as options.
    const Case cases[] = {
        {"the folder alone, every member", {"invoice", data}, 0, Lines({"data/a.zip", "data/e.zip"}), ""},
        {"subfolders after the folder's archives, by name without case",
         {"-r", "-f", "*.txt", "invoice", data},
         0,
         Lines({"data/a.zip", "data/alpha/f.zip", "data/Sub/c.zip"}),
         ""},
        {"case-sensitive", {"-rs", "-f", "*.txt", "invoice", data}, 0, Lines({"data/a.zip", "data/alpha/f.zip"}), ""},
        {"case-sensitive, long",
         {"-r", "--case-sensitive", "-f", "*.txt", "invoice", data},
         0,
         Lines({"data/a.zip", "data/alpha/f.zip"}),
         ""},
        {"mask pieces",
         {"--mask", "*.jar;*.zip", "invoice", data + "/Sub"},
         0,
         Lines({"data/Sub/c.zip", "data/Sub/d.jar"}),
         ""},
        {"filters add up", {"-f", "*.doc", "-f", "*.txt", "invoice", data}, 0, Lines({"data/a.zip", "data/e.zip"}), ""},
        {"wildcards in the text", {"inv?ice*42", data}, 0, Lines({"data/a.zip"}), ""},
        {"a text beginning with a dash", {"--", "-x-", data}, 0, Lines({"data/b.zip"}), ""},
        {"empty text, every archive with a fitting member", {"-f", "*.doc", "", data}, 0, Lines({"data/e.zip"}), ""},
        {"NUL ends",
         {"-r0", "-f", "*.txt", "invoice", data},
         0,
         Lines({"data/a.zip", "data/alpha/f.zip", "data/Sub/c.zip"}, '\0'),
         ""},
        {"a relative folder is made absolute and normal",
         {"invoice", "./data/Sub/../"},
         0,
         Lines({"data/a.zip", "data/e.zip"}),
         "",
         InFolder(Tree.Root())},
        {"the current folder by default", {"-f", "*.txt", "invoice"}, 0, Lines({"data/a.zip"}), "", InFolder(data)},
        {"nothing found", {"-r", "no such text", data}, 1, "", ""},
        {"a folder that does not exist",
         {"invoice", data + "/nope"},
         2,
         "",
         "glimber-find: Error 3 Folder not found in folder " + data + "/nope\n"},
        {"a file for a folder", {"invoice", data + "/a.zip"}, 2, "", "glimber-find: Error "},
        {"no temporary folder",
         {"invoice", data},
         2,
         "",
         "glimber-find: no scratch folder: Cannot Create Directory {" + Tree.Path("no-such-folder") +
             "/GLTempXXXXXX}\n",
         WithTmpDir(Tree.Path("no-such-folder"))},
        {"unknown option", {"--bogus", "invoice", data}, 2, "", "glimber-find: unknown option '--bogus'" + usage},
        {"missing argument",
         {"invoice", data, "-m"},
         2,
         "",
         "glimber-find: option --mask (-m) needs an argument" + usage},
        {"no text", {"-r"}, 2, "", "glimber-find: no search text given" + usage},
        {"too many arguments",
         {"invoice", data, data},
         2,
         "",
         "glimber-find: too many arguments, from '" + data + "' on" + usage},
        {"version", {"--version"}, 0, "glimber-find " GLIMBER_VERSION "\n", ""},
    };
    // Going through Run adds two checks to every row, the failing ones included: the program ended
    // in time and left nothing in the private temporary folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TProgramResult result = Run(c.args, c.setup);
        EXPECT_EQ(result.ExitCode, c.status);
        EXPECT_EQ(result.Out, c.out);
        // An expected error is compared as a beginning only, because the usage text goes on and a
        // system error number may vary. An empty errStart cannot be treated that way, since every
        // string begins with it, so silence is checked on its own.
        if (c.errStart.empty())
            EXPECT_EQ(result.Err, "");
        else
            EXPECT_EQ(result.Err.substr(0, c.errStart.size()), c.errStart) << result.Err;
    }
}

// A folder name may hold a line break, and a script reading the errors line by line would then see
// two messages. The name must therefore come with the break written as a backslash and an n.
TEST_F(GlimberFind, AFolderThatCannotBeSearchedIsNamedOnOneLine) {
    const std::string missing = Tree.Path("no\nsuch");
    const TProgramResult result = Run({"invoice", missing});
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_TRUE(result.Err.ends_with(" in folder " + Tree.Path("no\\nsuch") + "\n")) << result.Err;
    // The single line break allowed is the one that ends the message.
    EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 1);
}

// Help is a successful run: it goes to the standard output with status 0, unlike the usage shown
// after a wrong argument, which goes to the error output with status 2.
TEST_F(GlimberFind, HelpNamesEveryOption) {
    const TProgramResult result = Run({"--help"});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_TRUE(result.Out.starts_with("Usage: glimber-find [OPTIONS] TEXT [FOLDER]\n"));
    EXPECT_NE(result.Out.find("-c used to mean --case-sensitive"), std::string::npos)
        << "the change that breaks scripts";
    // The last two entries are a backslash and a letter, not a tab and a line break: the help has
    // to mention the escapes used in the verbose output.
    for (const char* option : {"--subdirs", "--ignore-case", "--case-sensitive", "--mask", "--filter",
                               "--files-with-matches", "--files-without-match", "--verbose", "--count", "--line-number",
                               "--json", "--quiet", "--null", "--color", "--help", "--version", "\\t", "\\n"})
        EXPECT_NE(result.Out.find(option), std::string::npos) << option;
}

// A verbose hit is three fields split by tabs: archive, member, line. Tabs and line breaks inside
// the member and the line are escaped, so a script can split at the real ones, and backslashes are
// doubled so that an escape can be told from the same characters in the data.
TEST_F(GlimberFind, VerboseAddsTheMemberAndTheLineEscapedToStayOneLine) {
    // The hit is the middle line of three, so the expected text shows that neighbouring lines are
    // left out and that the closing CR LF is not part of the line.
    Tree.MakeZip("data/a.zip", {{"dir/we\tird\nname\\.txt", "first\r\nthe invoice\tis \\ due\r\nlast"}});
    Tree.MakeZip("data/b.zip", {{"plain.txt", "invoice"}});
    // Names that are not UTF-8 pass as their bytes; a line of Windows-1252 comes as its text in UTF-8.
    Tree.MakeZip("data/caf\xe9.zip", {{"\xff.txt", "invoice \xe9t\xe9"}});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
    };
    // In the last archive the byte E9 stays as it is in the archive's name but becomes C3 A9 in
    // the line, because only the text is converted. With an empty text the third field is empty,
    // yet its tab is still written, so the number of fields stays the same. The closing NUL is
    // added as a char, since a string literal holding just "\0" would append nothing.
    const Case cases[] = {
        {"text",
         {"-v", "invoice"},
         Tree.Path("data/a.zip") + "\tdir/we\\tird\\nname\\\\.txt\tthe invoice\\tis \\\\ due\n" +
             Tree.Path("data/b.zip") + "\tplain.txt\tinvoice\n" + Tree.Path("data/caf\xe9.zip") +
             "\t\xff.txt\tinvoice \xc3\xa9t\xc3\xa9\n"},
        {"empty text: the first member, no line",
         {"-v0", "", "--filter", "plain.txt"},
         Tree.Path("data/b.zip") + "\tplain.txt\t" + '\0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder goes last in both rows, so in the second one it follows an option and its
        // value and must still be taken as FOLDER.
        std::vector<std::string> args = c.args;
        args.push_back(Tree.Path("data"));
        const TProgramResult result = Run(args);
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.Out, c.out);
        EXPECT_EQ(result.Err, "");
    }
}

// By name x.zip falls between the two good archives, so y.zip in the output proves that the search
// went on after the error. The hits decide the status: 0, in spite of the notice.
TEST_F(GlimberFind, AJunkArchiveIsANoticeAndTheHitsAroundItAreListed) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "invoice"}});
    const std::string junk = Tree.MakeFile("data/x.zip", "this is not an archive");
    Tree.MakeZip("data/y.zip", {{"m.txt", "invoice"}});
    const TProgramResult result = Run({"invoice", Tree.Path("data")});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Out, Lines({"data/a.zip", "data/y.zip"}));
    // Start and end of the notice are checked, the error number and wording between them are not.
    EXPECT_TRUE(result.Err.starts_with("glimber-find: Error ")) << result.Err;
    EXPECT_TRUE(result.Err.ends_with(" in file " + junk + "\n")) << result.Err;
    EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 1) << result.Err;
    // Drawing and erasing a progress line needs a carriage return or an escape sequence, so the
    // absence of both shows that none was drawn into the pipe.
    EXPECT_EQ(result.Err.find_first_of("\r\033"), std::string::npos) << "no progress line off a terminal";
}

// Here the error output is a pseudo-terminal while the standard output stays a pipe, so progress
// may be drawn on one and must leave no trace in the other.
TEST_F(GlimberFind, OnATerminalTheProgressLineIsErasedBeforeEveryNoticeAndAtTheEnd) {
    Tree.MakeZip("data/a.zip", {{"m.txt", "invoice"}});
    const std::string junk = Tree.MakeFile("data/x.zip", "this is not an archive");
    // Carriage return, then the terminal sequence that clears from the cursor to the end of the
    // line.
    const std::string erase = "\r\033[K";
    TProgramSetup onTerminal;
    onTerminal.StderrOnTerminal = true;
    const TProgramResult result = Run({"invoice", Tree.Path("data")}, onTerminal);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Out, Lines({"data/a.zip"})) << "the output is not a terminal: no erasing there";
    EXPECT_NE(result.Err.find("archives done"), std::string::npos) << result.Err;
    // The position is kept so that the path is looked for after the start of the notice; the same
    // path in an earlier progress line would not count.
    const std::size_t notice = result.Err.find("glimber-find: Error ");
    ASSERT_NE(notice, std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find(junk + "\n", notice), std::string::npos) << "the notice is whole";
    // Whatever comes after a drawn line, another line or the end, the line is erased first.
    const std::string drawEnd = "\033[?7h";
    // Each drawn line ends by switching line wrap back on, which marks where to look. If the last
    // drawn line were the end of the output, substr would give an empty string and the comparison
    // would fail, so the final erasing is covered too.
    for (std::size_t end = result.Err.find(drawEnd); end != std::string::npos; end = result.Err.find(drawEnd, end + 1))
        EXPECT_EQ(result.Err.substr(end + drawEnd.size(), erase.size()), erase) << result.Err;
}

// The program must be ended by the signal itself, which arrives here as Signal and not as ExitCode
// 141, and it must not complain about the failed write.
TEST_F(GlimberFind, AClosedOutputPipeStopsTheRunAsSigpipeWould) {
    // The s suffix makes the first piece a std::string. Without it, adding a char to the literal
    // would move a pointer instead of appending a letter.
    for (char name = 'a'; name <= 'e'; ++name)
        Tree.MakeZip("data/"s + name + ".zip", {{"m.txt", "invoice"}});
    TProgramSetup readerGone;
    readerGone.StdoutReaderGone = true;
    const TProgramResult result = Run({"invoice", Tree.Path("data")}, readerGone);
    EXPECT_EQ(result.Signal, SIGPIPE);
    EXPECT_EQ(result.Err, "");
}

// An archive whose member holding the text does not fit the scratch folder was not tested: with no
// hit elsewhere, the run cannot say that none was found.
TEST_F(GlimberFind, NothingFoundWhileAnArchiveDidNotFitTheScratchFolderIsNoAnswer) {
    // The small file system is mounted inside the private temporary folder, which therefore is not
    // empty after a run. That is why these runs use TRunningProgram directly instead of Run, which
    // expects it to be empty.
    const std::string small = Tree.TempDir() + "/small";
    fs::create_directory(small);
    // Mounting needs privileges that an ordinary user lacks, so the test is skipped there rather
    // than failed.
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=8m,mode=0700") != 0)
        GTEST_SKIP() << "no permission to mount here";
    // 6u << 20 is 6,291,456 line breaks, so the text comes only after 6 MiB of the member.
    Tree.MakeZip("data/big.zip", {{"big.txt", std::string(6u << 20, '\n') + "invoice\n"}});
    const TProgramResult untested =
        TRunningProgram(GLIMBER_FIND, {"invoice", Tree.Path("data")}, WithTmpDir(small)).Finish();
    // The big archive stays in place for the second run. Its failure still happens, but a hit
    // elsewhere is an answer, so the status goes from 2 to 0.
    Tree.MakeZip("data/small.zip", {{"small.txt", "invoice"}});
    const TProgramResult found =
        TRunningProgram(GLIMBER_FIND, {"invoice", Tree.Path("data")}, WithTmpDir(small)).Finish();
    // Both programs have ended by now, so the mount is not in use. It has to go before the test's
    // tree is cleaned up, because a mount point cannot be removed as a folder.
    umount(small.c_str());
    EXPECT_EQ(untested.ExitCode, 2);
    EXPECT_EQ(untested.Out, "");
    EXPECT_NE(untested.Err.find("The scratch folder is full"), std::string::npos) << untested.Err;
    EXPECT_EQ(found.ExitCode, 0);
    EXPECT_EQ(found.Out, Lines({"data/small.zip"}));
}

// The stop must reach into an archive that takes long, longer than a stop waits for the archive in
// hand: one member of 2 GiB of text, the text at its very end so that a stop that fails to take
// effect makes a hit.
TEST_F(GlimberFind, AStopSignalInsideALongArchiveKeepsTheHitsSoFarAndRemovesTheScratchFolder) {
    // The long archive lies between two short ones by name. The first gives the hit that must
    // survive the stop, the last would add a line if the stop ended only the archive in hand.
    Tree.MakeZip("data/a.zip", {{"m.txt", "invoice"}});
    MakeLongZip(Tree.Path("data/b-long.zip"), "long.txt", 2048, "invoice\n");
    Tree.MakeZip("data/c.zip", {{"m.txt", "invoice"}});
    // Each status is 128 plus the signal's number, for example 128 + 2 = 130 for SIGINT and 128 +
    // 15 = 143 for SIGTERM. They are compared with ExitCode, so the program has to catch the
    // signal, clean up and exit by itself; being killed by the signal would leave ExitCode at -1.
    struct Case {
        int signal, status;
    };
    // SIGHUP when the terminal closes, and every other signal that would end the program.
    for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}, Case{SIGQUIT, 131},
                         Case{SIGUSR1, 128 + SIGUSR1}, Case{SIGUSR2, 128 + SIGUSR2}, Case{SIGPIPE, 141}}) {
        SCOPED_TRACE(strsignal(c.signal));
        TRunningProgram program(GLIMBER_FIND, {"invoice", Tree.Path("data")});
        // a.zip's line comes once a.zip is done, so the program is then at the long archive.
        ASSERT_TRUE(program.WaitForOutput(Tree.Path("data/a.zip") + "\n"));
        // An assertion, not an expectation: the next line dereferences the first entry of the
        // folder, which is not allowed when there is none.
        ASSERT_FALSE(fs::is_empty(Tree.TempDir())) << "the run's scratch folder GLTemp* is there";
        EXPECT_TRUE(fs::directory_iterator(Tree.TempDir())->path().filename().string().starts_with("GLTemp"));
        program.Kill(c.signal);
        const TProgramResult result = program.Finish();
        EXPECT_EQ(result.ExitCode, c.status);
        // Neither the long archive nor c.zip may appear: the stop ends the whole run, and only
        // what was already written remains.
        EXPECT_EQ(result.Out, Lines({"data/a.zip"}));
        EXPECT_EQ(result.Err, "");
        EXPECT_TRUE(fs::is_empty(Tree.TempDir())) << "the scratch folder must be gone";
    }
    // Started with SIGHUP ignored, as nohup starts it, the program leaves it ignored and goes on.
    struct sigaction ignore {
    }, before{};
    // An ignored signal stays ignored in a started program, while a handler would be reset to the
    // default. So the test ignores SIGHUP itself just before the start.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGHUP, &ignore, &before);
    TRunningProgram program(GLIMBER_FIND, {"invoice", Tree.Path("data")});
    // Restored as soon as the program has started, which no longer affects it, so that the test
    // process does not go on ignoring SIGHUP.
    sigaction(SIGHUP, &before, nullptr);
    ASSERT_TRUE(program.WaitForOutput(Tree.Path("data/a.zip") + "\n"));
    program.Kill(SIGHUP);
    const TProgramResult result = program.Finish();
    // The complete list shows that the signal changed nothing: the text at the very end of the
    // long archive was reached, and c.zip after it.
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Out, Lines({"data/a.zip", "data/b-long.zip", "data/c.zip"}));
    EXPECT_TRUE(fs::is_empty(Tree.TempDir())) << "the scratch folder must be gone";
}
