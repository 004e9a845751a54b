/*
 * Picks the object that turns search results into output text, and words the notice for matching
 * lines that the listing limits kept back. Quiet is tested before the form, so it overrides
 * whichever form was chosen, and WritesLines agrees with that choice.
 */
#include "resultform.h"

#include "jsonresults.h"
#include "matchlisting.h"
#include "textresults.h"

#include <cstdint>

namespace {

// --quiet: nothing at all.
class TQuietResults : public TResultForm {
public:
    std::string Hit(const std::string&, const TSearchHit&) override { return {}; }
};

} // namespace

std::unique_ptr<TResultForm> MakeResultForm(const TOutputStyle& style) {
    if (style.Quiet)
        return std::make_unique<TQuietResults>();
    if (style.Form == TOutputForm::Json)
        return std::make_unique<TJsonResults>(style);
    return std::make_unique<TTextResults>(style);
}

bool WritesLines(const TOutputStyle& style) {
    return !style.Quiet && (style.Form == TOutputForm::Lines || style.Form == TOutputForm::Json);
}

std::string LinesLeftOutNotice(const std::string& archive, const TSearchHit& hit) {
    std::uint64_t leftOut = 0;
    // Summed over the members so that one notice covers the archive: 2 and 3 left out give 5, and
    // a total of 1 takes the singular.
    for (const TMemberMatches& member : hit.Matches)
        leftOut += member.LinesLeftOut;
    if (leftOut == 0)
        return {};
    return archive + ": " + std::to_string(leftOut) + (leftOut == 1 ? " matching line" : " matching lines") +
           " not listed, beyond " + std::to_string(MaxListedLinesPerMember) + " a member or " +
           std::to_string(MaxListedLines) + " an archive";
}
