#pragma once

// The signals that would end the program (SIGINT, SIGTERM, SIGHUP from a closed terminal, SIGQUIT,
// SIGUSR1, SIGUSR2 and SIGPIPE) ask the search to stop instead, so the scratch folder is removed; a
// second one of the same kind ends the program as usual, SIGPIPE aside. A write to a closed pipe
// raises SIGPIPE and fails: the run is stopped and cleaned up, and the program then ends by
// SIGPIPE as a filter does. A signal ignored when the program started (nohup) stays ignored.
void CatchStopSignals();

// The signal that asked for a stop, 0 while none came. Safe to ask from any thread, often.
int StopSignal();
