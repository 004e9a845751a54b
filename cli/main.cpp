// glimber-find: the search core from a terminal. Lists the archives that hold a text, one path a
// line, with grep's exit statuses.
#include "findoptions.h"
#include "findrun.h"
#include "mallocarenas.h"
#include "openfilelimit.h"
#include "passwordinput.h"
#include "startfolder.h"
#include "stopsignals.h"
#include "visibletext.h"
#include "writeall.h"

#include <csignal>
#include <filesystem>
#include <optional>
#include <sys/prctl.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int CannotSearch = 2;

// The result of the write is ignored; the exit status still tells of the failure.
void Complain(const std::string& message) {
    WriteAll(STDERR_FILENO, MessageLine(message));
}

// The passwords the options ask for: the one asked on the terminal first, then the file's. None
// when the program is to end with `status` instead.
std::optional<TPasswords> PasswordsFor(const TFindOptions& options, int& status) {
    if (!options.AskPassword && options.PasswordFile.empty())
        return TPasswords();
    auto passwords = std::make_shared<TPasswordList>();
    const auto take = [&](TPasswordsRead read) {
        if (!read.Warning.empty())
            Complain(read.Warning);
        if (!read.Error.empty()) {
            Complain(read.Error);
            status = CannotSearch;
            return false;
        }
        for (TSecretBytes& password : read.Passwords)
            passwords->push_back(std::move(password));
        return true;
    };
    if (options.AskPassword) {
        int stopped = 0;
        TPasswordsRead asked = AskPasswordOnTerminal(stopped);
        if (stopped != 0) {
            status = 128 + stopped;
            return std::nullopt;
        }
        if (!take(std::move(asked)))
            return std::nullopt;
    }
    if (!options.PasswordFile.empty() && !take(ReadPasswordFile(options.PasswordFile)))
        return std::nullopt;
    // No core dump, and no other process of the user's, reads them out of this one's memory.
    prctl(PR_SET_DUMPABLE, 0);
    return passwords;
}

} // namespace

int main(int argc, char** argv) {
    KeepBuffersInArenas();
    RaiseOpenFileLimit();
    const TParsedOptions parsed = ParseFindOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.Error.empty()) {
        Complain(parsed.Error);
        WriteAll(STDERR_FILENO, UsageHint());
        return CannotSearch;
    }
    const TFindOptions& options = parsed.Options;
    if (options.Help)
        return WriteAll(STDOUT_FILENO, HelpText()) == 0 ? 0 : CannotSearch;
    if (options.Version)
        return WriteAll(STDOUT_FILENO, "glimber-find " GLIMBER_VERSION "\n") == 0 ? 0 : CannotSearch;

    std::string current;
    if (!std::filesystem::path(options.Folder).is_absolute()) {
        std::error_code error;
        current = std::filesystem::current_path(error).string();
        if (error) {
            Complain("cannot tell the current folder: " + error.message());
            return CannotSearch;
        }
    }
    int status = 0;
    std::optional<TPasswords> passwords = PasswordsFor(options, status);
    if (!passwords)
        return status;
    CatchStopSignals();
    const TRunEnd end = RunFind(options, StartFolder(options.Folder, current), std::move(*passwords));
    if (end.BrokenPipe) {
        signal(SIGPIPE, SIG_DFL);
        raise(SIGPIPE);
    }
    return end.Status;
}
