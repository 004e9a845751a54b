#pragma once

#include "archiveresult.h"
#include "uniquefd.h"
#include "writebudget.h"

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
    // The extraction folder opened, or a NcFolderUnusable problem naming it.
    static TArchiveResult<TExtractFolders> Open(const std::string& base);
    int BaseFd() const { return FBase->Get(); }

    // The folder base/pieces..., made as needed with a block drawn from `budget` for each folder made,
    // or the problem that kept it from being made (NcTooLarge when the budget is used up).
    TArchiveResult<TFolderHandle> Folder(const std::vector<std::string>& pieces, TWriteBudget& budget);
    // How many folders Folder has made so far.
    std::size_t Made() const { return FMade; }

private:
    explicit TExtractFolders(TFolderHandle base) : FBase(std::move(base)) {}

    TFolderHandle FBase;
    std::size_t FMade = 0;
    std::map<std::string, TFolderHandle> FOpened; // a few recent folders, keyed by joined path
};

// A member's file being written: created anew with mode 0600 (replacing a file of that name) and
// removed again unless Commit succeeds, so a failure never leaves a partial file behind. Problems
// are NcDiskFull, or NcWriteFailed with the system's reason.
class TOutputFile {
public:
    static TArchiveResult<TOutputFile> Create(const TFolderHandle& folder, const std::string& name);
    ~TOutputFile();
    TOutputFile(TOutputFile&&) noexcept = default;
    TOutputFile& operator=(TOutputFile&&) = delete;

    TArchiveStatus Write(const void* data, std::size_t size);
    // Closes the file for good, reporting a failure that the system reports only now.
    TArchiveStatus Commit();

private:
    TOutputFile(const TFolderHandle& folder, const std::string& name, TUniqueFd file)
        : FFolder(folder), FName(name), FFile(std::move(file)) {}

    TFolderHandle FFolder;
    std::string FName;
    TUniqueFd FFile; // none once committed
};
