#pragma once

#include <QStyledItemDelegate>

// Draws a folder row indented by its depth below the root, the way a file manager draws a tree,
// and never lower than the design's 16 pixels nor lower than the desktop font needs.
class TFolderRowDelegate : public QStyledItemDelegate {
public:
    // The item data role that holds a row's depth (0 for the root).
    static constexpr int DepthRole = Qt::UserRole;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
