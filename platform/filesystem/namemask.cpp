/*
 * Tries the whole pattern, then drops a final ".*": "a*.*" fits "abc" through "a*".
 */
#include "namemask.h"

#include "wildcard.h"

bool NameFitsMask(std::string_view name, std::string_view pattern) noexcept {
    if (WildcardMatch(name, pattern, false))
        return true;
    if (pattern.size() >= 2 && pattern.ends_with(".*"))
        return WildcardMatch(name, pattern.substr(0, pattern.size() - 2), false);
    return false;
}
