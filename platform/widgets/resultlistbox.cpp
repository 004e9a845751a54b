#include "resultlistbox.h"

#include "bytetext.h"

#include <QScrollBar>

namespace {

constexpr int BytesRole = Qt::UserRole;
constexpr int KindRole = Qt::UserRole + 1;
constexpr int MemberRole = Qt::UserRole + 2;
constexpr int LineRole = Qt::UserRole + 3;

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
    InsertRow(row, ToQString(FolderRowBytes(folder)), TResultKind::Folder, folder, PlainToolTip(VisibleText(folder)));
}

void TResultListBox::InsertArchiveRow(int row, const std::string& name, const TArchiveHit& hit) {
    InsertRow(row, ToQString(name), TResultKind::Archive, name, PlainToolTip(HitToolTipText(hit)));
    QListWidgetItem* inserted = item(row);
    inserted->setData(MemberRole, QByteArray::fromStdString(hit.Member));
    inserted->setData(LineRole, QByteArray::fromStdString(hit.Line));
}

void TResultListBox::InsertRow(int row, const QString& text, TResultKind kind, const std::string& bytes,
                               const QString& toolTip) {
    auto* item = new QListWidgetItem(text);
    item->setData(BytesRole, QByteArray::fromStdString(bytes));
    item->setData(KindRole, static_cast<int>(kind));
    item->setToolTip(toolTip);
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
