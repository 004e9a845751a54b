/*
 * Runs pdftotext as a child process on an open PDF and turns what it prints into placed lines.
 * ReadPdf finds the program, Start spawns it with two pipes, Drain feeds its output to a
 * TPageSplitter while watching for a stop and the deadline, and Outcome judges the exit status
 * once the child has been waited for. THelperRun owns the process and the reading ends of the
 * pipes, so every early return still kills and reaps the child. A problem found while draining
 * goes before the exit status, since a child killed from here has no verdict of its own.
 */
#include "pdftext.h"

#include "documenttext.h"
#include "extractprogress.h"
#include "uniquefd.h"
#include "zipunpack.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The descriptor the helper reads the PDF through.
constexpr int PdfDescriptor = 3;
constexpr std::size_t ReadChunk = 64u << 10;
// Errors beyond this are still read but dropped, so a talkative helper does not block on a full
// pipe.
constexpr std::size_t KeptErrors = 4096;
// The longest one poll waits, and so about how late a stop or the deadline is noticed while the
// helper is silent.
constexpr int PollMilliseconds = 20;

// The helper's path: `program` itself when it names a path, else the first executable file of
// that name on PATH; empty when there is none.
std::string FindProgram(const std::string& program) {
    // A name with a slash is not looked up on PATH, as a shell would do it.
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = folders.find(':');
        // An empty piece of PATH means the current folder: "/a::/b" tries /a, then ".", then /b.
        const std::string folder(folders.substr(0, colon));
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        struct stat st {};
        // The check for a regular file is needed because a folder usually passes X_OK too.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        folders.remove_prefix(colon + 1);
    }
}

// The limits the helper runs within, set on it as soon as it runs: spawning it shares our memory
// until it has run its program (no copy of a large process per PDF), so they cannot be set before.
void LimitHelper(pid_t pid, const TPdfHelper& helper) {
    const rlimit memory{helper.MemoryLimit, helper.MemoryLimit};
    const auto seconds = static_cast<rlim_t>(helper.ProcessorTime.count());
    // The soft limit sends SIGXCPU and the hard one, a second later, SIGKILL: with 30 s, a helper
    // that survives the signal at 30 is killed at 31. Outcome reads both as the processor limit.
    const rlimit processor{seconds, seconds + 1};
    // A file size of zero forbids writing to files but leaves the pipes usable, as the limit does
    // not apply to them.
    const rlimit none{0, 0};
    prlimit(pid, RLIMIT_AS, &memory, nullptr);
    prlimit(pid, RLIMIT_CPU, &processor, nullptr);
    prlimit(pid, RLIMIT_FSIZE, &none, nullptr);
    prlimit(pid, RLIMIT_CORE, &none, nullptr);
}

// What the helper gets: /dev/null to read, our pipes to write to, the PDF as descriptor 3 and no
// other descriptor; every signal as by default.
class TSpawnSetup {
public:
    TSpawnSetup(int pdf, int input, int output, int errors) {
        posix_spawn_file_actions_init(&FActions);
        // The actions run in the child in the order they are added, so the closing of descriptors
        // from 4 up has to come last, after the PDF and the pipe ends have been copied to their
        // places.
        posix_spawn_file_actions_adddup2(&FActions, input, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&FActions, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&FActions, errors, STDERR_FILENO);
        // Onto itself, dup2 clears close-on-exec.
        posix_spawn_file_actions_adddup2(&FActions, pdf, PdfDescriptor);
        posix_spawn_file_actions_addclosefrom_np(&FActions, PdfDescriptor + 1);
        posix_spawnattr_init(&FAttributes);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        // Ignored and blocked signals survive an exec, so without both settings the helper would
        // inherit what this process ignores or blocks.
        posix_spawnattr_setsigdefault(&FAttributes, &all);
        posix_spawnattr_setsigmask(&FAttributes, &none);
        // Without these flags the two signal sets above are left unused.
        posix_spawnattr_setflags(&FAttributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~TSpawnSetup() {
        posix_spawnattr_destroy(&FAttributes);
        posix_spawn_file_actions_destroy(&FActions);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;

    // The helper's process id, or -1 with errno set.
    pid_t Spawn(const std::string& path, char* const* argv) const {
        pid_t pid = -1;
        // posix_spawn returns its error instead of setting errno, so it is copied there for the
        // caller's strerror.
        const int error = posix_spawn(&pid, path.c_str(), &FActions, &FAttributes, argv, environ);
        errno = error;
        return error == 0 ? pid : -1;
    }

private:
    posix_spawn_file_actions_t FActions;
    posix_spawnattr_t FAttributes;
};

// Turns the helper's output into lines and pages: a form feed ends a page.
class TPageSplitter {
public:
    explicit TPageSplitter(TDocumentTextWriter& writer) : FWriter(writer) { FWriter.Place("page 1", false); }

    // Takes output in pieces cut anywhere: a line that ends in a later piece is simply continued,
    // as EndLine is called only at a newline or form feed. "ab\ncd\f" gives the line "ab", the
    // line "cd", and then moves to page 2.
    TArchiveStatus Take(std::string_view text) {
        while (!text.empty()) {
            const std::size_t end = text.find_first_of("\n\f");
            if (TArchiveStatus put = FWriter.Text(text.substr(0, end)); !put.Ok())
                return put;
            // Blanks alone do not count as text, which is how ReadPdf tells a scan, whose pages
            // yield only form feeds, from a PDF with text.
            FAnyText = FAnyText || text.substr(0, end).find_first_not_of(" \t\r\v") != std::string_view::npos;
            if (end == std::string_view::npos)
                break;
            if (TArchiveStatus ended = FWriter.EndLine(); !ended.Ok())
                return ended;
            if (text[end] == '\f')
                FWriter.Place("page " + std::to_string(++FPage), false);
            text.remove_prefix(end + 1);
        }
        return {};
    }
    bool AnyText() const { return FAnyText; }

private:
    TDocumentTextWriter& FWriter;
    std::uint64_t FPage = 1;
    bool FAnyText = false;
};

// The helper at work; ended and waited for when this goes, whatever happened.
struct THelperRun {
    pid_t Pid = -1;
    TUniqueFd Output, Errors;
    std::string ErrorText;
    bool Killed = false;

    THelperRun() = default;
    // The source loses its Pid, or its destructor would kill and reap the process that the new
    // object now owns.
    THelperRun(THelperRun&& other) noexcept
        : Pid(std::exchange(other.Pid, -1)), Output(std::move(other.Output)), Errors(std::move(other.Errors)),
          ErrorText(std::move(other.ErrorText)), Killed(other.Killed) {}
    THelperRun& operator=(THelperRun&&) = delete;

    // Sends the signal at most once and does not wait. Until Wait reaps the child its process id
    // cannot be reused, so the signal reaches the right process.
    void Kill() {
        if (Pid > 0 && !Killed)
            kill(Pid, SIGKILL);
        Killed = true;
    }
    // Reaps the child and forgets its id, so the destructor's Kill and Wait then do nothing; with
    // no child the status is 0.
    int Wait() {
        int status = 0;
        if (Pid > 0)
            RetryOnEintr([&] { return waitpid(Pid, &status, 0); });
        Pid = -1;
        return status;
    }
    ~THelperRun() {
        Kill();
        Wait();
    }
};

// On success the result owns the child and the reading ends. The writing ends close when this
// returns, leaving the child's copies as the ones that count: while one stayed open here, Drain
// would never see the end of the output.
TArchiveResult<THelperRun> Start(const std::string& path, int pdf, const TPdfHelper& helper) {
    int output[2], errors[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return TArchiveProblem{NcDocumentUnreadable, std::string("cannot start pdftotext: ") + std::strerror(errno)};
    TUniqueFd outputRead(output[0]), outputWrite(output[1]);
    if (pipe2(errors, O_CLOEXEC) != 0)
        return TArchiveProblem{NcDocumentUnreadable, std::string("cannot start pdftotext: ") + std::strerror(errno)};
    TUniqueFd errorsRead(errors[0]), errorsWrite(errors[1]);
    TUniqueFd input(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const std::string pdfPath = "/dev/fd/" + std::to_string(PdfDescriptor);
    std::vector<std::string> arguments = {path, "-enc", "UTF-8", "-eol", "unix", pdfPath, "-"};
    std::vector<char*> argv;
    // argv points into the strings of `arguments`, which must therefore stay unchanged until the
    // spawn.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    THelperRun run;
    run.Pid = TSpawnSetup(pdf, input.Get(), outputWrite.Get(), errorsWrite.Get()).Spawn(path, argv.data());
    if (run.Pid < 0)
        return TArchiveProblem{NcDocumentUnreadable, std::string("cannot start pdftotext: ") + std::strerror(errno)};
    LimitHelper(run.Pid, helper);
    run.Output = std::move(outputRead);
    run.Errors = std::move(errorsRead);
    return run;
}

// Reads what the helper writes until it closes both, or until it must be ended: the problem that
// ended it, if any.
TArchiveStatus Drain(THelperRun& run, const TPdfHelper& helper, TPageSplitter& pages, TExtractProgress& progress) {
    const auto deadline = std::chrono::steady_clock::now() + helper.TimeLimit;
    std::vector<char> chunk(ReadChunk);
    while (run.Output || run.Errors) {
        if (progress.During()) {
            run.Kill();
            return StoppedProblem();
        }
        if (std::chrono::steady_clock::now() > deadline) {
            run.Kill();
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(helper.TimeLimit).count();
            return TArchiveProblem{NcDocumentUnreadable,
                                   "pdftotext took longer than " + std::to_string(seconds) + " s and was ended"};
        }
        pollfd watched[2] = {{run.Output.Get(), POLLIN, 0}, {run.Errors.Get(), POLLIN, 0}};
        if (RetryOnEintr([&] { return poll(watched, 2, PollMilliseconds); }) < 0)
            return TArchiveProblem{NcDocumentUnreadable, std::strerror(errno)};
        for (int i = 0; i < 2; ++i) {
            // Anything but zero is followed by a read, not just POLLIN: a hang-up comes as
            // POLLHUP, and the read then returns the end of the stream.
            if (watched[i].revents == 0)
                continue;
            TUniqueFd& fd = i == 0 ? run.Output : run.Errors;
            const ssize_t got = RetryOnEintr([&] { return read(fd.Get(), chunk.data(), chunk.size()); });
            // The end of a stream and a failed read both close just this one; the loop goes on
            // until the other is closed as well.
            if (got <= 0) {
                fd.Reset();
                continue;
            }
            const std::string_view piece(chunk.data(), static_cast<std::size_t>(got));
            if (i == 1) {
                // Keeps the total within KeptErrors: with 4000 bytes held, a piece of 500 adds its
                // first 96.
                run.ErrorText.append(piece.substr(0, KeptErrors - std::min(KeptErrors, run.ErrorText.size())));
            } else if (TArchiveStatus taken = pages.Take(piece); !taken.Ok()) {
                run.Kill();
                return taken;
            }
        }
    }
    return {};
}

// What the helper's end says of the PDF.
TArchiveStatus Outcome(int status, const THelperRun& run, const TPdfHelper& helper) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return TArchiveProblem{NcDocumentUnreadable, "pdftotext could not be started"};
    // Without its first letter the word matches both "Password" and "password". This is tested
    // before the general failures, which would otherwise hide the reason.
    if (run.ErrorText.find("assword") != std::string::npos)
        return TArchiveProblem{NcEncrypted, "the PDF asks for a password"};
    if (WIFSIGNALED(status)) {
        if (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)
            return TArchiveProblem{NcDocumentUnreadable, "pdftotext used more than " +
                                                             std::to_string(helper.ProcessorTime.count()) +
                                                             " s of processor time and was ended"};
        return TArchiveProblem{NcDocumentUnreadable,
                               std::string("pdftotext died (") + strsignal(WTERMSIG(status)) + ")"};
    }
    // The first line of the errors stands for the whole. The exit status below is valid because a
    // death by signal has already returned.
    std::string said = run.ErrorText.substr(0, run.ErrorText.find('\n'));
    if (said.empty())
        said = "pdftotext failed with status " + std::to_string(WEXITSTATUS(status));
    return TArchiveProblem{NcDocumentUnreadable, said};
}

} // namespace

TArchiveStatus ReadPdf(int fd, const TPdfHelper& helper, TDocumentTextWriter& writer, TExtractProgress& progress) {
    const std::string path = FindProgram(helper.Program);
    if (path.empty())
        return TArchiveProblem{NcPdfHelperMissing, {}};
    TArchiveResult<THelperRun> started = Start(path, fd, helper);
    if (!started.Ok())
        return std::move(started).Problem();
    THelperRun& run = started.Value();
    TPageSplitter pages(writer);
    TArchiveStatus drained = Drain(run, helper, pages, progress);
    // The wait comes before any return, and a drain problem is reported first: after a kill for
    // the time limit, Outcome would see SIGKILL and blame the processor time.
    const int status = run.Wait();
    if (!drained.Ok())
        return drained;
    if (TArchiveStatus outcome = Outcome(status, run, helper); !outcome.Ok())
        return outcome;
    if (!pages.AnyText())
        return TArchiveProblem{NcNoTextLayer, {}};
    return {};
}
