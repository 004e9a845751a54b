#pragma once

#include <string>
#include <string_view>

class TFileFind;
struct TLevelFiles;

// Tests the text files that one level's extraction left below `base` with `finder`, set up by the
// caller for the text. When the extraction is known to have left just those files, the finder is
// given them, in the order a walk of their folders would find them: the scratch folder keeps the
// folders of earlier archives, empty, and listing them for every archive would cost more than the
// search; with `before`, only the files that come before that path (ComesFirstInExtraction) are.
// Otherwise it walks the whole folder. Hidden files and folders are passed by, as extraction never
// makes one but for the archives inside that are only to be opened.
void FindInExtraction(TFileFind& finder, const TLevelFiles& files, const std::string& base,
                      const std::string* before = nullptr);

// Whether the file at path `a` below a level's folder is handed to the finder before the one at `b`
// when FindInExtraction knows the files.
bool ComesFirstInExtraction(std::string_view a, std::string_view b);

// The stored name of the member whose file holds the finder's first hit, for a search made by
// FindInExtraction; the file's path below `base` when the level wrote no such file.
std::string HitMember(const TFileFind& finder, const TLevelFiles& files, const std::string& base);
