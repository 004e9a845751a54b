#pragma once

#include <QStyledItemDelegate>

// Draws a folder row indented by its depth below the root, the way a file manager draws a tree,
// 16 pixels high as designed, or as high as the desktop font needs when that is more.
class TFolderRowDelegate : public QStyledItemDelegate {
public:
    // The item data role that holds a row's depth (0 for the root).
    static constexpr int DepthRole = Qt::UserRole;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
