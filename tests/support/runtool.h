#pragma once

#include <string>
#include <vector>

// Runs a program (looked up on PATH, never through a shell) in `cwd` with its output discarded;
// returns its exit status, or -1 when it did not exit normally.
int RunTool(const std::vector<std::string>& argv, const std::string& cwd);
// Runs `python3 -c script args...` in the system temporary folder; returns its exit status.
int RunPython(const std::string& script, const std::vector<std::string>& args);
