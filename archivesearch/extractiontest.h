#pragma once

#include "searchsettings.h"

#include <functional>
#include <string>
#include <string_view>

struct TLevelFiles;

// How the files of one level of an archive came out of a test.
enum class TLevelOutcome {
    NoHit,  // go on: the archives among the files are looked into next
    Hit,    // the archive is a hit; nothing more of it is looked at
    Dropped // the run was stopped
};

// What is done with the files that each level of an archive wrote: the archive in the list first,
// then the archives inside it, depth first.
class TExtractionTest {
public:
    virtual ~TExtractionTest() = default;
    // An archive in the list is taken, searched with `settings` at every level.
    virtual void Begin(const TSearchSettings& settings) = 0;
    // Tests the files that one level's extraction left below `base`. `level` names the archive they
    // came from through the levels below the archive in the list ("mid.zip › inner.zip"), empty
    // for that archive itself. Archives that were extracted only to be opened are hidden.
    virtual TLevelOutcome Test(const TLevelFiles& files, const std::string& base, const std::string& level) = 0;
    // True when Test, for a search with `settings`, needs no more than the file of each level that a
    // search of the folder finds first among those that fit the filters: the other members are then
    // only checked, not written (TMemberPolicy).
    virtual bool FirstFileOnly(const TSearchSettings& /*settings*/) const { return false; }
    // What tells from a member's unpacked bytes that Test would find nothing in its file, so that
    // the file need not be written; valid until the next Begin, and safe to call on any thread.
    // Empty: every file is tested.
    virtual std::function<bool(std::string_view bytes)> TextSieve() const { return {}; }
};
