#pragma once

#include "stringlist.h"

#include <string>

class TFileFind;
class TZipMaster;

// Tests the files that `zip`'s last Extract wrote below `base` with `finder`, set up by the caller
// for the text, with the member `filters` the extraction had. When the extractor wrote every
// member it was asked for, the finder is given just its files, in the order a walk of their folders
// would find them: the scratch folder keeps the folders of earlier archives, empty, and listing
// them for every archive would cost more than the search. Otherwise it walks the whole folder.
// Hidden files and folders are passed by, as extraction never makes one.
void FindInExtraction(TFileFind& finder, const TZipMaster& zip, const std::string& base, const TStringList& filters);

// The stored name of the member whose file holds the finder's first hit, for a search made by
// FindInExtraction; the file's path below `base` when the extractor did not write it this time.
std::string HitMember(const TFileFind& finder, const TZipMaster& zip, const std::string& base);
