#pragma once

#include "findoptions.h"
#include "passwords.h"

#include <string>

// What a finished run asks the program to do: exit with `Status`, or, when the output pipe was
// closed, end by SIGPIPE as a program that had not caught it would.
struct TRunEnd {
    int Status = 0;
    bool BrokenPipe = false;
};

// Searches `startFolder` as `options` ask, printing results on standard output and notices on
// standard error, and says how the program ends: 0 something was found, 1 nothing was, 2 the
// folder could not be searched at all, or nothing was found while some archive could not be tested
// (its members did not fit the scratch folder), 128 + the signal after a stop signal
// (CatchStopSignals). `passwords` (null: none) are tried on encrypted members.
TRunEnd RunFind(const TFindOptions& options, const std::string& startFolder, TPasswords passwords = nullptr);
