/*
 * Presents a document as an archive with a single member, its text. Next hands that member out
 * once, and Unpack has ReadText write it if there is a target. ReadText creates the writer, runs
 * the reader for the kind set at construction, and commits. A PDF is read through its descriptor
 * and helper, other kinds through the opened ZIP, so each constructor fills only the pointers its
 * kind uses.
 */
#include "documentmembers.h"

#include "documentmemory.h"
#include "documentplaces.h"
#include "documenttext.h"
#include "epubtext.h"
#include "odftext.h"
#include "ooxmltext.h"
#include "packageparts.h"
#include "pdftext.h"

#include <utility>

TDocumentMembers::TDocumentMembers(TDocumentKind kind, TZipArchive& archive, TExtractProgress& progress,
                                   TArchiveAdmission* admission)
    : FKind(kind), FArchive(&archive), FProgress(progress), FAdmission(admission) {}

TDocumentMembers::TDocumentMembers(int fd, const TPdfHelper& helper, TExtractProgress& progress)
    : FKind(TDocumentKind::Pdf), FFd(fd), FHelper(&helper), FProgress(progress) {}

TArchiveResult<const TMemberInfo*> TDocumentMembers::Next() {
    // A null member given as a success marks the end, as distinct from a problem.
    if (FGiven)
        return static_cast<const TMemberInfo*>(nullptr);
    FGiven = true;
    FInfo = {.Index = 0,
             .StoredName = DocumentTextName,
             .Name = DocumentTextName,
             .Path = {},
             .Size = 0,
             .SizeKnown = false,
             .Method = 0,
             .Encrypted = false,
             .Folder = false,
             .Replaces = false,
             .Whole = false,
             .DocumentText = true};
    // Points into this object, so it holds only as long as the object does.
    return &FInfo;
}

// Reading the text is the document's unpacking: a member only checked is not read, as reading it
// would take the room that writing it does.
void TDocumentMembers::Unpack(std::optional<TMemberTarget> target, bool, TUnpackSlot& slot) {
    TArchiveStatus result = target ? ReadText(target) : TArchiveStatus();
    // Has to be read before the next line moves the result away.
    slot.EndsReading = !result.Ok();
    slot.Result = std::move(result);
    slot.Ready = true;
}

TArchiveStatus TDocumentMembers::ReadText(std::optional<TMemberTarget>& target) {
    TArchiveResult<TFolderHandle> folder = target->Folder();
    if (!folder.Ok())
        return std::move(folder).Problem();
    // The writer gets a pointer to the folder, which is declared earlier and so outlives it.
    TArchiveResult<TDocumentTextWriter> created =
        TDocumentTextWriter::Create(&folder.Value(), target->Leaf, PlacesLeaf(target->Leaf), target->Budget);
    if (!created.Ok())
        return std::move(created).Problem();
    TDocumentTextWriter& writer = created.Value();
    TArchiveStatus read;
    if (FKind == TDocumentKind::Pdf) {
        read = ReadPdf(FFd, *FHelper, writer, FProgress);
    } else {
        // Declared before the parts that refer to it, so it is destroyed after them; both are gone
        // before the commit.
        TDocumentMemory memory(FAdmission);
        TPackageParts parts(*FArchive, *target->Budget, FProgress, memory);
        switch (FKind) {
        case TDocumentKind::WordProcessing:
            read = ReadWordProcessing(parts, writer);
            break;
        case TDocumentKind::Spreadsheet:
            read = ReadSpreadsheet(parts, writer);
            break;
        case TDocumentKind::Presentation:
            read = ReadPresentation(parts, writer);
            break;
        case TDocumentKind::Epub:
            read = ReadEpub(parts, writer);
            break;
        default:
            // The ODF kinds share one reader, which is told the kind.
            read = ReadOpenDocument(FKind, parts, writer);
            break;
        }
    }
    // Leaving here skips the commit, so text read only in part is not committed.
    if (!read.Ok())
        return read;
    if (TArchiveStatus committed = writer.Commit(); !committed.Ok())
        return committed;
    // Kept only after the commit; every earlier return leaves the reservation without Keep.
    target->Reservation.Keep();
    return {};
}
