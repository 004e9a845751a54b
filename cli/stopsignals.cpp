#include "stopsignals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t StopSignalNumber = 0;

void OnStopSignal(int signal) {
    StopSignalNumber = signal;
}

// Those a second time ends the program at once.
constexpr int StopOnce[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};

// A signal ignored when the program started stays ignored: nohup leaves SIGHUP so, and a shell
// SIGINT and SIGQUIT for what it runs in the background.
void CatchUnlessIgnored(int signal, const struct sigaction& action) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
        return;
    sigaction(signal, &action, nullptr);
}

} // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART: the extractor's threads may take the signal in the middle of a system call.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : StopOnce)
        CatchUnlessIgnored(signal, action);
    // Every write to a closed pipe raises SIGPIPE again: it must never end the program before the
    // clean-up. Ignored, a closed pipe fails the write all the same, which stops the run.
    action.sa_flags = SA_RESTART;
    CatchUnlessIgnored(SIGPIPE, action);
}

int StopSignal() {
    return StopSignalNumber;
}
