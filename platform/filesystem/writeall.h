#pragma once

#include <string_view>

// Writes all of `bytes` to `fd`, going on after short writes and interruptions; returns 0, or the
// errno value of the write that failed.
int WriteAll(int fd, std::string_view bytes);
