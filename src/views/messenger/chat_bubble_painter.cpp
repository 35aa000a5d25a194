/*
 * Draws message bubbles either by rasterising their outline or by assembling nine pixmaps cut from
 * one rendered sample. paint() picks the way from wholePixelRatio() and the bubble's size, then
 * seeks the look in _pieces and lets _cut() build its pieces on a miss. _cut() renders the sample
 * through paintShape(), the routine the fallback uses as well, which keeps both ways alike.
 * Corners are drawn once, while _repeat() tiles the edges and the inside. The only state kept
 * between calls is the _pieces cache.
 */
#include "views/messenger/chat_bubble_painter.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A theme change brings new looks; the old ones are not kept for long.
constexpr qsizetype kMaxLooks = 8;

// The device pixel ratio when the painter maps whole logical pixels onto whole
// device pixels by it alone (no rotation, no other scale); 0 otherwise.
int wholePixelRatio(const QPainter* painter) {
    const qreal ratio = painter->device()->devicePixelRatio();
    const int whole = qRound(ratio);
    // The nearest whole number must match the ratio itself: 2.0 gives 2, while 1.25 rounds to 1,
    // fails the comparison and gives 0.
    if (whole < 1 || !qFuzzyCompare(ratio, qreal(whole)))
        return 0;
    const QTransform t = painter->deviceTransform();
    const auto isWhole = [](qreal v) { return qFuzzyIsNull(v - std::round(v)); };
    // Types above TxScale rotate, shear or project. A mirrored painter has a negative m11 or m22
    // and fails too, as does an offset such as 10.5 device pixels, which would smear the pieces
    // across neighbouring pixels.
    if (t.type() > QTransform::TxScale || !qFuzzyCompare(t.m11(), qreal(whole)) ||
        !qFuzzyCompare(t.m22(), qreal(whole)) || !isWhole(t.dx()) || !isWhole(t.dy()))
        return 0;
    return whole;
}

// `source` (device pixels of `sample`) repeated `times` along one direction.
QPixmap repeated(const QImage& sample, const QRect& source, int times, Qt::Orientation along, int ratio) {
    const QSize size = along == Qt::Horizontal ? QSize(source.width() * times, source.height())
                                               : QSize(source.width(), source.height() * times);
    QImage piece(size, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&piece);
        // A new QImage holds undefined pixels; Source mode overwrites them, alpha included, where
        // the default mode would blend with them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (int i = 0; i < times; ++i) {
            const QPoint at = along == Qt::Horizontal ? QPoint(i * source.width(), 0) : QPoint(0, i * source.height());
            painter.drawImage(at, sample, source);
        }
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(piece));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QPixmap cropped(const QImage& sample, const QRect& source, int ratio) {
    QPixmap pixmap = QPixmap::fromImage(sample.copy(source));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace

QPainterPath ChatBubblePainter::path(const QRectF& r, bool outgoing) {
    const qreal big = 16;
    const qreal small = 4;
    const qreal bl = outgoing ? big : small;
    const qreal br = outgoing ? small : big;
    QPainterPath path;
    // Clockwise from the end of the top left curve. Each quadTo() uses the rectangle's corner as
    // control point, so a radius is where the curve leaves and meets the straight sides: for an
    // outgoing rectangle 100 by 40 at the origin, the lower right curve runs from (100, 36) to
    // (96, 40).
    path.moveTo(r.left() + big, r.top());
    path.lineTo(r.right() - big, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + big);
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    path.lineTo(r.left(), r.top() + big);
    path.quadTo(r.left(), r.top(), r.left() + big, r.top());
    path.closeSubpath();
    return path;
}

void ChatBubblePainter::paintShape(QPainter* painter, const QRect& bubble, bool outgoing, const QColor& fill,
                                   const QColor& outline) {
    // The 1 px outline runs through the middle of the outermost pixels.
    const QPainterPath shape = path(QRectF(bubble).adjusted(0.5, 0.5, -0.5, -0.5), outgoing);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(shape, fill);
    painter->strokePath(shape, QPen(outline, 1));
    painter->restore();
}

ChatBubblePainter::Pieces ChatBubblePainter::_cut(const Look& look, const QColor& fill, const QColor& outline) {
    const int ratio = look.devicePixelRatio;
    QImage sample(QSize(sampleSide, sampleSide) * ratio, QImage::Format_ARGB32_Premultiplied);
    sample.fill(Qt::transparent);
    // With the ratio set, paintShape() can work in logical pixels: at ratio 2 its 37 by 37 square
    // fills 74 by 74 device pixels.
    sample.setDevicePixelRatio(ratio);
    {
        QPainter painter(&sample);
        paintShape(&painter, QRect(0, 0, sampleSide, sampleSide), look.outgoing, fill, outline);
    }
    // The pieces are cut and copied in device pixels.
    sample.setDevicePixelRatio(1);
    // In device pixels: corners of `cornerSize`, and the one middle column and
    // row between them, which start where the corners end.
    const int corner = cornerSize * ratio;
    const int middle = corner;
    // At ratio 2 the near corner takes device pixels 0 to 35, the middle 36 and 37, and the far
    // corner starts at 38 and ends at 73, the sample's last pixel.
    const int far = (cornerSize + 1) * ratio;
    const int times = pieceLength;
    Pieces pieces;
    pieces.topLeft = cropped(sample, QRect(0, 0, corner, corner), ratio);
    pieces.topRight = cropped(sample, QRect(far, 0, corner, corner), ratio);
    pieces.bottomLeft = cropped(sample, QRect(0, far, corner, corner), ratio);
    pieces.bottomRight = cropped(sample, QRect(far, far, corner, corner), ratio);
    pieces.top = repeated(sample, QRect(middle, 0, ratio, corner), times, Qt::Horizontal, ratio);
    pieces.bottom = repeated(sample, QRect(middle, far, ratio, corner), times, Qt::Horizontal, ratio);
    pieces.left = repeated(sample, QRect(0, middle, corner, ratio), times, Qt::Vertical, ratio);
    pieces.right = repeated(sample, QRect(far, middle, corner, ratio), times, Qt::Vertical, ratio);
    // First a row of copies, then that row stacked: 128 + 128 draws rather than 128 * 128. The row
    // keeps ratio 1 so that its rect() still counts device pixels in the second step.
    const QImage row = repeated(sample, QRect(middle, middle, ratio, ratio), insideLength, Qt::Horizontal, 1).toImage();
    pieces.inside = repeated(row, row.rect(), insideLength, Qt::Vertical, ratio);
    return pieces;
}

void ChatBubblePainter::_repeat(QPainter* painter, const QRect& target, const QPixmap& piece) {
    // Whole pieces and a cut last one, each drawn unscaled: a plain blend of
    // pixels, with nothing for the rasteriser to do.
    const qreal ratio = piece.devicePixelRatio();
    const int stepX = int(piece.width() / ratio);
    const int stepY = int(piece.height() / ratio);
    // QRect::right() and bottom() name the last pixel inside, hence `<=` here and the + 1 below. A
    // 300 wide target with a 256 long piece gets one full piece and one cut to 44.
    for (int y = target.top(); y <= target.bottom(); y += stepY) {
        const int height = std::min(stepY, target.bottom() + 1 - y);
        for (int x = target.left(); x <= target.right(); x += stepX) {
            const int width = std::min(stepX, target.right() + 1 - x);
            painter->drawPixmap(QPointF(x, y), piece, QRectF(0, 0, width * ratio, height * ratio));
        }
    }
}

void ChatBubblePainter::paint(QPainter* painter, const QRect& bubble, bool outgoing, const QColor& fill,
                              const QColor& outline) {
    const int ratio = wholePixelRatio(painter);
    // A side below 37 would leave no middle pixel between two 18 pixel corners.
    if (ratio == 0 || bubble.width() < sampleSide || bubble.height() < sampleSide) {
        paintShape(painter, bubble, outgoing, fill, outline);
        return;
    }
    const Look look{outgoing, fill.rgba64(), outline.rgba64(), ratio};
    auto found = _pieces.constFind(look);
    if (found == _pieces.constEnd()) {
        // Emptied as a whole before the insertion, so the new look survives and the hash holds at
        // most kMaxLooks entries.
        if (_pieces.size() >= kMaxLooks)
            _pieces.clear();
        found = _pieces.insert(look, _cut(look, fill, outline));
    }
    const Pieces& pieces = *found;
    const int k = cornerSize;
    const int left = bubble.left();
    const int top = bubble.top();
    const int farX = bubble.left() + bubble.width() - k;
    const int farY = bubble.top() + bubble.height() - k;
    const int innerWidth = bubble.width() - 2 * k;
    const int innerHeight = bubble.height() - 2 * k;
    // The nine areas meet without overlapping; an overlap would blend translucent pixels twice and
    // show as a seam.
    painter->drawPixmap(QPoint(left, top), pieces.topLeft);
    painter->drawPixmap(QPoint(farX, top), pieces.topRight);
    painter->drawPixmap(QPoint(left, farY), pieces.bottomLeft);
    painter->drawPixmap(QPoint(farX, farY), pieces.bottomRight);
    _repeat(painter, QRect(left + k, top, innerWidth, k), pieces.top);
    _repeat(painter, QRect(left + k, farY, innerWidth, k), pieces.bottom);
    _repeat(painter, QRect(left, top + k, k, innerHeight), pieces.left);
    _repeat(painter, QRect(farX, top + k, k, innerHeight), pieces.right);
    _repeat(painter, QRect(left + k, top + k, innerWidth, innerHeight), pieces.inside);
}
