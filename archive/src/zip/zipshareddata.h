#pragma once

#include "forwardreader.h"
#include "zipentry.h"

#include <vector>

// Reads each entry's local header: sets DataOffset when it is there, and Share to why not when the
// entry's bytes are not its own, so that it must not be extracted: its local header names another member (the names
// compared as stored), or its bytes (local header and packed data) overlap those of an earlier
// entry that was kept. Entries sharing data are how a small archive claims huge output.
// With `readsCost`, each read of `file` is a system call: headers that lie close together in the
// order of the file are then read through a window.
void FindSharedData(std::vector<TZipEntry>& entries, const TArchiveBytes& file, bool readsCost);
