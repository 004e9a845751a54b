#pragma once

#include "searchsettings.h"

#include <memory>
#include <string>

class TLevelConsumer;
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
    // The consumer of one level's extraction into `base`, which chooses what is written there for
    // Test: the search's rules (TMemberPolicy), unless the test needs less. `level` as for Test;
    // `opensInner`: archives inside are opened from this level. Valid until the next Begin.
    virtual std::unique_ptr<TLevelConsumer> LevelConsumer(const TSearchSettings& settings, const std::string& level,
                                                          bool opensInner, const std::string& base) const;
};
