#pragma once

#include <cstdint>
#include <string>

// Asks the system to read the file at `path` into its cache in the background, when it is no larger
// than `most` bytes, so that its reading later need not wait for the disk. Nothing is told when it
// cannot: reading the file later tells.
void ReadAhead(const std::string& path, std::uint64_t most);
