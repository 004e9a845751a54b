/*
 * Reads and writes whole files as raw bytes and lists folder trees as sets of strings, so that
 * tests can compare contents and trees with plain equality. FilesBelow filters what TreeBelow
 * returns and so relies on its suffixes. Writing and the block size query throw on failure, while
 * reading gives an empty string.
 */
#include "filebytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

void WriteBytes(const std::string& path, std::string_view bytes) {
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open as well, since writing to an unopened stream sets its error state.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> TreeBelow(const std::string& dir) {
    std::set<std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        std::string relative = entry.path().lexically_relative(dir).string();
        // Links are tested first because is_directory follows them and would report a link to a
        // folder as a folder.
        if (entry.is_symlink())
            tree.insert(relative + " -> link");
        else if (entry.is_directory())
            tree.insert(relative + "/");
        else
            tree.insert(relative);
    }
    return tree;
}

std::set<std::string> FilesBelow(const std::string& dir) {
    std::set<std::string> files;
    for (const std::string& entry : TreeBelow(dir))
        if (!entry.ends_with("/"))
            files.insert(entry);
    return files;
}

std::uint64_t BlockSizeAt(const std::string& path) {
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot tell the block size at " + path);
    return info.f_frsize;
}
