#pragma once

#include "firstfile.h"
#include "memberconsumer.h"
#include "searchsettings.h"
#include "textsieve.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An archive that a level's extraction wrote, to be opened in turn.
struct TInnerArchive {
    std::string Path;       // its file
    std::string StoredName; // its name as the archive around it stores it
    bool Document = false;  // a document, whose one member is its text
};

// A member read as text whose bytes, held in memory, were found to hold the text: it needs no file
// for the level's test to know it.
struct TMemoryHit {
    std::string Name;  // the member's name, as Text gives it
    TLineExcerpt Line; // its first matching line
};

// What one level of an archive left in its folder, for the level's test.
struct TLevelFiles {
    // The files to read as text, by their paths below the level's folder, each with the name of
    // the member last written to it.
    std::map<std::string, std::string> Text;
    // For the text of a document (named "" in Text: the level is the document): the hidden file
    // that tells where its lines stand (DocumentPlaces), by the text's path; both below the folder.
    std::map<std::string, std::string> Places;
    // The archives inside to look into next, in the order of their paths.
    std::vector<TInnerArchive> Inner;
    // The members found in memory to hold the text, by the paths their files would have had below
    // the level's folder, which no file of Text has (HitsInMemory).
    std::map<std::string, TMemoryHit> MemoryHits;
    // Every file left in the folder, hidden ones too, for the clean-up.
    std::vector<std::string> All;
    // These are all the files the extraction left: the folder need not be listed to find them.
    bool Complete = false;
};

// The consumer of one level's extraction, which gathers what was written for the level's test.
class TLevelConsumer : public TMemberConsumer {
public:
    // What the level wrote, once its extraction is over; `complete` is what the extraction said of
    // itself (TZipMaster::Complete).
    virtual TLevelFiles Files(bool complete) const = 0;
};

// The search's rules for the members of one level of an archive (the archive in the list, or one
// inside it), handed to its extraction: which members are read as text (those that fit the
// member filters), which are opened as archives inside (those that fit the archive mask, above the
// deepest level), and which need no file: a folder entry, a member that states it is empty when
// the text is not, a member whose bytes the sieve turns down, and, when FirstFileOnly, every
// member that fits the filters but the one whose file the finder would find first. A member that
// needs no file is still checked, giving the notices that writing it would. With ReadsDocuments,
// a member read as text whose bytes are a document (an office file, an EPUB, a PDF) is opened as
// an archive instead, whose one member, the document's text, is read as text. What was written
// is gathered for the level's test.
class TMemberPolicy final : public TLevelConsumer {
public:
    struct TOptions {
        bool OpensInner = false;
        bool FirstFileOnly = false;
        // Turns down the members whose bytes cannot hold the text; must outlive the policy.
        const TTextSieve* Sieve = nullptr;
        bool ReadsDocuments = false;
        // A member whose bytes, held whole, the sieve finds a matching line in gets no file: it is
        // told among the level's MemoryHits. For a test that needs only a level's first hit.
        bool HitsInMemory = false;
    };
    // `settings` must outlive this; `base` is the level's folder.
    TMemberPolicy(const TSearchSettings& settings, TOptions options, std::string base);

    TMemberDecision Consider(const TMemberInfo& member) override;
    TMemberAction Look(const TMemberInfo& member, std::string_view bytes) const override;
    std::unique_ptr<TMemberLookAlong> LookAlong(const TMemberInfo& member) const override;
    void Done(const TMemberInfo& member, const TMemberOutcome& outcome) override;

    TLevelFiles Files(bool complete) const override;

private:
    struct TWritten {
        std::string Name;
        bool Text = false;     // read as text
        bool Inner = false;    // opened as an archive
        bool Document = false; // opened as a document
        std::string Places;    // for a document's text, its places file
    };
    bool OpensInner(std::string_view name) const;
    TMemberDecision TextDecision(const TMemberInfo& member) const;
    TMemberDecision FirstFileRule(const TMemberInfo& member) const;
    void Wrote(const TMemberInfo& member, const TMemberOutcome& outcome);

    const TSearchSettings& FSettings;
    TOptions FOptions;
    std::string FBase;
    TFirstFile FFirst;
    std::map<std::string, TWritten> FWritten; // by path below the level's folder, as written
    bool FRemovedAll = true;                  // every file that made way for another is gone
    // The lines Look found, by the member's Index, until its Done; Look runs on any thread.
    mutable std::mutex FLookedLock;
    mutable std::map<std::uint64_t, TLineExcerpt> FLooked;
    std::map<std::string, TMemoryHit> FMemoryHits;
};
