#pragma once

#include "stringlist.h"

#include <functional>
#include <string>
#include <string_view>

// One folder's entries sorted out as a folder walk takes them. The kinds agree with FindFiles'
// attributes, but the entries are read through a handle the walk already holds, and a link is
// looked through only when its name makes it worth it: a walk never enters a link to a folder.
struct TFolderEntries {
    TStringList Files;   // plain files and links to plain files, in the file system's order
    TStringList Folders; // subfolders that are neither links nor system folders, in the same order
};

// Reads the open folder `dirFd`, whose path `dir` is used for errors and the system folder check.
// Hidden entries, "." and "..", and system entries are left out; a file is kept only when
// `fileWanted` accepts its name, and Folders stays empty unless `withFolders`. Throws EInOutError
// (folder kind) when the folder cannot be read.
TFolderEntries ReadFolderEntries(int dirFd, const std::string& dir,
                                 const std::function<bool(std::string_view)>& fileWanted, bool withFolders);
