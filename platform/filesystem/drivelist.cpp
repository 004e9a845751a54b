/*
 * Chooses which mounted folders to offer as drives, and finds the mount point that holds a path.
 * Mounts are filtered by file system, source and place, then sorted, and the root and home folders
 * are put in front before duplicates go. MountHolding goes by path length, so it does not depend
 * on that order.
 */
#include "drivelist.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

bool IsBelowOrAt(std::string_view path, std::string_view folder) {
    if (folder == "/")
        return !path.empty() && path.front() == '/';
    // The match must end at a whole name: "/mnt" holds "/mnt/usb" but not "/mntold".
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The number of names in `path` after `folder`, which must hold it.
std::size_t DepthBelow(std::string_view path, std::string_view folder) {
    // "/media/user/usb" after "/media" leaves two slashes, so depth 2; the folder itself has depth
    // 0.
    return static_cast<std::size_t>(std::count(path.begin() + folder.size(), path.end(), '/'));
}

// Where desktops and users mount their own file systems, and how deep below those folders.
bool IsHomeLikeMountPoint(const std::string& dir) {
    struct Place {
        std::string_view folder;
        std::size_t minDepth, maxDepth;
    };
    static constexpr std::array<Place, 4> places = {Place{"/home", 0, 1}, Place{"/media", 1, 2}, Place{"/mnt", 1, 1},
                                                    Place{"/run/media", 2, 2}};
    return std::any_of(places.begin(), places.end(), [&](const Place& place) {
        if (!IsBelowOrAt(dir, place.folder))
            return false;
        const std::size_t depth = DepthBelow(dir, place.folder);
        return depth >= place.minDepth && depth <= place.maxDepth;
    });
}

bool IsWorthOffering(const TMount& mount) {
    // These refusals come first, so a squashfs image on a /dev/ device is dropped despite its
    // source. The root is left out because DriveMountPoints adds it itself.
    if (mount.Dir == "/" || IsPseudoFileSystem(mount.FsType) || mount.FsType == "squashfs")
        return false;
    return mount.Source.starts_with("/dev/") || IsHomeLikeMountPoint(mount.Dir);
}

} // namespace

TStringList DriveMountPoints(const std::vector<TMount>& mounts, const std::string& home,
                             const std::function<bool(const std::string&)>& isFolder) {
    TStringList points;
    for (const TMount& mount : mounts)
        if (IsWorthOffering(mount) && isFolder(mount.Dir))
            points.push_back(mount.Dir);
    std::sort(points.begin(), points.end());
    std::string homeFolder = home;
    // A trailing slash would keep home from matching its own mount point below; the size test
    // leaves "/" whole.
    if (homeFolder.size() > 1 && homeFolder.back() == '/')
        homeFolder.pop_back();
    TStringList leading = {"/"};
    if (homeFolder.starts_with('/') && isFolder(homeFolder))
        leading.push_back(homeFolder);
    points.insert(points.begin(), leading.begin(), leading.end());
    // The first occurrence wins, so a home folder that is also a mount stays in its leading place.
    TStringList offered;
    for (std::string& point : points)
        if (std::find(offered.begin(), offered.end(), point) == offered.end())
            offered.push_back(std::move(point));
    return offered;
}

// Gives the index of the longest mount point holding `path`, or -1: with "/" and "/mnt/usb",
// "/mnt/usb/a" gives 1.
int MountHolding(const TStringList& mountPoints, const std::string& path) {
    int best = -1;
    for (int i = 0; i < static_cast<int>(mountPoints.size()); ++i)
        if (IsBelowOrAt(path, mountPoints[i]) && (best < 0 || mountPoints[i].size() > mountPoints[best].size()))
            best = i;
    return best;
}
