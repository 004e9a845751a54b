#pragma once

#include <string>
#include <string_view>

// Replaces the file at `path` by one holding `content`, so that no reader ever sees a part of it: a
// new file beside it, flushed once, then renamed over it. A link is followed and the file it names
// replaced; an existing file keeps its permission bits, a new one gets those the umask leaves. False
// when the system refuses; nothing is then left beside the file.
bool ReplaceWholeFile(const std::string& path, std::string_view content);
