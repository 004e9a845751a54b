#pragma once

#include <zip.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A member for libzip's writer; the name is stored as given, byte for byte.
struct TLibzipMember {
    std::string Name;
    std::string Data;
    std::int32_t Method = ZIP_CM_DEFLATE;
};
// Writes an archive with libzip's writer, replacing `path`.
void WriteWithLibzip(const std::string& path, const std::vector<TLibzipMember>& members);

// Member name -> content.
using TMembers = std::map<std::string, std::string>;
// Writes an archive holding `members`, deflated; folders missing on the path are made. Returns `path`.
std::string MakeZip(const std::string& path, const TMembers& members);
// Writes an archive whose one deflated member `name` unpacks to `mebibytes` MiB of short text lines
// followed by `tail` (at most 4095 MiB in all), in a moment and about a thousandth of that size: one
// flushed MiB of deflated lines is repeated. Searching it takes long on any machine, so a stop is
// sure to come while it is still being searched. Returns `path`; folders missing on it are made.
std::string MakeLongZip(const std::string& path, const std::string& name, unsigned mebibytes, const std::string& tail);
