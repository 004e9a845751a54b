#pragma once

#include "forwardreader.h"
#include "zipentry.h"

#include <vector>

// The members of an archive without a usable directory (cut short, or its directory damaged),
// found as streaming readers find them: walking the local headers from the start of the file, each
// member whose header and data are whole, up to the first that is not. A member whose sizes follow
// its data is ended by its data descriptor. The walk reads each byte of such members about once,
// and its entries grow only with the headers actually found.
std::vector<TZipEntry> WalkLocalHeaders(const TArchiveBytes& file);
