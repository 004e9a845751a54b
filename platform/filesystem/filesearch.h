#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Attribute bits of a directory entry, with their classic values. On Linux: hidden is a name that
// begins with "."; system is an entry that is neither a plain file nor a folder (socket, FIFO,
// device, dangling link), or a folder on which a kernel pseudo file system is mounted; read-only is
// no write permission for this user; volume label and archive are never set.
enum TFileAttrBits : std::uint16_t {
    faReadOnly = 1,
    faHidden = 2,
    faSysFile = 4,
    faVolumeID = 8,
    faDirectory = 16,
    faArchive = 32,
};

// The bits that keep an entry out of a scan unless the scan's mask holds them too.
inline constexpr std::uint16_t faExcludable = faHidden | faSysFile | faVolumeID | faDirectory;

struct TSearchRec {
    std::string Name;       // the bare name, as stored bytes
    std::uint16_t Attr = 0; // hidden, system, folder; a link has those of what it points to. Read-only
                            // never decides a scan and is left to FileAttributes, sparing a check per entry
    bool IsLink = false;    // the entry itself is a symbolic link
};

// `dir` + "/" + `name`, without doubling a "/" that `dir` already ends with.
std::string JoinPath(std::string_view dir, std::string_view name);

// The attributes of the entry `name` in folder `dir`.
std::uint16_t FileAttributes(const std::string& dir, const std::string& name);

// Lists the entries of folder `dir` whose names fit `pattern` (NameFitsMask), in the file
// system's order. An entry is left out when it carries any of hidden, system, volume label or
// folder that `attrMask` lacks; read-only and archive never leave an entry out. "." and ".."
// are folders and are listed when the mask holds faDirectory and the pattern fits them.
// Throws EInOutError (folder kind) when `dir` cannot be opened or read.
std::vector<TSearchRec> FindFiles(const std::string& dir, std::string_view pattern, std::uint16_t attrMask);
