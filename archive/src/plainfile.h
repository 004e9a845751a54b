#pragma once

#include "archiveresult.h"
#include "uniquefd.h"

#include <cstdint>
#include <memory>
#include <string>

struct TPlainFile {
    TUniqueFd Fd;
    std::uint64_t Size = 0;
};

// Opens an archive's file read-only without waiting on it (a FIFO would block in open() until a
// writer came) and makes sure it is a plain, non-empty file: NcCannotOpen with the reason, or
// NcNotAnArchive for an empty file. The handle keeps O_NONBLOCK, which means nothing to a plain file.
TArchiveResult<TPlainFile> OpenPlainFile(const std::string& path);

// The whole file, read into memory; NcCannotOpen with the reason when it cannot be read.
TArchiveResult<std::unique_ptr<unsigned char[]>> ReadWholeFile(const TPlainFile& file);
