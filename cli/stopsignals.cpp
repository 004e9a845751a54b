#include "stopsignals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t StopSignalNumber = 0;

void OnStopSignal(int signal) {
    StopSignalNumber = signal;
}

// Those a second time ends the program at once.
constexpr int StopOnce[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};

} // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART: the extractor's threads may take the signal in the middle of a system call.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : StopOnce)
        sigaction(signal, &action, nullptr);
    // Every write to a closed pipe raises SIGPIPE again: it must never end the program before the
    // clean-up.
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

int StopSignal() {
    return StopSignalNumber;
}
