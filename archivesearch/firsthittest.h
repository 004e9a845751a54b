#pragma once

#include "extractiontest.h"
#include "filefind.h"
#include "match.h"
#include "searchevents.h"
#include "textsieve.h"

#include <functional>
#include <optional>

// The test of a search run: does the archive hold the text, and where first? A level with a file
// that holds it ends the archive's search as a hit.
class TFirstHitTest : public TExtractionTest {
public:
    // `stopAsked` is asked often while files are read; true drops the archive.
    explicit TFirstHitTest(std::function<bool()> stopAsked);

    void Begin(const TSearchSettings& settings) override;
    TLevelOutcome Test(const TLevelFiles& files, const std::string& base, const std::string& level) override;
    // Without a text, the first file found is the hit; a member whose bytes cannot hold the text
    // needs no file.
    std::unique_ptr<TLevelConsumer> LevelConsumer(const TSearchSettings& settings, const std::string& level,
                                                  bool opensInner, const std::string& base) const override;

    // Where the text was found in the archive last tested, after a hit: the member by its stored
    // name through the levels it lies in, the line, and in a document the line's place. Folder and
    // Archive are left empty.
    const TSearchHit& LastHit() const { return FLastHit; }

private:
    std::string PlaceOfHit(const TLevelFiles& files, const std::string& base, const std::string& file);

    TFileFind FFileFind;
    TMatch FPlaceMatch; // finds the hit's line again in a document's text, for its place
    bool FHasText = false;
    std::optional<TTextSieve> FSieve;
    TSearchHit FLastHit;
};
