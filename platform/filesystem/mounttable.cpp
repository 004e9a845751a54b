/*
 * Reads the kernel's mount table for this process and answers whether a path is the mount point of
 * a pseudo file system. Each line is split at blanks first and its escapes are resolved
 * afterwards, since an unescaped blank would break the split. The folder check filters the parsed
 * mounts by type once and then looks paths up in the resulting set.
 */
#include "mounttable.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

namespace {

// Mount points in mountinfo escape blanks, tabs, newlines and backslashes as \ooo.
std::string UnescapeMountField(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The bound keeps all three digits inside the field: "\040" gives 0 * 64 + 4 * 8 + 0 = 32,
        // a blank. A backslash without three octal digits after it is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits(field.data() + i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

} // namespace

std::vector<TMount> ReadMounts() {
    std::vector<TMount> mounts;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional fields...] - fstype source super-options
        std::istringstream fields(line);
        std::string id, parent, devno, root, mountPoint, options, word;
        if (!(fields >> id >> parent >> devno >> root >> mountPoint >> options))
            continue;
        // The number of optional fields varies, so the lone "-" is the only reliable mark of where
        // the type and source begin.
        while (fields >> word && word != "-") {
        }
        TMount mount;
        if (!(fields >> mount.FsType >> mount.Source))
            continue;
        mount.Dir = UnescapeMountField(mountPoint);
        mount.Source = UnescapeMountField(mount.Source);
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

bool IsPseudoFileSystem(const std::string& fsType) noexcept {
    static constexpr std::array<std::string_view, 22> pseudo = {
        "proc",       "sysfs",    "devtmpfs",  "devpts",     "cgroup",  "cgroup2",        "debugfs",   "tracefs",
        "securityfs", "pstore",   "bpf",       "configfs",   "fusectl", "mqueue",         "hugetlbfs", "binfmt_misc",
        "autofs",     "efivarfs", "selinuxfs", "rpc_pipefs", "nsfs",    "fuse.gvfsd-fuse"};
    return std::find(pseudo.begin(), pseudo.end(), std::string_view(fsType)) != pseudo.end();
}

bool IsSystemFolder(const std::string& path) {
    // Filled during the first call, with initialization that C++ makes thread-safe; later calls
    // only search the set, by exact text.
    static const std::set<std::string> systemFolders = [] {
        std::set<std::string> dirs;
        for (const TMount& mount : ReadMounts())
            if (IsPseudoFileSystem(mount.FsType))
                dirs.insert(mount.Dir);
        return dirs;
    }();
    return systemFolders.count(path) != 0;
}
