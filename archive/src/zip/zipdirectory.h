#pragma once

#include "forwardreader.h"
#include "zipentry.h"

#include <vector>

// What reading the central directory gave: its entries, or why there are none.
struct TDirectoryRead {
    enum TFault {
        None,
        NoEndRecord, // nothing in the file's last 64 KiB looks like an end record
        Damaged,     // end records, but none leads to a directory that checks out
        MultiDisk,   // the archive is spread over several files
        Refused,     // the memory its entries take was not granted
    };
    TFault Fault = None;
    std::vector<TZipEntry> Entries; // in directory order, Index set; DataOffset and Share not yet
};

// Reads the central directory that the last end record leads to: the one whose directory (found
// through the zip64 records where the end record says so) checks out, skipping ones that a
// comment merely imitates; one that lists entries comes before one of an empty archive. When the
// directory is not where the record says, bytes were put before the archive (a self-extractor's
// stub, say) without its offsets being adjusted: every offset is then shifted by as many bytes.
// Memory grows only with the directory bytes actually read, whatever the records claim; before the
// entries are made, `takeMemory` is asked for what they will take, once their number is known.
TDirectoryRead ReadCentralDirectory(const TArchiveBytes& file, const TMemoryAsk& takeMemory);
