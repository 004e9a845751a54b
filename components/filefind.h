#pragma once

#include "brkapart.h"
#include "filetype.h"
#include "lineexcerpt.h"
#include "match.h"
#include "stringlist.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct TSearchRec;

class EFileFind : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A start folder that cannot be listed; the message is that of the I/O error.
class EFileFindChDir : public EFileFind {
public:
    using EFileFind::EFileFind;
};

// The system ran out of file handles while a found entry was being handled.
class EFileFindOutOfResources : public EFileFind {
public:
    using EFileFind::EFileFind;
};

// Collects the files below one or more start folders whose names fit one or more name patterns
// and, when asked, whose text matches a search string (TMatch). Every tree is walked once per
// pattern, so a file that fits two patterns is found twice. Linked folders are never entered;
// hidden and system folders neither.
class TFileFind {
public:
    TFileFind();

    // ";"-separated name patterns (NameFitsMask), kept in order; empty pieces are dropped.
    std::string FilePattern() const;
    void SetFilePattern(const std::string& value);

    // Which kinds of entry the name scan returns besides plain files; [ftNormal] by default.
    // With ftDirectory, folders that fit a pattern ("." and ".." too) are handled like files.
    TFileType FileType() const noexcept { return FFileType; }
    void SetFileType(TFileType value) noexcept;

    bool MatchCaseSensitive() const noexcept { return FMatchCaseSensitive; }
    void SetMatchCaseSensitive(bool value) noexcept { FMatchCaseSensitive = value; }

    // Whether file contents are tested at all; off by default. With it off, or with an empty
    // MatchString, every file that fits a pattern is found without being opened.
    bool MatchEnabled() const noexcept { return FMatchEnabled; }
    void SetMatchEnabled(bool value) noexcept { FMatchEnabled = value; }

    const std::string& MatchString() const noexcept { return FMatchString; }
    void SetMatchString(std::string value) { FMatchString = std::move(value); }

    // Whether subfolders are searched; on by default.
    bool Recursive() const noexcept { return FRecursive; }
    void SetRecursive(bool value) noexcept { FRecursive = value; }

    // ";"-separated start folders; each loses a final "/" unless it is the root.
    std::string StartDir() const;
    void SetStartDir(const std::string& value);
    // The start folders taken whole, so that a path holding ";" stays one folder; each loses a
    // final "/" unless it is the root, and empty ones are dropped.
    const TStringList& StartDirs() const noexcept { return FStartDirs; }
    void SetStartDirs(const TStringList& dirs);

    // Off (the default), every file that qualifies is found; on, Execute stops after the first.
    bool StopAtFirstHit() const noexcept { return FStopAtFirstHit; }
    void SetStopAtFirstHit(bool value) noexcept { FStopAtFirstHit = value; }

    // Called often while Execute runs (between files, and at least every window of a long file); returning
    // true stops Execute at once: it returns with what it found so far and Aborted() is true. May be empty.
    std::function<bool()> OnProgress;
    bool Aborted() const noexcept { return FAborted; }

    // Runs the search; FoundFiles then holds full paths in the order found. A start folder
    // that cannot be listed throws EFileFindChDir; running out of file handles while handling
    // an entry throws EFileFindOutOfResources; every other error (EInOutError from the matcher
    // or from listing a subfolder) passes out unchanged. FoundFiles keeps what was found before.
    // A stop (StopAtFirstHit, OnProgress) ends it early, with what was found so far.
    void Execute();
    // Like Execute, for exactly the plain files at `paths`, in their order, whatever the patterns
    // and start folders say: for a caller that knows which files there are.
    void ExecuteFiles(const TStringList& paths);

    const TStringList& FoundFiles() const noexcept { return FFoundFiles; }

    // The first file the last Execute found and, when contents were tested with a non-empty search text, an
    // excerpt of the first line in it that matched: the whole line when it is at most kHitExcerptLimit (200)
    // bytes, otherwise about that many bytes around where the match begins, with CutBefore/CutAfter telling
    // whether bytes were left out. File is empty when nothing was found; Line is empty without a search text.
    struct TFirstHit {
        std::string File;
        std::string Line;
        bool CutBefore = false;
        bool CutAfter = false;
    };
    const TFirstHit& FirstHit() const noexcept { return FFirstHit; }

private:
    static std::string TrimDirName(const std::string& name);
    void SearchDir(const std::string& here, const std::string& pattern);
    void SearchListed(const std::string& here, const std::vector<TSearchRec>& entries, const std::string& pattern);
    void Begin();
    void HandleEntry(std::string path);
    bool Finished() const noexcept { return FAborted || (FStopAtFirstHit && !FFoundFiles.empty()); }
    std::string JoinList(const TStringList& list) const;
    TStringList SplitList(const std::string& text);

    TStringList FPatterns;
    TStringList FStartDirs;
    TStringList FFoundFiles;
    TFileType FFileType{ftNormal};
    std::uint16_t FAttr = 0;
    bool FMatchCaseSensitive = false;
    bool FMatchEnabled = false;
    bool FRecursive = true;
    bool FStopAtFirstHit = false;
    bool FAborted = false;
    TFirstHit FFirstHit;
    std::string FMatchString;
    mutable TBrkApart FSplitter; // scratch for the list texts
    TMatch FMatcher;
    TStringList FMatcherSource; // the one file handed to the matcher, kept to reuse its storage
};
