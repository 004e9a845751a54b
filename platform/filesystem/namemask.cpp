/*
 * Matches names bytewise or, when both sides are UTF-8 and either goes beyond ASCII, in comparable
 * form. Both ways run the same template, which differs only in the step it is given.
 */
#include "namemask.h"

#include "comparableform.h"
#include "utf8scan.h"
#include "wildcard.h"

#include <algorithm>

namespace {

template <class TStep> bool Fits(std::string_view name, std::string_view pattern, TStep step) noexcept {
    if (WildcardMatchBy(name, pattern, step))
        return true;
    // For "*.*" this second try matches against "*", so "README" fits although it has no dot.
    return pattern.size() >= 2 && pattern.ends_with(".*") &&
           WildcardMatchBy(name, pattern.substr(0, pattern.size() - 2), step);
}

bool FitsInComparableForm(std::string_view name, std::string_view pattern) {
    // A pair per thread, since the walk and the lanes fit names at once; each keeps its storage
    // from one name to the next.
    thread_local TComparableForm nameForm(false), patternForm(false);
    return Fits(nameForm.Of(name), patternForm.Of(pattern), TUtf8Step{false});
}

} // namespace

bool NameFitsMask(std::string_view name, std::string_view pattern) {
    if ((IsAscii(name) && IsAscii(pattern)) || !IsUtf8(name) || !IsUtf8(pattern))
        return Fits(name, pattern, TByteStep{false});
    return FitsInComparableForm(name, pattern);
}

// The pieces are views into the mask's text, which must outlive them.
std::vector<std::string_view> MaskPieces(std::string_view mask) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0; start <= mask.size();) {
        // With no ';' left, find gives npos and the clamp ends the piece at the mask's end; "a;;b"
        // gives "a" and "b".
        const std::size_t end = std::min(mask.find(';', start), mask.size());
        if (end > start)
            pieces.push_back(mask.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}
