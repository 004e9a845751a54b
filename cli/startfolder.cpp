/*
 * Resolves a start folder purely as text, without touching the disk.
 */
#include "startfolder.h"

#include <filesystem>

std::string StartFolder(const std::string& given, const std::string& currentFolder) {
    const std::filesystem::path path(given);
    std::string folder =
        (path.is_absolute() ? path : std::filesystem::path(currentFolder) / path).lexically_normal().string();
    // Normalizing can leave a final slash ("/a/b/.." becomes "/a/"); the size check spares the
    // root.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}
