#pragma once

#include "mounttable.h"
#include "stringlist.h"

#include <functional>
#include <string>
#include <vector>

// The places worth offering as drives: the root first, then the user's `home` folder (when it is a
// folder; empty for none), then, sorted, the file systems on real devices (source under /dev/) and
// those mounted where users mount their own (/home, /home/X, /media/X, /media/USER/X, /mnt/X,
// /run/media/USER/X). Each place is offered once, so a home that is the root or a mount point
// keeps only its first place. Pseudo file systems and read-only package images (squashfs) are
// left out, and so is every mount point that `isFolder` rejects (a file bind-mounted over
// /etc/hosts, say).
TStringList DriveMountPoints(const std::vector<TMount>& mounts, const std::string& home,
                             const std::function<bool(const std::string&)>& isFolder);

// The entry of `mountPoints` that holds `path`: the longest one that is `path` itself or one of its
// parent folders. -1 when none does.
int MountHolding(const TStringList& mountPoints, const std::string& path);
