#pragma once

#include "archiveresult.h"
#include "documentkind.h"

class TDocumentTextWriter;
class TPackageParts;

// The text of an OpenDocument file from its content.xml: a text document's paragraphs and
// headings ("paragraph 12"), a spreadsheet's cells ("sheet Invoices, cell B7"), a presentation's
// text frames and table cells slide by slide ("slide 3"). `kind` is one of the Odf kinds.
TArchiveStatus ReadOpenDocument(TDocumentKind kind, TPackageParts& parts, TDocumentTextWriter& writer);
