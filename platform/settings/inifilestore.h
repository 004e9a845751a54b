#pragma once

#include <cstddef>
#include <optional>
#include <string>

// A settings file larger than this is no settings file a person wrote: it reads as unreadable and is
// never loaded whole.
inline constexpr std::size_t MaxIniFileSize = 1 << 20;

// The file's bytes; a missing file is empty. Nothing when the file exists but cannot be read, is larger
// than MaxIniFileSize, or is not a plain file (a FIFO must not block the program, a folder is not
// settings).
std::optional<std::string> LoadIniFile(const std::string& path);
