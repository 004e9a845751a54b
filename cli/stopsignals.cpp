#include "stopsignals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t StopSignalNumber = 0;

void OnStopSignal(int signal) {
    StopSignalNumber = signal;
}

} // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART: the extractor's threads may take the signal in the middle of a system call.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

int StopSignal() {
    return StopSignalNumber;
}
