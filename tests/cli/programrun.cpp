/*
 * Starts a program with its two outputs connected to pipes or pseudo-terminals and collects what
 * it writes until it ends. The constructor sets up the ends and spawns the program; WaitForOutput
 * and Finish then both read through ReadSome, which appends to the shared FResult and sets a
 * descriptor to -1 once its stream has ended. Finish reaps the program and clears FPid, so it is
 * the last call on an object, after any WaitForOutput and Kill.
 */
#include "programrun.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace {

// Generous: the slowest run in the tests takes seconds, also under the sanitizers.
constexpr auto Deadline = std::chrono::minutes(5);

// Names are compared with their "=" included, so a change of "TMPDIR=/x" replaces TMPDIR but
// leaves a variable such as TMPDIR2 alone.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& change : changes)
            replaced = replaced || change.starts_with(name);
        if (!replaced)
            merged.push_back(text);
    }
    merged.insert(merged.end(), changes.begin(), changes.end());
    return merged;
}

// The pointers lead into the given strings, which must stay alive and unchanged while they are
// used. The closing null is how posix_spawn finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The message is built from errno, so no other call that could change it may come between the
// failing call and this one.
void Check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// A reading end and a writing end that the program takes for its output: a pipe, or a raw
// pseudo-terminal.
void OutputEnds(bool terminal, int ends[2]) {
    if (!terminal) {
        Check(pipe2(ends, O_CLOEXEC) == 0, "pipe");
        return;
    }
    int master = -1, slave = -1;
    Check(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0, "openpty");
    // Raw mode keeps the terminal from turning "\n" into "\r\n", so the captured bytes are those
    // the program wrote.
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // Without this flag the program would inherit the descriptors themselves. The copies made by
    // dup2 for its standard output and error do not carry the flag and stay open.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    ends[0] = master, ends[1] = slave;
}

} // namespace

TRunningProgram::TRunningProgram(const std::string& program, const std::vector<std::string>& args,
                                 const TProgramSetup& setup) {
    int outEnds[2], errEnds[2];
    OutputEnds(setup.StdoutOnTerminal, outEnds);
    OutputEnds(setup.StderrOnTerminal, errEnds);
    // Closed before the start, so that even the program's first write finds no reader.
    if (setup.StdoutReaderGone) {
        close(outEnds[0]);
        outEnds[0] = -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errEnds[1], STDERR_FILENO);
    if (!setup.Cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, setup.Cwd.c_str());
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = MergedEnvironment(setup.Env);
    const int spawned =
        posix_spawn(&FPid, program.c_str(), &actions, nullptr, Pointers(argv).data(), Pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    // The program must hold the last writing ends. If these stayed open here, reading would never
    // come to an end.
    close(outEnds[1]);
    close(errEnds[1]);
    FOutFd = outEnds[0];
    FErrFd = errEnds[0];
    // posix_spawn returns its error number instead of setting errno, so it is copied there for
    // Check.
    if (spawned != 0) {
        FPid = -1;
        errno = spawned;
        Check(false, "posix_spawn");
    }
}

TRunningProgram::~TRunningProgram() {
    // FPid is -1 after Finish, which keeps a number that the system may have given to another
    // process from being signalled.
    if (FPid > 0) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    for (int fd : {FOutFd, FErrFd})
        if (fd >= 0)
            close(fd);
}

// A timeout with nothing to read also returns true; false means that both streams have ended or
// that poll failed.
bool TRunningProgram::ReadSome(int timeoutMs) {
    pollfd fds[2] = {{FOutFd, POLLIN, 0}, {FErrFd, POLLIN, 0}};
    std::string* sinks[2] = {&FResult.Out, &FResult.Err};
    int* owners[2] = {&FOutFd, &FErrFd};
    if (FOutFd < 0 && FErrFd < 0)
        return false;
    if (poll(fds, 2, timeoutMs) < 0)
        return errno == EINTR;
    for (int i = 0; i < 2; ++i) {
        // poll skips negative descriptors, so a finished stream needs no special handling while
        // the other is still read.
        if (fds[i].fd < 0 || fds[i].revents == 0)
            continue;
        char buffer[65536];
        const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
            sinks[i]->append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            // End of a pipe, or EIO from a terminal whose other side was closed.
            close(fds[i].fd);
            *owners[i] = -1;
        }
    }
    return true;
}

// Both streams are read while waiting, so a program with much to say on its error output does not
// block on a full pipe.
bool TRunningProgram::WaitForOutput(const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + Deadline;
    while (FResult.Out.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until || FOutFd < 0)
            return false;
        ReadSome(100);
    }
    return true;
}

void TRunningProgram::Kill(int signal) {
    kill(FPid, signal);
}

TProgramResult TRunningProgram::Finish() {
    const auto until = std::chrono::steady_clock::now() + Deadline;
    while (ReadSome(100)) {
        if (std::chrono::steady_clock::now() > until) {
            FResult.TimedOut = true;
            break;
        }
    }
    // The kill must come first, or waitpid could wait forever for a program that hangs.
    if (FResult.TimedOut)
        kill(FPid, SIGKILL);
    int status = 0;
    waitpid(FPid, &status, 0);
    FPid = -1;
    if (WIFEXITED(status))
        FResult.ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        FResult.Signal = WTERMSIG(status);
    return FResult;
}
