/*
 * Finds the temporary folder, makes private folders and compares paths. Failures come back as an
 * empty optional or false, not as exceptions of its own.
 */
#include "scratchfolder.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

std::optional<std::string> SystemTempDir() {
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error || temp.empty())
        return std::nullopt;
    std::string dir = temp.string();
    // "/tmp/" becomes "/tmp", while "/" alone is kept.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

bool MakeScratchFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st {};
    // An existing folder will do only if it is ours and nobody else may write to it; lstat does
    // not follow a link put in its place.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsSameOrBelow(const std::string& path, const std::string& root) {
    // Compared piece by piece, so that "/tmp/ab" does not count as below "/tmp/a".
    const std::filesystem::path candidate(path), base(root);
    auto c = candidate.begin();
    for (auto b = base.begin(); b != base.end(); ++b) {
        if (b->empty())
            continue; // a trailing "/" of the root
        if (c == candidate.end() || *c != *b)
            return false;
        ++c;
    }
    // A ".." in the rest could lead back out of the root.
    for (; c != candidate.end(); ++c)
        if (*c == ".." || *c == ".")
            return false;
    return true;
}
