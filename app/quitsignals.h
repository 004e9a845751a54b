#pragma once

// Lets the signals that would end the program (SIGTERM and SIGHUP, which a session sends when the
// user logs out, SIGINT, SIGQUIT, SIGUSR1 and SIGUSR2) close its windows as a click on their close
// box would: a run under way stops and removes its scratch folder, and the settings are saved.
// SIGPIPE is ignored, so that a closed pipe fails a write rather than ending the program. A signal
// ignored when the program started (nohup) stays ignored. Call once, after the application object
// exists.
void CloseWindowsOnQuitSignals();
