/*
 * Shows one archive's matching lines while a thread looks for them. The constructor builds the
 * table and its actions, then starts FLister, which runs ListArchiveMatches and touches no widget:
 * each member, each problem and the final summary are posted to the window's thread as queued
 * calls. These run in the order posted, so Ended comes after the rows. The destructor stops and
 * joins the thread before the members it reads are destroyed.
 */
#include "matcheswindow.h"

#include "archivehit.h"
#include "bytetext.h"
#include "matchdelegate.h"
#include "matchesmodel.h"
#include "matchlisting.h"
#include "openedmembers.h"
#include "scratchfolder.h"
#include "userinteraction.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

namespace {

// "/a/b.zip" gives "b.zip"; a path without a slash is returned whole.
QString FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return ToQString(slash == std::string::npos ? path : path.substr(slash + 1));
}

// "1 member", "2 members".
QString Count(std::uint64_t n, const char* one, const char* many) {
    return QLocale().toString(static_cast<qulonglong>(n)) + u' ' + QLatin1String(n == 1 ? one : many);
}

} // namespace

TMatchesWindow::TMatchesWindow(const std::string& archive, const TSearchSettings& settings, TOpenedMembers& opened,
                               QWidget* parent)
    : QWidget(parent, Qt::Window), FArchive(archive), FSettings(settings), FOpened(opened) {
    setObjectName(QStringLiteral("MatchesWindow"));
    // Closing must destroy the window, not just hide it, because the destructor is what stops the
    // listing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Matches: ") + FileNameOf(archive));
    resize(760, 420);

    FModel = new TMatchesModel(this);
    MatchesView = new QTableView(this);
    MatchesView->setObjectName(QStringLiteral("MatchesView"));
    MatchesView->setAccessibleName(QStringLiteral("Matches"));
    MatchesView->setAccessibleDescription(QStringLiteral(
        "Every matching line of the archive: its member, its line number and the line; Enter opens the member"));
    MatchesView->setModel(FModel);
    MatchesView->setItemDelegateForColumn(TMatchesModel::TextColumn, new TMatchDelegate(MatchesView));
    MatchesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    MatchesView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    MatchesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MatchesView->setWordWrap(false);
    MatchesView->setShowGrid(false);
    MatchesView->verticalHeader()->hide();
    // One fixed height, taken from the font, spares the view from measuring rows as they arrive.
    MatchesView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    MatchesView->verticalHeader()->setDefaultSectionSize(MatchesView->fontMetrics().height() + 4);
    MatchesView->horizontalHeader()->resizeSection(TMatchesModel::MemberColumn, 200);
    MatchesView->horizontalHeader()->resizeSection(TMatchesModel::LineColumn, 60);
    MatchesView->horizontalHeader()->setStretchLastSection(true);
    StatusLabel = new QLabel(QStringLiteral("Searching\u2026"), this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MatchesView);
    layout->addWidget(StatusLabel);
    MatchesView->setFocus();

    auto* copy = new QAction(QStringLiteral("&Copy"), this);
    copy->setShortcut(QKeySequence::Copy);
    // Copy works wherever the focus is in the window, which is why the action is added to the
    // window as well as to the table, whose menu shows it. Open answers its keys only while the
    // table has the focus.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(CopyText()); });
    auto* open = new QAction(QStringLiteral("&Open Member"), MatchesView);
    // Qt tells the main Return key from the keypad's Enter, so both are named.
    open->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    open->setShortcutContext(Qt::WidgetShortcut);
    connect(open, &QAction::triggered, this, &TMatchesWindow::OpenCurrentMember);
    addAction(copy);
    MatchesView->addActions({open, copy});
    MatchesView->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(MatchesView, &QAbstractItemView::doubleClicked, this, [this] { OpenCurrentMember(); });

    // Started last, when FModel and StatusLabel exist. The thread reads FArchive and FSettings
    // without a lock: they are the window's own copies and do not change after construction. FStop
    // is atomic because the two threads share it.
    FLister = std::thread([this] {
        TMatchListSummary summary;
        QString error;
        try {
            summary = ListArchiveMatches(
                FArchive, FSettings, [this] { return FStop.load(); },
                [this](TMemberMatches&& member) {
                    // The shared pointer lets the queued closure be copied without copying the
                    // member's lines, and frees them once the call has run or been dropped.
                    auto shared = std::make_shared<TMemberMatches>(std::move(member));
                    QMetaObject::invokeMethod(
                        this, [this, shared] { FModel->AddMember(*shared); }, Qt::QueuedConnection);
                },
                [this](int code, const std::string& message, const std::string& inside) {
                    const QString text =
                        QStringLiteral("Error %1 %2").arg(code).arg(ToQString(message)) +
                        (inside.empty() ? QString()
                                        : QStringLiteral(" in ") + FileNameOf(FArchive) + VisibleText(inside));
                    QMetaObject::invokeMethod(
                        this, [this, text] { FModel->AddProblem(text); }, Qt::QueuedConnection);
                });
        } catch (const std::exception& failure) {
            // A std::exception leaving the thread function would end the program, so its text
            // travels to Ended, beside a summary that was never filled in.
            error = ToQString(failure.what());
        }
        QMetaObject::invokeMethod(
            this, [this, summary, error] { Ended(summary, error); }, Qt::QueuedConnection);
    });
}

TMatchesWindow::~TMatchesWindow() {
    // The flag goes first, so that the join waits only until the listing notices it. Destroying a
    // thread that is still joinable would end the program. Calls already queued for this window
    // are dropped with it.
    FStop = true;
    FLister.join();
}

// An error is tested first, since the summary then holds no counts. Otherwise 1,000 lines listed
// and 234 left out in 3 members read "1,234 matching lines in 3 members; the first 1,000 are
// listed" in an English locale.
void TMatchesWindow::Ended(const TMatchListSummary& summary, const QString& error) {
    FListing = false;
    if (!error.isEmpty())
        StatusLabel->setText(QStringLiteral("Stopped: ") + error);
    else if (FSettings.Text.empty())
        StatusLabel->setText(Count(summary.Members, "member", "members"));
    else
        StatusLabel->setText(Count(summary.LinesListed + summary.LinesLeftOut, "matching line", "matching lines") +
                             QStringLiteral(" in ") + Count(summary.Members, "member", "members") +
                             (summary.LinesLeftOut > 0
                                  ? QStringLiteral("; the first %1 are listed")
                                        .arg(QLocale().toString(static_cast<qulonglong>(summary.LinesListed)))
                                  : QString()));
    // Sent after FListing is cleared and the label set, so a slot sees the final state.
    emit ListingEnded();
}

QString TMatchesWindow::CopyText() const {
    // With nothing selected the list stays empty, which the model takes as every matching line.
    std::vector<int> rows;
    for (const QModelIndex& index : MatchesView->selectionModel()->selectedRows())
        rows.push_back(index.row());
    return FModel->CopyText(std::move(rows));
}

void TMatchesWindow::OpenCurrentMember() {
    // Goes by the current row, not the selection. Without one the row is -1, for which the model
    // gives an empty name and no match, so nothing opens; a problem's row ends the same way.
    const int row = MatchesView->currentIndex().row();
    const std::string& member = FModel->MemberAt(row);
    if (!member.empty())
        FOpened.Open(FArchive, FSettings, member);
    else if (FModel->HoldsMatch(row))
        UserInteraction().OpenFile(FArchive); // the archive is the document itself
}
