#pragma once

#include "memberpath.h"

#include <cstddef>
#include <optional>
#include <string>

// With FirstFileOnly, the one file of a member that fits the filters kept so far: the one that the
// search of the extraction folder finds first. That search takes the folders that hold files in
// the byte order of their paths, the extraction folder itself first, so a member in a folder that
// comes earlier takes the kept one's place. Within a folder the earliest member stays, but for a
// member written to the kept file's own path, which replaces it as it replaces any file.
class TFirstFile {
public:
    // The member whose file made way for another.
    struct TMadeWay {
        std::size_t Member;
        std::string RelativePath; // of its file below the extraction folder
        bool Removed;             // its file is gone, or was replaced; false when it could not be removed
    };

    // Whether a member that fits the filters and goes to `path` is to get a file.
    bool Takes(const TMemberPath& path) const;
    bool Kept() const { return FKept.has_value(); }

    // The file at `path`, below the extraction folder open as `baseFd`, was just written for the
    // member numbered `member`, and is kept from now on. The file kept before is removed, unless
    // this one replaced it.
    std::optional<TMadeWay> Keep(const TMemberPath& path, std::size_t member, int baseFd);

private:
    struct TKept {
        std::string Folder; // its folders joined by '/', without a trailing one
        std::string Leaf;
        std::size_t Member;
    };
    std::optional<TKept> FKept;
};
