#pragma once

// SIGINT and SIGTERM ask the search to stop instead of ending the program at once, so the scratch
// folder is removed; a second one of the same kind ends the program as usual. SIGPIPE is ignored:
// a closed output pipe makes the write fail instead, and the run is stopped and cleaned up.
void CatchStopSignals();

// The signal that asked for a stop, 0 while none came. Safe to ask from any thread, often.
int StopSignal();
