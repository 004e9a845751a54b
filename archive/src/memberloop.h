#pragma once

#include "extractorsharing.h"
#include "memberconsumer.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TExtractProgress;
class TMemberSource;
class TNoticeBook;

// Where and within what bounds an extraction writes.
struct TExtractSettings {
    std::string BaseDir;                    // where members are written
    bool DirNames = true;                   // in their stored folders, else all in BaseDir itself
    std::uint64_t WriteCeiling;             // the most one archive may write, whatever the disk has free
    TArchiveAdmission* Admission = nullptr; // shares the room with other archives written at once
};

struct TExtractResult {
    int Written = 0;                // files written
    std::uint64_t BytesWritten = 0; // what the files and folders made took of the write budget
    std::size_t FoldersMade = 0;    // folders that did not exist before
    // Every member the consumer took was done with without a problem, and nothing stopped the
    // extraction: the files the consumer was told of are all that it left below BaseDir.
    bool Complete = false;
};

// The one walk over an archive's members, for every kind: each member goes to `consumer`, and is
// then passed by, checked or written as it says, within the checks every member has (unsafe
// names, paths past the system's limits, data shared with another member, encryption, method, the
// write budget). Returns once every member is done with, or once `progress` says stop; every
// problem not told by then (unless stopped) is in `notices`.
TExtractResult ExtractMembers(TMemberSource& source, TMemberConsumer& consumer, const TExtractSettings& settings,
                              TExtractProgress& progress, TNoticeBook& notices);
