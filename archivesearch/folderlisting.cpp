#include "folderlisting.h"

#include "entrylisting.h"
#include "filesearch.h"
#include "inouterror.h"
#include "namemask.h"

#include <algorithm>
#include <cerrno>
#include <ranges>
#include <string_view>
#include <unistd.h>

TFolderListing ListFolder(const std::string& folder, const std::string& archiveMask, bool withSubfolders) {
    const std::vector<TSearchRec> entries = FindFiles(folder, "*", withSubfolders ? faDirectory : 0);
    // Listing needs read permission, searching the archives in it needs search permission.
    if (access(folder.c_str(), X_OK) != 0)
        throw EInOutError::FromErrno(errno, folder, TPathKind::Folder);

    TFolderListing listing;
    for (const auto piece : std::views::split(archiveMask, ';')) {
        const std::string_view pattern(piece.begin(), piece.end());
        if (pattern.empty())
            continue;
        for (const TSearchRec& entry : entries)
            if (!(entry.Attr & faDirectory) && NameFitsMask(entry.Name, pattern))
                listing.Archives.push_back(entry.Name);
    }
    // A stable sort keeps a name that fits two pieces side by side.
    std::stable_sort(listing.Archives.begin(), listing.Archives.end(), NameLessIgnoringCase);

    for (const TSearchRec& entry : entries)
        // A link to a folder is not followed, as find and recursive grep do not by default: each
        // folder is searched under its own path, and once.
        if ((entry.Attr & faDirectory) && !entry.IsLink && entry.Name != "." && entry.Name != "..")
            listing.Subfolders.push_back(entry.Name);
    std::sort(listing.Subfolders.begin(), listing.Subfolders.end(), NameLessIgnoringCase);
    return listing;
}
