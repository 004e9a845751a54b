// glimber-find: the search core from a terminal. Lists the archives that hold a text, one path a
// line, with grep's exit statuses.
#include "findoptions.h"
#include "findrun.h"
#include "openfilelimit.h"
#include "startfolder.h"
#include "stopsignals.h"
#include "visibletext.h"
#include "writeall.h"

#include <csignal>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int CannotSearch = 2;

void Complain(const std::string& message) {
    WriteAll(STDERR_FILENO, MessageLine(message));
}

} // namespace

int main(int argc, char** argv) {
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
    CatchStopSignals();
    const TRunEnd end = RunFind(options, StartFolder(options.Folder, current));
    if (end.BrokenPipe) {
        signal(SIGPIPE, SIG_DFL);
        raise(SIGPIPE);
    }
    return end.Status;
}
