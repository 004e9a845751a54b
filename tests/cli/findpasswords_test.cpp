// glimber-find's passwords: from a file (--password-file) and from the terminal (--ask-password),
// never shown, over a kit of encrypted archives.
#include "filebytes.h"
#include "programrun.h"
#include "testtree.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string Alpha = "alpha-Pass1";
const std::string Beta = "beta-Pass2";

class FindPasswords : public ::testing::Test {
protected:
    // Neither password opens everything: Alpha opens a.zip alone, Beta opens b.zip and the archive
    // inside c.zip. The list of archives found therefore tells which passwords were really used.
    void SetUp() override {
        Copy("7zz-aes256.zip", "kit/a.zip");    // Alpha
        Copy("bsdtar-aes128.zip", "kit/b.zip"); // Beta
        Copy("nested.zip", "kit/c.zip");        // Beta, inside
    }
    void Copy(const std::string& fixture, const std::string& relative) {
        // copy_file does not make missing folders, so the parent is created first; on later calls
        // it already exists, which is no error.
        fs::create_directories(fs::path(Tree.Path(relative)).parent_path());
        fs::copy_file(std::string(GLIMBER_ZIP_FIXTURES) + "/encrypted/" + fixture, Tree.Path(relative));
    }
    // By default only the owner may read the file, which keeps the warning about other readers out
    // of tests that do not ask for it.
    std::string PasswordFile(const std::string& text,
                             fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
        const std::string path = Tree.Path("pw.txt");
        WriteBytes(path, text);
        fs::permissions(path, perms);
        return path;
    }
    // Runs the program over the kit with the row's options placed before the fixed filter and
    // text, and the folder last. Each run also checks both output streams for both passwords, so
    // no test has to do it by itself.
    TProgramResult Run(const std::vector<std::string>& args) {
        std::vector<std::string> all{"-f", "*.txt", "secret invoice"};
        all.insert(all.begin(), args.begin(), args.end());
        all.push_back(Tree.Path("kit"));
        TProgramResult result = TRunningProgram(GLIMBER_FIND, all).Finish();
        EXPECT_FALSE(result.TimedOut);
        for (const std::string& password : {Alpha, Beta}) {
            EXPECT_EQ(result.Out.find(password), std::string::npos) << "no password is ever shown";
            EXPECT_EQ(result.Err.find(password), std::string::npos) << "no password is ever shown";
        }
        return result;
    }
    // The order of the names matters, because the tests compare the whole output with this.
    std::string Lines(const std::vector<std::string>& archives) const {
        std::string lines;
        for (const std::string& archive : archives)
            lines += Tree.Path("kit/" + archive) + "\n";
        return lines;
    }

    TTestTree Tree;
};

} // namespace

TEST_F(FindPasswords, APasswordFileOpensTheArchivesOfItsPasswords) {
    // The first file holds Beta, an empty line and Alpha, with CRLF ends: a carriage return kept
    // as part of a password would open nothing. The second has no line end, so the last line must
    // count without one.
    const struct {
        const char* Name;
        std::string File;
        std::string Listed;
    } cases[] = {
        {"both, CRLF line ends and an empty line", Beta + "\r\n\n" + Alpha + "\r\n",
         Lines({"a.zip", "b.zip", "c.zip"})},
        {"one, no line end", Alpha, Lines({"a.zip"})},
        {"another", Beta + "\n", Lines({"b.zip", "c.zip"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TProgramResult result = Run({"--password-file", PasswordFile(c.File)});
        EXPECT_EQ(result.Out, c.Listed);
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.Err.find("warning"), std::string::npos) << result.Err;
    }
    // Locked archives are no failure of the run: the status is 1, as for a text not found, and the
    // error output names each archive with a member that stayed closed.
    const TProgramResult none = Run({});
    EXPECT_EQ(none.Out, "");
    EXPECT_EQ(none.ExitCode, 1);
    // For c.zip the message goes down to inner.zip, since it is the inner archive that is locked.
    const std::pair<const char*, const char*> closed[] = {
        {"a.zip", "secret.txt"}, {"b.zip", "notes.txt"}, {"c.zip \u203A inner.zip", "notes.txt"}};
    for (const auto& [archive, member] : closed)
        EXPECT_NE(none.Err.find("no password was given - 1 member: \"" + std::string(member) + "\" in file " +
                                Tree.Path("kit/" + std::string(archive))),
                  std::string::npos)
            << none.Err;
}

TEST_F(FindPasswords, AFileOthersCanReadIsUsedWithAWarningAndAFileThatCannotBeReadEndsTheRun) {
    // Wide permissions lead to a warning only; the password is still used and a.zip is listed.
    const TProgramResult shared =
        Run({"--password-file",
             PasswordFile(Alpha + "\n", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read)});
    EXPECT_EQ(shared.Out, Lines({"a.zip"}));
    EXPECT_NE(shared.Err.find("warning: other users can read the password file " + Tree.Path("pw.txt")),
              std::string::npos)
        << shared.Err;

    // The last file has two lines, both empty once their ends are taken off, so it counts as
    // holding no password.
    const struct {
        const char* Name;
        std::string File;
        std::string Error;
    } refused[] = {
        {"missing", Tree.Path("missing.txt"), "cannot read the password file " + Tree.Path("missing.txt")},
        {"a folder", Tree.Path("kit"), "it is a folder"},
        {"empty", PasswordFile("\n\r\n"), "holds no password"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        const TProgramResult result = Run({"--password-file", c.File});
        // Status 2 and an empty output: the run ends there and does not search on without
        // passwords, which would look like a text not found.
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_EQ(result.Out, "");
        EXPECT_NE(result.Err.find(c.Error), std::string::npos) << result.Err;
    }
}

TEST_F(FindPasswords, WithoutATerminalNoPasswordCanBeAsked) {
    const TProgramResult result = Run({"--ask-password"});
    // The same status as for a password file that cannot be used, apart from the 1 of a search
    // without hits.
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_NE(result.Err.find("cannot ask for a password: no terminal to ask on"), std::string::npos) << result.Err;
}

namespace {

// Runs glimber-find on a pseudo-terminal of its own, its controlling terminal, and types `typed`
// once it asks; what the terminal showed, and how the program ended.
struct TTerminalRun {
    // Both output streams together, as the terminal gave them, with "\r\n" at the line ends, and
    // whatever the terminal echoed of the typing.
    std::string Shown;
    // The exit code, or 128 plus the number of the signal that ended the program.
    int Status = -1;
};
TTerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::string& typed) {
    TTerminalRun run;
    int terminal = -1;
    // The child gets the new terminal as its input, output and error output and as its controlling
    // terminal. So everything it writes arrives in Shown, and a typed Ctrl-C reaches it as a
    // signal.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(GLIMBER_FIND)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(GLIMBER_FIND, argv.data());
        // Reached only if execv failed. _exit leaves out the exit handlers and buffers that the
        // child copied from the test program; the test then sees status 127.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool typedYet = false;
    int status = 0;
    bool ended = false;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{terminal, POLLIN, 0};
        // Nothing to read for 100 ms. Only then is the child asked for, and once it has ended one
        // more quiet poll is needed before the loop stops, so its last output is not lost.
        if (poll(&ready, 1, 100) <= 0) {
            // Ended, and all it wrote is read: whatever else may hold the terminal open.
            if (ended)
                break;
            // A child that has been waited for is gone, so `ended` also keeps the later code from
            // waiting for it or killing it again.
            ended = waitpid(child, &status, WNOHANG) == child;
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        // On Linux the read fails once the program's side of the terminal is closed, so an error
        // here is the usual end and not a fault of the test.
        if (got <= 0)
            break;
        run.Shown.append(buffer, static_cast<std::size_t>(got));
        // The whole text is searched, not just this buffer, since the prompt may arrive in two
        // pieces. Typing waits for it because a terminal echoes until the program turns that off.
        // The prompt stays in Shown, so the flag keeps the answer from being typed twice.
        if (!typedYet && run.Shown.find("Password: ") != std::string::npos) {
            typedYet = true;
            if (write(terminal, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
                break;
        }
    }
    // Its terminal closed: it is ending, if it has not ended yet.
    for (int wait = 0; !ended && wait < 100; ++wait) {
        // Up to 100 tries with a tenth of a second between them, so about ten seconds for the
        // program to end by itself.
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended)
            usleep(100000);
    }
    if (!ended) {
        ADD_FAILURE() << "still running after a minute; the terminal showed: " << run.Shown;
        // The second wait blocks, which is fine after SIGKILL, and it fills in the status that is
        // read below.
        kill(child, SIGKILL), waitpid(child, &status, 0);
    }
    // A program ended by SIGINT, signal 2, gives 130, as in a shell.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Closed last, because closing this side hangs up the terminal and would send SIGHUP to a
    // program still running.
    close(terminal);
    return run;
}

} // namespace

TEST_F(FindPasswords, APasswordAskedOnTheTerminalIsNotEchoedAndIsTriedBeforeTheFilesOnes) {
    const TTerminalRun asked =
        RunOnTerminal({"--ask-password", "-f", "*.txt", "secret invoice", Tree.Path("kit")}, Beta + "\n");
    EXPECT_EQ(asked.Status, 0);
    EXPECT_EQ(asked.Shown.find(Beta), std::string::npos) << "typed without echo: " << asked.Shown;
    EXPECT_NE(asked.Shown.find(Tree.Path("kit/b.zip")), std::string::npos) << asked.Shown;
    EXPECT_NE(asked.Shown.find(Tree.Path("kit/c.zip")), std::string::npos) << asked.Shown;
    // Looks for the path as a line of its own, because a.zip may still be named in the message
    // that it stayed closed. The terminal turns each "\n" into "\r\n".
    EXPECT_EQ(asked.Shown.find("\n" + Tree.Path("kit/a.zip") + "\r\n"), std::string::npos) << "not listed";

    // Alpha comes from the file and Beta is typed, so both sources have to be used in one run for
    // the text to be found in all three archives.
    const TTerminalRun both = RunOnTerminal(
        {"--ask-password", "--password-file", PasswordFile(Alpha), "-f", "*.txt", "secret invoice", Tree.Path("kit")},
        Beta + "\n");
    EXPECT_EQ(both.Status, 0);
    for (const char* archive : {"a.zip", "b.zip", "c.zip"})
        EXPECT_NE(both.Shown.find(Tree.Path(std::string("kit/") + archive)), std::string::npos) << both.Shown;

    // Enter alone is an empty answer. It ends the run with status 2, like a password file without
    // a password.
    const TTerminalRun nothing = RunOnTerminal({"--ask-password", "x", Tree.Path("kit")}, "\n");
    EXPECT_EQ(nothing.Status, 2);
    EXPECT_NE(nothing.Shown.find("no password was given"), std::string::npos) << nothing.Shown;

    // The byte 03 is what Ctrl-C sends, and the terminal makes SIGINT of it in the middle of the
    // unfinished line. This holds only while the prompt leaves signals on when it turns the echo
    // off.
    const TTerminalRun interrupted = RunOnTerminal({"--ask-password", "x", Tree.Path("kit")}, "half\x03");
    EXPECT_EQ(interrupted.Status, 128 + SIGINT) << "Ctrl-C while asked ends the program";
}
