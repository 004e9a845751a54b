#include "problemswindow.h"

#include "bytetext.h"
#include "innerarchives.h"
#include "runreport.h"
#include "userinteraction.h"
#include "wholefile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// At most this share of the screen's free area, so that OK is always in reach.
constexpr double ScreenShare = 0.8;
constexpr QSize PreferredSize(720, 400);
// The archive's and the folder's columns are as wide as their names, up to these shares of the
// list; the problem takes the rest, and wraps there, so that no message is cut at the right edge.
constexpr double ArchiveShare = 0.3;
constexpr double FolderShare = 0.25;

enum TColumn { ArchiveColumn, ProblemColumn, FolderColumn };

// The archive or folder a problem is about, and the folder it lies in. A path through inner
// archives ("/data/outer.zip › sub/inner.zip") is split at the outer archive's folder.
struct TPlace {
    std::string Name;
    std::string Folder;
};

TPlace PlaceOf(const TSearchNotice& notice) {
    const std::string& path = notice.Path;
    const std::size_t nested = path.find(NestingSeparator);
    const std::size_t slash = path.rfind('/', nested == std::string::npos ? std::string::npos : nested);
    if (slash == std::string::npos)
        return {path, {}};
    TPlace place{path.substr(slash + 1), path.substr(0, slash + 1)};
    if (notice.PathIsFolder && !place.Name.empty())
        place.Name += '/';
    return place;
}

// Wraps the problem at its column's width and measures the row by it, so that a long message is
// read whole; the archive and the folder stay on one line, cut in the middle when they must be.
// The view itself would measure every cell as one line.
class TProblemDelegate : public QStyledItemDelegate {
public:
    explicit TProblemDelegate(QTreeView* view) : QStyledItemDelegate(view), FView(view) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The style wraps only in a valid rectangle, and the view measures with none.
        QStyleOptionViewItem sized(option);
        sized.rect = QRect(0, 0, FView->columnWidth(index.column()), option.fontMetrics.height());
        return QStyledItemDelegate::sizeHint(sized, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == ProblemColumn)
            option->features |= QStyleOptionViewItem::WrapText;
        else
            option->features &= ~QStyleOptionViewItem::WrapText;
    }

private:
    QTreeView* FView;
};

} // namespace

TProblemsWindow::TProblemsWindow(const TRunReport& problems, QWidget* parent)
    : QDialog(parent), FText(problems.Text()) {
    setObjectName(QStringLiteral("ProblemsWindow"));
    setWindowTitle(QStringLiteral("Problems"));

    const auto count = static_cast<qulonglong>(problems.Count());
    const auto kept = static_cast<qulonglong>(problems.Kept().size());
    SummaryLabel = new QLabel(this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    SummaryLabel->setText(
        count == 1      ? QStringLiteral("The search met 1 problem:")
        : count == kept ? QStringLiteral("The search met %1 problems:").arg(count)
                        : QStringLiteral("The search met %1 problems; the first %2 are listed:").arg(count).arg(kept));

    ProblemsList = new QTreeWidget(this);
    ProblemsList->setObjectName(QStringLiteral("ProblemsList"));
    ProblemsList->setAccessibleName(QStringLiteral("Problems"));
    ProblemsList->setAccessibleDescription(
        QStringLiteral("One row per problem: the archive or folder, the problem, and the folder it is in"));
    ProblemsList->setHeaderLabels({QStringLiteral("Archive"), QStringLiteral("Problem"), QStringLiteral("Folder")});
    ProblemsList->setRootIsDecorated(false);
    ProblemsList->setItemDelegate(new TProblemDelegate(ProblemsList));
    ProblemsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ProblemsList->setTextElideMode(Qt::ElideMiddle);
    SummaryLabel->setBuddy(ProblemsList);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(kept) + 1);
    for (const TSearchNotice& notice : problems.Kept()) {
        const TPlace place = PlaceOf(notice);
        auto* row = new QTreeWidgetItem({ToQString(place.Name),
                                         QStringLiteral("Error %1 ").arg(notice.Code) + ToQString(notice.Message),
                                         ToQString(place.Folder)});
        const QString line = ToQString(TRunReport::Line(notice));
        for (int column : {ArchiveColumn, ProblemColumn, FolderColumn})
            row->setToolTip(column, line);
        rows.push_back(row);
    }
    if (count > kept)
        rows.push_back(new QTreeWidgetItem({QStringLiteral("... and %1 more").arg(count - kept)}));
    ProblemsList->addTopLevelItems(rows);
    if (count > kept)
        rows.back()->setFirstColumnSpanned(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    FButtons = buttons;
    QPushButton* save = buttons->addButton(QStringLiteral("&Save…"), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("SaveButton"));
    save->setAutoDefault(false);
    save->setAccessibleDescription(QStringLiteral("Writes every problem's line to a text file"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(save, &QPushButton::clicked, this, &TProblemsWindow::SaveClicked);
    auto* copy = new QAction(QStringLiteral("&Copy"), ProblemsList);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(CopyText()); });
    ProblemsList->addAction(copy);
    ProblemsList->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SummaryLabel);
    layout->addWidget(ProblemsList);
    layout->addWidget(buttons);

    const QScreen* screen = parent != nullptr ? parent->screen() : QApplication::primaryScreen();
    QSize size = PreferredSize;
    if (screen != nullptr) {
        const QSize room = screen->availableGeometry().size() * ScreenShare;
        size = size.boundedTo(room);
        setMaximumSize(room);
    }
    resize(size);
    QHeaderView* header = ProblemsList->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(ProblemColumn, QHeaderView::Stretch);
    // The view keeps the row heights it measured; a column that changes width wraps its problems
    // anew, once the widths have settled.
    auto* relayout = new QTimer(this);
    relayout->setSingleShot(true);
    relayout->setInterval(0);
    connect(relayout, &QTimer::timeout, ProblemsList, &QTreeWidget::doItemsLayout);
    connect(header, &QHeaderView::sectionResized, relayout, qOverload<>(&QTimer::start));
    for (const auto& [column, share] : {std::pair{ArchiveColumn, ArchiveShare}, std::pair{FolderColumn, FolderShare}}) {
        ProblemsList->resizeColumnToContents(column);
        ProblemsList->setColumnWidth(
            column, std::min(ProblemsList->columnWidth(column), static_cast<int>(size.width() * share)));
    }
    ProblemsList->setFocus();
}

bool TProblemsWindow::SaveTo(const std::string& path) const {
    return ReplaceWholeFile(path, FText + "\n");
}

QString TProblemsWindow::CopyText() const {
    // In the list's order, not the order the rows were selected in.
    const bool all = ProblemsList->selectedItems().isEmpty();
    QString text;
    for (int index = 0; index < ProblemsList->topLevelItemCount(); ++index) {
        const QTreeWidgetItem* row = ProblemsList->topLevelItem(index);
        if (!all && !row->isSelected())
            continue;
        const QString line = row->toolTip(ArchiveColumn);
        text += (line.isEmpty() ? row->text(ArchiveColumn) : line) + QLatin1Char('\n');
    }
    return text;
}

void TProblemsWindow::OfferPasswordSearch(std::size_t closed) {
    const QString caption = closed == 1 ? QStringLiteral("Search 1 encrypted archive with a &password…")
                                        : QStringLiteral("Search %1 encrypted archives with a &password…").arg(closed);
    QPushButton* search = FButtons->addButton(caption, QDialogButtonBox::ActionRole);
    search->setObjectName(QStringLiteral("PasswordSearchButton"));
    search->setAutoDefault(false);
    connect(search, &QPushButton::clicked, this, [this] { done(PasswordSearchAsked); });
}

void TProblemsWindow::SaveClicked() {
    const std::string path = UserInteraction().AskSavePath("Save Problems", "Text files (*.txt);;All files (*)");
    if (!path.empty() && !SaveTo(path))
        UserInteraction().ShowError("Cannot write " + path);
}
