#include "folderlisting.h"

#include "entrylisting.h"
#include "folderentries.h"
#include "inouterror.h"
#include "namemask.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

TFolderListing ListFolder(int folderFd, const std::string& folder, const std::string& archiveMask,
                          bool withSubfolders) {
    const std::vector<std::string_view> patterns = MaskPieces(archiveMask);
    const auto fitsAny = [&patterns](std::string_view name) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [name](std::string_view pattern) { return NameFitsMask(name, pattern); });
    };
    TFolderEntries entries = ReadFolderEntries(folderFd, folder, fitsAny, withSubfolders);
    // Listing needs read permission, searching the archives in it needs search permission, which
    // looking up "." in it asks for, as access(folder, X_OK) would.
    if (faccessat(folderFd, ".", X_OK, 0) != 0)
        throw EInOutError::FromErrno(errno, folder, TPathKind::Folder);

    // Each archive once, however many pieces of the mask it fits: a folder holds a name only once.
    TFolderListing listing;
    listing.Archives = std::move(entries.Files);
    std::sort(listing.Archives.begin(), listing.Archives.end(), NameLessIgnoringCase);

    listing.Subfolders = std::move(entries.Folders);
    std::sort(listing.Subfolders.begin(), listing.Subfolders.end(), NameLessIgnoringCase);
    return listing;
}
