#pragma once

#include <string>

class TFileFind;
class TZipMaster;

// Tests the files that `zip`'s last Extract wrote below `base` with `finder`, set up by the caller
// for the text. When the extractor wrote every member it was asked for, the finder is sent to just
// the folders that hold its files: the scratch folder keeps the folders of earlier archives, empty,
// and listing them all for every archive would cost more than the search. Otherwise it walks the
// whole folder. Hidden files and folders are passed by, as extraction never makes one.
void FindInExtraction(TFileFind& finder, const TZipMaster& zip, const std::string& base);

// The stored name of the member whose file holds the finder's first hit, for a search made by
// FindInExtraction; the file's path below `base` when the extractor did not write it this time.
std::string HitMember(const TFileFind& finder, const TZipMaster& zip, const std::string& base);
