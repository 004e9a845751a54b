#pragma once

#include <string>
#include <vector>

// One mounted file system, as the kernel lists it.
struct TMount {
    std::string Dir;    // mount point, absolute
    std::string FsType; // "ext4", "proc", ...
    std::string Source; // "/dev/vda1", "proc", ...
};

// The mounts of this process, in the kernel's order; empty when the table cannot be read.
std::vector<TMount> ReadMounts();

// Kernel pseudo file systems (proc, sysfs, cgroup, ...): their mount points count as system
// folders, so no walk wanders into them.
bool IsPseudoFileSystem(const std::string& fsType) noexcept;

// True when `path` (absolute, without a trailing "/" except for the root) is the mount point of a
// pseudo file system. The mount table is read once per process.
bool IsSystemFolder(const std::string& path);
