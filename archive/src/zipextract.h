#pragma once

#include "memberplan.h"
#include "stringlist.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class TExtractProgress;
class TZipArchive;
class TNoticeBook;
class TInflateJobs;

struct TExtractResult {
    int Written = 0;                // files written
    std::uint64_t BytesWritten = 0; // what the files and folders made took of the write budget
    std::size_t FoldersMade = 0;    // folders that did not exist before
    // Every member that fits the filters was written (or, for a folder entry, made), so the files
    // named in StoredNames are all that this extraction left below BaseDir.
    bool AllWritten = false;
    // The stored name of the member last written to each file, by the file's path below BaseDir.
    std::map<std::string, std::string> StoredNames;
};

// Writes the members of `archive` that fit `filters` as `settings` say. Packed members are read
// here and unpacked and written by `workers`; the rest are streamed here. Returns once every file
// is written, or once `progress` says stop and the files being written are removed; every member
// not written (unless stopped) is entered in `notices`.
TExtractResult ExtractMembers(TZipArchive& archive, const TStringList& filters, const TExtractSettings& settings,
                              TInflateJobs& workers, TExtractProgress& progress, TNoticeBook& notices);
