// The window's part in encrypted archives: after a run that met some that no password opened, the
// problems window offers to search them again with a password; their hits take their places among
// the rows in the walk's order, and the offer comes again while some stay closed.
#include "mainform.h"

#include "folderlistbox.h"
#include "inouterror.h"
#include "resultlistbox.h"
#include "userinteraction.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <sys/prctl.h>

void TForm1::ShowRunProblems() {
    while (!FSearch.Notices().Empty()) {
        const std::vector<TArchivePlace> closed = FSearch.LockedArchives();
        if (closed.empty()) {
            UserInteraction().ShowProblems(FSearch.Notices());
            return;
        }
        if (!UserInteraction().ShowProblemsOfferingPassword(FSearch.Notices(), closed.size()))
            return;
        const std::string prompt = closed.size() == 1
                                       ? "Password for the encrypted archive:"
                                       : "Password for the " + std::to_string(closed.size()) + " encrypted archives:";
        std::optional<TSecretBytes> password = UserInteraction().AskPassword(prompt);
        if (!password)
            return;
        AddPassword(std::move(*password));
        if (!SearchClosedArchives(closed))
            return;
    }
}

// The new password goes first, before those given earlier in the window's life, which every
// later run tries too.
void TForm1::AddPassword(TSecretBytes password) {
    auto passwords = std::make_shared<TPasswordList>();
    passwords->push_back(std::move(password));
    if (FPasswords)
        for (const TSecretBytes& earlier : *FPasswords)
            passwords->emplace_back(earlier.View());
    FPasswords = std::move(passwords);
    FSearch.SetPasswords(FPasswords);
    // No core dump, and no other process of the user's, reads them out of this one's memory.
    prctl(PR_SET_DUMPABLE, 0);
}

// A run of its own over the closed archives, stopped by Abort like any other; the rows found
// before stay, and the caption counts the new hits. False when the window is to close.
bool TForm1::SearchClosedArchives(const std::vector<TArchivePlace>& closed) {
    const TRunCounts before = FRunCounts;
    const std::string home = DirectoryBox->Directory();
    FSearchingClosed = true;
    AbortSearch = false;
    FRunning = true;
    GoBtn->setText(QStringLiteral("Abort"));
    SetRunControlsEnabled(false);
    QCoreApplication::processEvents();
    FLastEvents = std::chrono::steady_clock::now();
    try {
        if (CreateTempDir())
            FSearch.SearchArchives(closed);
    } catch (const EScratchFolderMoved& error) {
        UserInteraction().ShowError(error.what());
        FCloseAfterRun = true;
    } catch (...) {
        FSearchingClosed = false;
        EndRun();
        throw;
    }
    FWalkFolder.clear();
    if (DirectoryBox->Directory() != home) {
        try {
            DirectoryBox->SetDirectory(home);
        } catch (const EInOutError&) {
            // Gone meanwhile; the list stays where the search left it.
        }
    }
    // The archives searched again were counted by the first run; only the rows are new.
    const int listed = FRunCounts.Listed;
    FRunCounts = before;
    FRunCounts.Listed = listed;
    ShowHowTheRunEnded();
    const bool closing = FCloseAfterRun;
    EndRun();
    FSearchingClosed = false;
    return !closing;
}

// Its folder's rows are one run in the list, in the walk's order, and so are the folders.
int TForm1::RowForHit(const TSearchHit& hit, bool& withFolderRow) const {
    const auto orderAt = [this](int row) { return FHitOrders.at(ResultsBox->FullPath(row)); };
    const int count = ResultsBox->count();
    for (int row = 0; row < count; ++row) {
        if (ResultsBox->Kind(row) != TResultKind::Folder || ResultsBox->Bytes(row) != hit.Folder)
            continue;
        int at = row + 1;
        while (at < count && ResultsBox->Kind(at) == TResultKind::Archive && orderAt(at) < hit.Order)
            ++at;
        withFolderRow = false;
        return at;
    }
    withFolderRow = true;
    for (int row = 0; row + 1 < count; ++row)
        if (ResultsBox->Kind(row) == TResultKind::Folder && orderAt(row + 1) > hit.Order)
            return row;
    return count;
}

void TForm1::PlaceHit(const TSearchHit& hit) {
    bool withFolderRow = false;
    int row = RowForHit(hit, withFolderRow);
    if (withFolderRow)
        ResultsBox->InsertFolderRow(row++, hit.Folder);
    ResultsBox->InsertArchiveRow(row, hit.Archive, TArchiveHit{hit.Member, hit.Line, hit.CutBefore, hit.CutAfter});
    FHitSettings[hit.Folder + hit.Archive] = hit.Settings;
    FHitOrders[hit.Folder + hit.Archive] = hit.Order;
    ++FRunCounts.Listed;
}
