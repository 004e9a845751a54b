#pragma once

#include "documentkind.h"
#include "extractsettings.h"
#include "membersource.h"

#include <memory>
#include <string>

class TExtractProgress;
class TZipArchive;

// A document read as an archive whose one member is its text (TMemberInfo::DocumentText): the
// member loop gives it to the consumer like any member, and writing it writes the text and its
// places. The document's own problems end its reading: they are the archive's notices.
class TDocumentMembers final : public TMemberSource {
public:
    // An office file or EPUB, its parts read from `archive`, what it holds in memory taken from
    // `admission` (may be null); all must outlive this.
    TDocumentMembers(TDocumentKind kind, TZipArchive& archive, TExtractProgress& progress,
                     TArchiveAdmission* admission);
    // A PDF, open at `fd`, its text read by `helper`; all three must outlive this.
    TDocumentMembers(int fd, const TPdfHelper& helper, TExtractProgress& progress);

    TArchiveResult<const TMemberInfo*> Next() override;
    TArchiveStatus CanUnpack() override { return {}; }
    void Unpack(std::optional<TMemberTarget> target, bool here, TUnpackSlot& slot) override;

    // The hidden file beside the text that tells where its lines stand, for a text named `leaf`.
    static std::string PlacesLeaf(const std::string& leaf) { return "." + leaf + ".places"; }

private:
    TArchiveStatus ReadText(std::optional<TMemberTarget>& target);

    TDocumentKind FKind;
    TZipArchive* FArchive = nullptr;
    int FFd = -1;
    const TPdfHelper* FHelper = nullptr;
    TExtractProgress& FProgress;
    TArchiveAdmission* FAdmission = nullptr;
    TMemberInfo FInfo;
    bool FGiven = false;
};
