#pragma once

#include "archiveresult.h"

class TDocumentTextWriter;
class TPackageParts;

// The text of an EPUB: its chapters in the order of the package's spine, each block of a chapter
// (paragraph, heading, list item, table cell, ...) a line ("chapter 3, paragraph 5").
TArchiveStatus ReadEpub(TPackageParts& parts, TDocumentTextWriter& writer);
