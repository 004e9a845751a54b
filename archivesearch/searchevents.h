#pragma once

#include "membermatches.h"
#include "searchsettings.h"
#include "stringlist.h"

#include <string>
#include <vector>

// Where a search text was found in an archive: the member as the archive stores its name, and an
// excerpt of the line, both as the bytes that were read. With an empty search text Member is the
// first member extracted and Line is empty.
struct TSearchHit {
    std::string Folder;  // the archive's folder, ending with "/"
    std::string Archive; // the archive's file name alone
    std::string Member;  // stored name; for a document taken by the mask itself, empty
    // Where in a document the line stands ("paragraph 12", "sheet Invoices, cell B7", "slide 3",
    // "page 2"), when Member is a document (or the archive is one); empty otherwise.
    std::string Place;
    std::string Line;         // the matching line, or an excerpt of it
    bool CutBefore = false;   // the excerpt starts after the line's start
    bool CutAfter = false;    // the excerpt ends before the line's end
    TSharedSettings Settings; // what the archive was searched with
    // In a run that lists matches (TArchiveSearch::SetListMatches): every member with a matching
    // line, at every level, in the order read, within the matches list's limits (matchlisting.h);
    // Member and Line are then those of the first. Empty otherwise.
    std::vector<TMemberMatches> Matches;
    std::uint64_t Order = 0; // the archive's place in the walk's order, from 0
};

// A problem met on the way that does not end the run: an archive that cannot be read, members not
// extracted, a folder that cannot be entered. `Path` is the archive or folder concerned.
struct TSearchNotice {
    int Code = 0;
    std::string Message;
    std::string Path;
    bool PathIsFolder = false; // Path names a folder, not a file
};

// What a search run tells whoever runs it, on the thread that runs it, in the order things happen.
// Every method has a default that does nothing (or goes on), so a caller overrides what it shows.
class TSearchEvents {
public:
    virtual ~TSearchEvents() = default;

    // A folder of the walk was listed; its archives, in search order, are taken next. `folder`
    // ends with "/". Also given for a folder without archives.
    virtual void FolderEntered(const std::string& folder, const TStringList& archives);
    // The archive `archive` of the folder last entered is taken now.
    virtual void ArchiveBegun(const std::string& folder, const std::string& archive);
    // The archive just begun holds the text.
    virtual void Hit(const TSearchHit& hit);
    // The archive just begun is done with; `dropped` when a stop came while it was still being
    // searched and it was not done soon after, in which case it is never a hit.
    virtual void ArchiveDone(bool dropped);
    // The folder last entered has had all its archives searched (or the run was stopped).
    virtual void FolderDone();
    virtual void Notice(const TSearchNotice& notice);
    // Asked often: before each folder and each archive, and at least every ~50 ms while an archive
    // is being extracted or searched. False stops the run; an archive in hand is then finished when
    // its outcome is known or comes within a quarter of a second, and dropped otherwise.
    virtual bool MayGoOn();
};
