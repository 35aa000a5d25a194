#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// An antialiased rounded rectangle with a one-pixel outline, drawn from a
// pixmap kept for its size, shape and colours. Filling the rounded path anew
// at every paint was most of what repainting a dashboard of translucent
// panels and chips cost; copying the kept pixmap is a plain blend. `shape` is
// in the painter's coordinates; its bounding box must not be empty.
void drawRoundedFill(QPainter& painter, const QRectF& shape, qreal radius, const QColor& fill, const QColor& outline);
