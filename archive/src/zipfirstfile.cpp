#include "zipfirstfile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string FolderKey(const TMemberPath& path) {
    std::string key;
    for (const std::string& folder : path.Folders) {
        if (!key.empty())
            key += '/';
        key += folder;
    }
    return key;
}

} // namespace

bool TFirstFile::Takes(const TMemberPath& path) const {
    if (!FKept)
        return true;
    const std::string key = FolderKey(path);
    if (key != FKept->Folder)
        return key < FKept->Folder;
    return path.Leaf == FKept->Leaf;
}

std::optional<TFirstFile::TMadeWay> TFirstFile::Keep(const TMemberPath& path, std::size_t member, int baseFd) {
    TKept now{FolderKey(path), path.Leaf, member};
    std::optional<TMadeWay> madeWay;
    if (FKept) {
        std::string relative = FKept->Folder.empty() ? FKept->Leaf : FKept->Folder + "/" + FKept->Leaf;
        const bool replaced = FKept->Folder == now.Folder && FKept->Leaf == now.Leaf;
        const bool removed = replaced || unlinkat(baseFd, relative.c_str(), 0) == 0 || errno == ENOENT;
        madeWay = TMadeWay{FKept->Member, std::move(relative), removed};
    }
    FKept = std::move(now);
    return madeWay;
}
