#pragma once

#include "uniquefd.h"
#include "zipresult.h"

#include <cstdint>
#include <memory>
#include <string>

struct TPlainFile {
    TUniqueFd Fd;
    std::uint64_t Size = 0;
};

// Opens an archive's file read-only without waiting on it (a FIFO would block in open() until a
// writer came) and makes sure it is a plain, non-empty file: ZnCannotOpen with the reason, or
// ZnNotZip for an empty file. The handle keeps O_NONBLOCK, which means nothing to a plain file.
TZipResult<TPlainFile> OpenPlainFile(const std::string& path);

// The whole file, read into memory; ZnCannotOpen with the reason when it cannot be read.
TZipResult<std::unique_ptr<unsigned char[]>> ReadWholeFile(const TPlainFile& file);
