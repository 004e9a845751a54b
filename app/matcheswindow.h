#pragma once

#include "searchsettings.h"

#include <QWidget>

#include <atomic>
#include <string>
#include <thread>

class QLabel;
class QTableView;
class TMatchesModel;
class TOpenedMembers;
struct TMatchListSummary;

// Every matching line of one archive, in a window of its own: member, line number and line with
// the match marked. The lines are found by an extraction of that archive alone, on a thread of
// its own and in a scratch folder of its own; closing the window stops it and removes the folder.
// Ctrl+C copies the selected lines (all when none is selected); a double-click or Enter opens a
// line's member with the desktop's program for its type.
class TMatchesWindow : public QWidget {
    Q_OBJECT
public:
    // `archive` is the archive's full path as bytes, `settings` what it was searched with; the
    // members opened go through `opened`, which must outlive this.
    TMatchesWindow(const std::string& archive, const TSearchSettings& settings, TOpenedMembers& opened,
                   QWidget* parent = nullptr);
    ~TMatchesWindow() override;

    // Whether the lines are still being looked for.
    bool Listing() const { return FListing; }
    // What Ctrl+C puts on the clipboard now.
    QString CopyText() const;
    // Opens the member of the current row.
    void OpenCurrentMember();

    QTableView* MatchesView = nullptr;
    QLabel* StatusLabel = nullptr;

signals:
    // The listing has ended (for tests and the benchmark).
    void ListingEnded();

private:
    void Ended(const TMatchListSummary& summary, const QString& error);

    std::string FArchive;
    TSearchSettings FSettings;
    TOpenedMembers& FOpened;
    TMatchesModel* FModel = nullptr;
    std::atomic<bool> FStop{false};
    bool FListing = true;
    std::thread FLister;
};
