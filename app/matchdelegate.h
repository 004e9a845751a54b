#pragma once

#include <QStyledItemDelegate>

// Draws a line of the matches window with the part that matched highlighted, as the model's mark
// roles give it.
class TMatchDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
