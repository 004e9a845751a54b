#pragma once

#include <cstdint>

// How many files the process may have open at once (its soft limit, RLIMIT_NOFILE); the largest
// value when there is no limit.
std::uint64_t OpenFileLimit();

// Raises that limit to the most the system lets the process have (the hard limit), so that a low
// default does not starve the archives searched at once. For a program's main, before anything
// is opened; a failure leaves the limit as it was.
void RaiseOpenFileLimit();
