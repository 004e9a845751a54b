#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

// Writes `bytes` to `path`, replacing it; folders missing on the path are made.
void WriteBytes(const std::string& path, std::string_view bytes);
// The whole content of `path`; empty when it cannot be read.
std::string ReadBytes(const std::string& path);
// Every entry below `dir` as a relative path; folders end with '/', links with " -> link".
std::set<std::string> TreeBelow(const std::string& dir);
// The entries of TreeBelow that are not folders.
std::set<std::string> FilesBelow(const std::string& dir);
// The block size of the file system that holds `path`: what every file and folder written there
// takes at least.
std::uint64_t BlockSizeAt(const std::string& path);
