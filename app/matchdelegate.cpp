/*
 * Draws a marked cell in two passes. The style first paints the item without its text, so
 * background, selection and focus look as in other cells; then the text goes on top in three
 * pieces, the middle one bold. The mark's place comes from the model's two mark roles, and a cell
 * whose mark has no length is left to the base class.
 */
#include "matchdelegate.h"

#include "matchesmodel.h"

#include <QApplication>
#include <QPainter>

void TMatchDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int markLength = index.data(TMatchesModel::MarkLengthRole).toInt();
    if (markLength <= 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    // Emptied before the style draws, or the whole text would also show beneath the three pieces.
    item.text.clear();
    QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

    const int markBegin = index.data(TMatchesModel::MarkBeginRole).toInt();
    const QString before = text.left(markBegin), marked = text.mid(markBegin, markLength),
                  after = text.mid(markBegin + markLength);
    QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    // The margin Qt's common style keeps beside item text, so marked and plain rows line up.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
    area.adjust(margin, 0, -margin, 0);
    const bool selected = item.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = item.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    const QColor normal = item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);

    painter->save();
    painter->setClipRect(area);
    painter->setFont(item.font);
    QFont bold = item.font;
    bold.setBold(true);
    const QFontMetrics plainMetrics(item.font), boldMetrics(bold);
    int x = area.left();
    // Each call starts at x and moves it on by the piece's width, so the calls must come in
    // reading order.
    const auto draw = [&](const QString& piece, const QFont& font, const QFontMetrics& metrics) {
        painter->setFont(font);
        const int width = metrics.horizontalAdvance(piece);
        painter->drawText(QRect(x, area.top(), width, area.height()), Qt::AlignLeft | Qt::AlignVCenter, piece);
        x += width;
    };
    painter->setPen(normal);
    draw(before, item.font, plainMetrics);
    // Measured in bold, as the piece will be drawn, and filled before the text so as not to cover
    // it.
    const QRect markRect(x, area.top() + 1, boldMetrics.horizontalAdvance(marked), area.height() - 2);
    if (!selected)
        painter->fillRect(markRect, QColor(255, 230, 120));
    painter->setPen(selected ? normal : QColor(Qt::black));
    draw(marked, bold, boldMetrics);
    painter->setPen(normal);
    draw(after, item.font, plainMetrics);
    painter->restore();
}
