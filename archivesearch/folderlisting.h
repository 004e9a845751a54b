#pragma once

#include "stringlist.h"

#include <string>

// What the walk takes from one folder, read in one listing.
struct TFolderListing {
    // The plain files that fit the archive mask, sorted by name without regard to case. The mask
    // holds patterns separated by ";", each used exactly as written (blanks kept, an empty one
    // finds nothing); a name that fits two patterns is listed once.
    TStringList Archives;
    // The names of the subfolders, sorted the same way; links to folders are left out.
    TStringList Subfolders;
};

// Lists the open folder `folderFd`, at path `folder`, once; hidden and system entries are left
// out, and subfolders only when asked for. Throws EInOutError (folder kind) when the folder cannot
// be listed or entered.
TFolderListing ListFolder(int folderFd, const std::string& folder, const std::string& archiveMask, bool withSubfolders);
