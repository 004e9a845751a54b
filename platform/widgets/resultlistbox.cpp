#include "resultlistbox.h"

#include "bytetext.h"

#include <QScrollBar>

namespace {

constexpr int BytesRole = Qt::UserRole;
constexpr int KindRole = Qt::UserRole + 1;
constexpr int MemberRole = Qt::UserRole + 2;
constexpr int LineRole = Qt::UserRole + 3;
constexpr int CutRole = Qt::UserRole + 4; // 1: cut before the excerpt, 2: after it

// Tooltips take text that looks like markup as markup; a member's line must show as it is.
QString PlainToolTip(const QString& text) {
    return QStringLiteral("<p style=\"white-space:pre\">") +
           text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</p>");
}

// "[" + folder + "]", built by appending: GCC 12 at -O3 takes "[" + std::string for an overlapping
// copy and warns falsely (-Wrestrict).
std::string FolderRowBytes(const std::string& folder) {
    std::string row = "[";
    row.append(folder).append("]");
    return row;
}

// A row whose tooltip is written when it is asked for: a search may add thousands of rows that
// nobody points at, and writing each tooltip cost more than adding its row.
class TResultItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    QVariant data(int role) const override {
        if (role != Qt::ToolTipRole)
            return QListWidgetItem::data(role);
        const std::string bytes = QListWidgetItem::data(BytesRole).toByteArray().toStdString();
        if (static_cast<TResultKind>(QListWidgetItem::data(KindRole).toInt()) == TResultKind::Folder)
            return PlainToolTip(VisibleText(bytes));
        const int cut = QListWidgetItem::data(CutRole).toInt();
        return PlainToolTip(HitToolTipText({QListWidgetItem::data(MemberRole).toByteArray().toStdString(),
                                            QListWidgetItem::data(LineRole).toByteArray().toStdString(), (cut & 1) != 0,
                                            (cut & 2) != 0}));
    }
};

} // namespace

TResultListBox::TResultListBox(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    // A long folder row is cut in the middle, so that folders that differ at their end still read
    // apart; the tooltip keeps the whole path.
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FPaintTimer.setSingleShot(true);
    FPaintTimer.setInterval(PaintInterval);
    connect(&FPaintTimer, &QTimer::timeout, this, [this] {
        viewport()->setUpdatesEnabled(true);
        if (FFollowEnd)
            scrollToBottom();
        // Painted now: a paint merely asked for would be dropped if the next row came before it was handled.
        viewport()->repaint();
    });
    // Only the user's own scrolling (wheel, keys on the bar, dragging, clicks) decides whether the list follows.
    const QScrollBar* scrollBar = verticalScrollBar();
    connect(scrollBar, &QAbstractSlider::actionTriggered, this,
            [this, scrollBar] { FFollowEnd = scrollBar->sliderPosition() >= scrollBar->maximum(); });
    connect(model(), &QAbstractItemModel::modelReset, this, [this] { FFollowEnd = true; });
}

// The list widget empties its model as it goes, after this part of the object is gone.
TResultListBox::~TResultListBox() {
    disconnect(model(), nullptr, this, nullptr);
}

void TResultListBox::AddFolderRow(const std::string& folder) {
    InsertFolderRow(count(), folder);
}

void TResultListBox::AddArchiveRow(const std::string& name, const TArchiveHit& hit) {
    InsertArchiveRow(count(), name, hit);
}

void TResultListBox::InsertFolderRow(int row, const std::string& folder) {
    InsertRow(row, new TResultItem(ToQString(FolderRowBytes(folder))), TResultKind::Folder, folder);
}

void TResultListBox::InsertArchiveRow(int row, const std::string& name, const TArchiveHit& hit) {
    auto* item = new TResultItem(ToQString(name));
    item->setData(MemberRole, QByteArray::fromStdString(hit.Member));
    item->setData(LineRole, QByteArray::fromStdString(hit.Line));
    item->setData(CutRole, (hit.CutBefore ? 1 : 0) | (hit.CutAfter ? 2 : 0));
    InsertRow(row, item, TResultKind::Archive, name);
}

void TResultListBox::InsertRow(int row, QListWidgetItem* item, TResultKind kind, const std::string& bytes) {
    item->setData(BytesRole, QByteArray::fromStdString(bytes));
    item->setData(KindRole, static_cast<int>(kind));
    if (!FPaintTimer.isActive()) {
        viewport()->setUpdatesEnabled(false);
        FPaintTimer.start();
    }
    insertItem(row, item);
}

TResultKind TResultListBox::Kind(int row) const {
    return static_cast<TResultKind>(item(row)->data(KindRole).toInt());
}

std::string TResultListBox::Bytes(int row) const {
    return item(row)->data(BytesRole).toByteArray().toStdString();
}

std::string TResultListBox::RowBytes(int row) const {
    return Kind(row) == TResultKind::Folder ? FolderRowBytes(Bytes(row)) : Bytes(row);
}

std::string TResultListBox::FolderOf(int row) const {
    for (; row >= 0; --row)
        if (Kind(row) == TResultKind::Folder)
            return Bytes(row);
    return {};
}

std::string TResultListBox::FullPath(int row) const {
    if (Kind(row) == TResultKind::Folder)
        return Bytes(row);
    const std::string folder = FolderOf(row);
    return folder.empty() ? std::string() : folder + Bytes(row);
}

TArchiveHit TResultListBox::Hit(int row) const {
    return {item(row)->data(MemberRole).toByteArray().toStdString(),
            item(row)->data(LineRole).toByteArray().toStdString()};
}
