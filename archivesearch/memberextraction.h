#pragma once

#include "innerarchives.h"
#include "searchsettings.h"

#include <functional>
#include <string>

// Writes one member of the archive at `archive` to `target`, read-only: the member named `member`
// as a list of matches names it (its stored name through the levels it lies in), found by the
// same extraction as a search with `settings` makes, in a scratch folder of its own that is gone
// when this returns. `target` must not exist yet. False when the archive no longer holds that
// member or the copy could not be written (stopped, too). Throws EScratchFolder when no scratch
// folder can be made.
bool ExtractMember(const std::string& archive, const TSearchSettings& settings, const std::string& member,
                   const std::string& target, const std::function<bool()>& stopAsked,
                   const TInnerArchiveSearch::TNoticeEvent& onNotice);
