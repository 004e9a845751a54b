#pragma once

#include <string>
#include <vector>

// How a program ended and what it wrote.
struct TProgramResult {
    std::string Out, Err;
    int ExitCode = -1; // -1 when it did not exit by itself
    int Signal = 0;    // the signal that ended it, 0 when it exited
    bool TimedOut = false;
};

struct TProgramSetup {
    std::string Cwd;               // empty: the test's own
    std::vector<std::string> Env;  // "NAME=value" entries that replace or add to the test's environment
    bool StdoutOnTerminal = false; // standard output is a pseudo-terminal (raw, no translation)
    bool StderrOnTerminal = false; // standard error is one of its own
    bool StdoutReaderGone = false; // standard output is a pipe whose reading end is already closed
};

// A program started directly (posix_spawn, no shell) with its standard output and error captured.
// A program still running when this is destroyed is killed and reaped.
class TRunningProgram {
public:
    TRunningProgram(const std::string& program, const std::vector<std::string>& args, const TProgramSetup& setup = {});
    ~TRunningProgram();
    TRunningProgram(const TRunningProgram&) = delete;
    TRunningProgram& operator=(const TRunningProgram&) = delete;

    // Reads the output until it holds `text`; false when the program closed its output first or a
    // generous deadline passed.
    bool WaitForOutput(const std::string& text);
    void Kill(int signal);
    // Reads everything up to the end and waits for the program; one that runs past a generous
    // deadline is killed and reported as TimedOut.
    TProgramResult Finish();

private:
    // Reads what is ready within `timeoutMs`; false when there is nothing left to read.
    bool ReadSome(int timeoutMs);

    int FPid = -1;
    int FOutFd = -1, FErrFd = -1;
    TProgramResult FResult;
};
