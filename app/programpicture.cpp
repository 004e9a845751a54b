/*
 * Draws on a grid of 32 by 32 units, scaled to the size asked for, back to front: folder, zipper,
 * handle, lens.
 */
#include "programpicture.h"

#include <QPainter>
#include <QPainterPath>

QPixmap ProgramPicture(int size) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale too: at size 64 a unit is 2 pixels.
    painter.scale(size / 32.0, size / 32.0);

    // The archive: a folder with a zipper down its middle.
    painter.setPen(QPen(QColor(120, 90, 20), 1));
    painter.setBrush(QColor(240, 200, 90));
    painter.drawRoundedRect(QRectF(2, 6, 22, 20), 2, 2);
    painter.setPen(QPen(QColor(90, 70, 20), 1.5));
    for (int y = 8; y < 25; y += 3)
        painter.drawLine(QPointF(12, y), QPointF(14, y + 1.5));

    // The glass.
    painter.setPen(QPen(QColor(40, 40, 60), 3, Qt::SolidLine, Qt::RoundCap));
    // The handle starts inside the lens's rim, about 6.4 units from its centre with a radius of 7,
    // so the lens drawn later covers the joint.
    painter.drawLine(QPointF(24, 24), QPointF(30, 30));
    painter.setPen(QPen(QColor(40, 40, 60), 2));
    painter.setBrush(QColor(180, 220, 255, 190));
    painter.drawEllipse(QPointF(20, 19), 7, 7);
    return picture;
}
