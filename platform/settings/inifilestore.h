#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A settings file larger than this is no settings file a person wrote: it reads as unreadable and is
// never loaded whole.
inline constexpr std::size_t MaxIniFileSize = 1 << 20;

// The file's bytes; a missing file is empty. Nothing when the file exists but cannot be read, is larger
// than MaxIniFileSize, or is not a plain file (a FIFO must not block the program, a folder is not
// settings).
std::optional<std::string> LoadIniFile(const std::string& path);

// Replaces the file at `path` (settings, or anything else saved whole) by one holding `content`, so that
// no reader ever sees a part of it: a new
// file beside it, flushed once, then renamed over it. A link is followed and the file it names replaced;
// an existing file keeps its permission bits. False when the system refuses.
bool ReplaceIniFile(const std::string& path, std::string_view content);
