#pragma once

#include "memberplan.h"
#include "stringlist.h"
#include "zipextract.h"

class TExtractProgress;
class TLibarchiveReader;
class TNoticeBook;

// Writes the members of an archive read through libarchive that fit `filters` as `settings` say,
// with the planner's checks as for a ZIP member (filters and nested archive masks, unsafe names,
// encryption, the write budget), one member after the other as the archive streams them. Only
// plain files are written: links, devices and FIFOs are passed by. A member's bytes are drawn from
// the budget as they are written, beyond what it declared too. Returns once the archive is read,
// or once `progress` says stop (the file being written is removed); every member not written
// (unless stopped), and a problem that ended the reading, go to `notices`.
TExtractResult ExtractOtherMembers(TLibarchiveReader& archive, const TStringList& filters,
                                   const TExtractSettings& settings, TExtractProgress& progress, TNoticeBook& notices);
