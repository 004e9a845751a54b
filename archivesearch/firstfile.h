#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// For a search that needs no more than one file of a level (an empty search text): the one file
// kept so far of a member that fits the filters, the one that the finder's search of the level's
// folder finds first. That search takes the folders that hold files in the byte order of their
// paths, the level's folder itself first, so a member in a folder that comes earlier takes the
// kept one's place. Within a folder the earliest member stays, but for a member written to the
// kept file's own path, which replaces it as it replaces any file. Paths are below the level's
// folder, with '/' between pieces.
class TFirstFile {
public:
    // The member whose file made way for another.
    struct TMadeWay {
        std::string Path; // of its file
        bool Removed;     // its file is gone, or was replaced; false when it could not be removed
    };

    // Whether a member that fits the filters and goes to `path` is to get a file.
    bool Takes(std::string_view path) const;
    bool Kept() const { return FKept.has_value(); }

    // The file at `path`, below the folder `base`, was just written, and is kept from now on. The
    // file kept before is removed, unless this one replaced it.
    std::optional<TMadeWay> Keep(std::string_view path, const std::string& base);

private:
    std::optional<std::string> FKept;
};
