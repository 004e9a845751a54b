#pragma once

#include "stringlist.h"

#include <cstdint>
#include <string>

class TZipArchive;
class TZipNoticeBook;
class TZipWorkers;

struct TExtractSettings {
    std::string BaseDir;            // where members are written
    bool DirNames = true;           // in their stored folders, else all in BaseDir itself
    std::uint64_t WholeBufferLimit; // larger members are streamed
};

// Writes the members of `archive` that fit `filters` as `settings` say. Packed members are read
// here and unpacked and written by `workers`; the rest are streamed here. Returns once every file
// is written, with the number written; every member not written is entered in `notices`.
int ExtractMembers(TZipArchive& archive, const TStringList& filters, const TExtractSettings& settings,
                   TZipWorkers& workers, TZipNoticeBook& notices);
