#include "folderrowdelegate.h"

#include <algorithm>

namespace {

constexpr int IndentPerLevel = 8;
constexpr int DesignRowHeight = 16;

int IndentOf(const QModelIndex& index) {
    return index.data(TFolderRowDelegate::DepthRole).toInt() * IndentPerLevel;
}

} // namespace

void TFolderRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem indented(option);
    indented.rect.setLeft(indented.rect.left() + IndentOf(index));
    QStyledItemDelegate::paint(painter, indented, index);
}

QSize TFolderRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    // The font's own height, without the style's padding, so that rows keep the design's 16 pixels
    // wherever the font fits in them.
    return {natural.width() + IndentOf(index), std::max(option.fontMetrics.height(), DesignRowHeight)};
}
