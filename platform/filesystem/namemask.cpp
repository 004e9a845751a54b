#include "namemask.h"

#include "comparableform.h"
#include "utf8scan.h"
#include "wildcard.h"

namespace {

template <class TStep> bool Fits(std::string_view name, std::string_view pattern, TStep step) noexcept {
    if (WildcardMatchBy(name, pattern, step))
        return true;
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
