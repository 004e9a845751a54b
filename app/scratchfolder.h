#pragma once

#include <optional>
#include <string>

// The system's temporary folder (TMPDIR, else /tmp) without a trailing "/" (except the root);
// nothing when there is no usable one.
std::optional<std::string> SystemTempDir();

// Makes the private scratch folder `path` with mode 0700, or accepts an existing one only when it
// is a real folder (not a link), owned by this user and writable by nobody else.
bool MakeScratchFolder(const std::string& path);

// True when `path` is `root` or lies below it, comparing whole path components, so
// "/tmp/GLTempX" is not below "/tmp/GLTemp". Both are absolute; "." and ".." pieces never count as below.
bool IsSameOrBelow(const std::string& path, const std::string& root);
