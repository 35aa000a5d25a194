/*
 * Paints a rounded rectangle by way of QPixmapCache: a key is built from what shapes the picture,
 * and only a miss renders it anew. The whole-pixel position stays out of the key, so equal shapes
 * in different places share one pixmap.
 */
#include "widgets/rounded_fill.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QRect>

#include <cmath>

void drawRoundedFill(QPainter& painter, const QRectF& shape, qreal radius, const QColor& fill, const QColor& outline) {
    // The pixmap covers the whole pixels the shape touches, outline included;
    // the shape keeps its fraction of a pixel inside it.
    const QRect area = shape.adjusted(-1, -1, 1, 1).toAlignedRect();
    if (area.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A 20x8 shape at (10.5, 4.5) gets a 23x11 area from (9, 3), so the offset is (1.5, 1.5).
    const QPointF offset = shape.topLeft() - QPointF(area.topLeft());
    const QString key = QStringLiteral("roundedFill:%1x%2:%3,%4:%5x%6:%7:%8:%9:%10")
                            .arg(area.width())
                            .arg(area.height())
                            .arg(offset.x())
                            .arg(offset.y())
                            .arg(shape.width())
                            .arg(shape.height())
                            .arg(radius)
                            .arg(fill.rgba(), 0, 16)
                            .arg(outline.rgba(), 0, 16)
                            .arg(dpr);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        // Rounded up so no partial device pixel is lost: 23 wide at a ratio of 1.5 takes 35.
        pixmap = QPixmap(QSize(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr))));
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter onPixmap(&pixmap);
        onPixmap.setRenderHint(QPainter::Antialiasing);
        onPixmap.setPen(outline.alpha() == 0 ? QPen(Qt::NoPen) : QPen(outline, 1.0));
        onPixmap.setBrush(fill);
        onPixmap.drawRoundedRect(QRectF(offset, shape.size()), radius, radius);
        onPixmap.end();
        QPixmapCache::insert(key, pixmap);
    }
    // Draws the local pixmap, so it shows even when the cache did not take it.
    painter.drawPixmap(area.topLeft(), pixmap);
}
