#pragma once

#include "archiveresult.h"

class TDocumentTextWriter;
class TPackageParts;

// The text of OOXML documents, part by part as their relationships name them.

// A word-processing document: the body's paragraphs ("paragraph 12"), then its footnotes,
// endnotes, headers, footers and comments, each with a place of its own ("footnote, paragraph 2").
TArchiveStatus ReadWordProcessing(TPackageParts& parts, TDocumentTextWriter& writer);
// A presentation: the text frames (and table cells) of each slide in the presentation's order,
// each a line ("slide 3").
TArchiveStatus ReadPresentation(TPackageParts& parts, TDocumentTextWriter& writer);
// A workbook: each cell that holds anything a line, sheet by sheet in the workbook's order, shared
// strings resolved ("sheet Invoices, cell B7"). A sheet streams: only the shared strings are held.
TArchiveStatus ReadSpreadsheet(TPackageParts& parts, TDocumentTextWriter& writer);
