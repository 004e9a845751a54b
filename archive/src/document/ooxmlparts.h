#pragma once

#include "archiveresult.h"

#include <string>
#include <string_view>
#include <vector>

class TPackageParts;

// The part that the package's own relationship of `type` leads to ("officeDocument"), or
// `fallback` when it names none that is there.
TArchiveResult<std::string> MainPart(TPackageParts& parts, std::string_view type, std::string_view fallback);

// A part that a list in another part names by its relationship's id.
struct TListedPart {
    std::string Part;
    std::string Name; // the list's name for it ("Invoices" for a sheet), may be empty
};
// The parts that the elements `element` of `part` name, in their order: a presentation's slides
// (<p:sldId r:id="...">), a workbook's sheets (<sheet name="..." r:id="...">). Those whose
// relationship leads to no part are left out.
TArchiveResult<std::vector<TListedPart>> ListedParts(TPackageParts& parts, const std::string& part,
                                                     std::string_view element);
