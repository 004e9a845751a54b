#pragma once

#include "firstfile.h"
#include "memberconsumer.h"
#include "searchsettings.h"
#include "textsieve.h"

#include <functional>
#include <map>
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
// the text is not, a member whose bytes `sieve` turns down, and, when `firstFileOnly`, every
// member that fits the filters but the one whose file the finder would find first. A member that
// needs no file is still checked, giving the notices that writing it would. With `readsDocuments`,
// a member read as text whose bytes are a document (an office file, an EPUB, a PDF) is opened as
// an archive instead, whose one member, the document's text, is read as text. What was written
// is gathered for the level's test.
class TMemberPolicy final : public TLevelConsumer {
public:
    // Whether a member's unpacked bytes may hold the text; empty when every member is read. Called
    // on any thread.
    using TSieve = std::function<bool(std::string_view bytes)>;
    // The sieve's test, when it turns any bytes down; `sieve` must outlive it.
    static TSieve SieveOf(const std::optional<TTextSieve>& sieve);

    // `settings` must outlive this; `base` is the level's folder.
    TMemberPolicy(const TSearchSettings& settings, bool opensInner, bool firstFileOnly, TSieve sieve, std::string base,
                  bool readsDocuments = false);

    TMemberDecision Consider(const TMemberInfo& member) override;
    TMemberAction Look(std::string_view name, std::string_view bytes) const override;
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

    const TSearchSettings& FSettings;
    bool FOpensInner;
    bool FFirstFileOnly;
    TSieve FSieve;
    bool FReadsDocuments;
    std::string FBase;
    TFirstFile FFirst;
    std::map<std::string, TWritten> FWritten; // by path below the level's folder, as written
    bool FRemovedAll = true;                  // every file that made way for another is gone
};
