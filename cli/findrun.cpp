/*
 * Runs one search from the options to an exit status. The style and the printer are made first,
 * the search reports its events to the printer, and whatever it throws becomes one line on the
 * error output. Only after Finish has flushed the output is the status chosen, from the printer's
 * errors, the stop signal, the failure and the count of archives found, in that order.
 */
#include "findrun.h"

#include "archivesearch.h"
#include "findprinter.h"
#include "inouterror.h"
#include "outputstyle.h"
#include "runreport.h"
#include "stopsignals.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

constexpr int Found = 0, NothingFound = 1, CannotSearch = 2;

// What ended the run, for the one line that says so; call inside a catch block.
std::string WhatEndedTheRun() {
    // Rethrows the exception being handled so that its type picks the wording; with none in
    // flight, throw would end the program.
    try {
        throw;
    } catch (const EScratchFolder& error) {
        return std::string("no scratch folder: ") + error.what();
    } catch (const EScratchFolderMoved& error) {
        return std::string(error.what()) + ": the scratch folder was moved or replaced during the run";
    } catch (const EInOutError& error) {
        if (error.Path().empty())
            return "Error " + std::to_string(error.ErrorCode()) + " " + error.what();
        // An error with a path is worded by the same function as the search's notices.
        return TRunReport::Line({error.ErrorCode(), error.what(), error.Path()});
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "the search failed";
    }
}

} // namespace

TRunEnd RunFind(const TFindOptions& options, const std::string& startFolder, TPasswords passwords) {
    const TOutputStyle style =
        OutputStyleFor(options, isatty(STDOUT_FILENO) == 1, std::getenv("NO_COLOR"), std::getenv("TERM"));
    TFindPrinter printer(style, STDOUT_FILENO, STDERR_FILENO, isatty(STDERR_FILENO) == 1,
                         [] { return StopSignal() != 0; });
    TArchiveSearch search(printer);
    search.SetListMatches(ListsMatches(style));
    search.SetText(options.Text);
    search.SetCaseSensitive(options.CaseSensitive);
    search.SetMemberFilters(options.Filters);
    search.SetArchiveMask(options.Mask);
    search.SetSubfolders(options.Subfolders);
    search.SetPasswords(std::move(passwords));

    // Run removes the scratch folder before an error reaches us.
    bool failed = false;
    try {
        failed = !search.Run(startFolder); // the start folder could not be listed: its notice says why
    } catch (...) {
        printer.Error(WhatEndedTheRun());
        failed = true;
    }
    // Must come before OutputError is read, because the last block may fail only when it is
    // flushed here.
    printer.Finish();

    // A reader that closed the pipe, as head does, gets no message; the caller ends by SIGPIPE.
    if (printer.OutputError() == EPIPE)
        return {CannotSearch, true};
    if (printer.OutputError() != 0) {
        printer.Error(std::string("cannot write the results: ") + std::strerror(printer.OutputError()));
        return {CannotSearch};
    }
    // SIGINT, which is 2, gives 130, even when archives were already found.
    if (const int signal = StopSignal(); signal != 0)
        return {128 + signal};
    // A failed run reports 2 even if some archives were found before it failed.
    if (failed)
        return {CannotSearch};
    if (printer.Found() > 0)
        return {Found};
    // Archives that could not be tested may hold the text.
    return {search.SomeUntested() ? CannotSearch : NothingFound};
}
