#pragma once

#include "outputstyle.h"
#include "searchevents.h"

#include <cstddef>
#include <memory>
#include <string>

// What became of an archive, once it is done with.
struct TArchiveEnd {
    bool Hit = false;
    bool Dropped = false;     // a stop came in the middle of it
    std::size_t Problems = 0; // notices told while it was searched
    // Searched to its end with nothing that went unread: it does not hold the text.
    bool SearchedWithoutHit() const { return !Hit && !Dropped && Problems == 0; }
};

// How a form of output writes an archive: the text that each step adds to standard output, empty
// when it adds none. `archive` is the archive's full path, as the bytes of its name.
class TResultForm {
public:
    virtual ~TResultForm() = default;
    virtual std::string Begun(const std::string& /*archive*/) { return {}; }
    virtual std::string Hit(const std::string& archive, const TSearchHit& hit) = 0;
    virtual std::string Done(const std::string& /*archive*/, const TArchiveEnd& /*end*/) { return {}; }
    // Whether the archive counts as found, for the exit status and --quiet.
    virtual bool Found(const TArchiveEnd& end) const { return end.Hit; }
};

std::unique_ptr<TResultForm> MakeResultForm(const TOutputStyle& style);

// Whether the form writes matching lines, of which those beyond the listing's limits are told.
bool WritesLines(const TOutputStyle& style);

// What tells that lines of the hit in `archive` were left out by the listing's limits, for the
// error output; empty when none were.
std::string LinesLeftOutNotice(const std::string& archive, const TSearchHit& hit);
