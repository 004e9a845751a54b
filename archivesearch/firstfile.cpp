/*
 * Decides whether a fitting member gets a file, and swaps the kept file for it. Keep does not ask
 * Takes itself, so the caller has to.
 */
#include "firstfile.h"

#include <cerrno>
#include <unistd.h>

namespace {

// The folder a path's file is in, "" for the level's folder itself.
std::string_view FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

} // namespace

bool TFirstFile::Takes(std::string_view path) const {
    if (!FKept)
        return true;
    // With "b/x" kept, "a/z" and "q" are taken, but "b/a" is not.
    const std::string_view folder = FolderOf(path), keptFolder = FolderOf(*FKept);
    if (folder != keptFolder)
        return folder < keptFolder;
    return path == *FKept;
}

std::optional<TFirstFile::TMadeWay> TFirstFile::Keep(std::string_view path, const std::string& base) {
    std::optional<TMadeWay> madeWay;
    if (FKept) {
        // At the same path the new file is already in place, so unlinking would delete it.
        const bool replaced = *FKept == path;
        const bool removed = replaced || unlink((base + "/" + *FKept).c_str()) == 0 || errno == ENOENT;
        madeWay = TMadeWay{std::move(*FKept), removed};
    }
    FKept = std::string(path);
    return madeWay;
}
