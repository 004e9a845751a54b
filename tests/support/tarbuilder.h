#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A member of an archive written with libarchive's writer, to make what no tool would: names that
// climb out, links, devices and FIFOs, and huge members of one repeated byte.
struct TTarMember {
    enum class TKind { File, Folder, Symlink, Hardlink, Fifo, Device };
    std::string Name;
    std::string Data = {}; // a file's bytes; a link's target
    TKind Kind = TKind::File;
    std::uint64_t Repeat = 0; // when not 0, the file is this many zero bytes instead of Data
};

// The compression around the tar.
enum class TTarFilter { None, Gzip, Xz };

// Writes a pax tar of `members` with libarchive, replacing `path`; folders on the path are made.
void WriteTar(const std::string& path, const std::vector<TTarMember>& members, TTarFilter filter = TTarFilter::None);
