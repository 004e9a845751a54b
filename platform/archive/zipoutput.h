#pragma once

#include "uniquefd.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

// An open folder, closed when the last owner lets go: jobs in flight share it.
using TFolderHandle = std::shared_ptr<const TUniqueFd>;

// The folders below the extraction folder. Each piece is opened by itself relative to its parent
// and never through a link, so a link that is already in the tree cannot lead a member outside,
// and paths of any total length work. New folders get mode 0700.
class TExtractFolders {
public:
    // Opens the extraction folder; on failure Error() holds the errno and every Folder call fails.
    explicit TExtractFolders(const std::string& base);
    int Error() const { return FError; }
    int BaseFd() const { return FBase->Get(); }

    // The folder base/pieces..., made as needed. Null with `error` set to an errno on failure.
    TFolderHandle Folder(const std::vector<std::string>& pieces, int& error);
    // How many folders Folder has made so far.
    std::size_t Made() const { return FMade; }

private:
    TFolderHandle FBase;
    int FError = 0;
    std::size_t FMade = 0;
    std::map<std::string, TFolderHandle> FOpened; // a few recent folders, keyed by joined path
};

// A member's file being written: created anew with mode 0600 (replacing a file of that name) and
// removed again unless Commit succeeds, so a failure never leaves a partial file behind.
class TOutputFile {
public:
    // On failure Error() holds the errno and the other calls do nothing.
    TOutputFile(const TFolderHandle& folder, const std::string& name);
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    int Error() const { return FError; }
    bool Write(const void* data, std::size_t size);
    // Closes the file for good; false (with Error()) when the system reports a late failure.
    bool Commit();

private:
    TFolderHandle FFolder;
    std::string FName;
    TUniqueFd FFile;
    int FError = 0;
};
