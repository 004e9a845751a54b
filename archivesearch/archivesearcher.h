#pragma once

#include "filefind.h"
#include "searchevents.h"
#include "stringlist.h"
#include "zipmaster.h"

#include <functional>
#include <stdexcept>
#include <string>

class TScratchFolder;

// The scratch folder was renamed or replaced during a run: nothing more is extracted into it.
class EScratchFolderMoved : public std::runtime_error {
public:
    EScratchFolderMoved() : std::runtime_error("Directories Changed") {}
};

// What one archive is searched for; read afresh for every archive.
struct TSearchSettings {
    std::string Text; // with "*" and "?"; empty finds every archive with a member extracted
    bool CaseSensitive = false;
    TStringList MemberFilters; // one pattern per line; blank lines ignored; none means every member
};

// Searches one archive after another through one scratch folder: extracts the fitting members,
// tests them, and empties the scratch folder again. While it tests one archive, the next one is
// read and unpacked ahead on the extractor's threads.
class TArchiveSearcher {
public:
    enum class TOutcome { NoHit, Hit, Dropped };

    // `scratch` must outlive this. `stopAsked` is asked often during an archive's work; true drops
    // the archive. `onNotice` gets the extractor's problems (code, message) for the archive in hand.
    TArchiveSearcher(TScratchFolder& scratch, std::function<bool()> stopAsked,
                     std::function<void(int, const std::string&)> onNotice);
    ~TArchiveSearcher();
    TArchiveSearcher(const TArchiveSearcher&) = delete;
    TArchiveSearcher& operator=(const TArchiveSearcher&) = delete;

    // Searches the archive at `path`; `nextPath`, when not empty, is read ahead meanwhile. A
    // dropped archive leaves nothing behind and is never a hit. Throws EScratchFolderMoved when the
    // scratch folder is no longer where it was made; errors of the finder pass out unchanged.
    TOutcome Search(const std::string& path, const std::string& nextPath, const TSearchSettings& settings);

    // Where the text was found in the archive last searched, when it was a hit: the member by
    // its stored name, and the line. Folder and Archive are left empty.
    TSearchHit LastHit() const;

private:
    void FindInExtractedFiles();
    void EmptyTempDir();

    TScratchFolder& FScratch;
    TZipMaster FZipMaster;
    TFileFind FFileFind;
};
