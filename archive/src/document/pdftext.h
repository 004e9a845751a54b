#pragma once

#include "archiveresult.h"
#include "extractsettings.h"

class TDocumentTextWriter;
class TExtractProgress;

// Reads the text layer of the PDF open at `fd` through `helper`, page by page: each line it gives
// a line, placed on its page ("page 2"). The helper reads the file through a descriptor of its
// own, gets no shell, no other descriptor and no files to write, and is ended (SIGKILL) when a
// stop is asked of `progress`, when it passes its limits or when the writer refuses more text.
// Problems: NcPdfHelperMissing, NcEncrypted (it asks for a password), NcNoTextLayer (nothing but
// blanks: a scan), NcDocumentUnreadable (the helper failed, died or passed a limit).
TArchiveStatus ReadPdf(int fd, const TPdfHelper& helper, TDocumentTextWriter& writer, TExtractProgress& progress);
