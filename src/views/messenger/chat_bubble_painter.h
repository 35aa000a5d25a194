#pragma once

#include <QColor>
#include <QHash>
#include <QPainterPath>
#include <QPixmap>
#include <QRect>

class QPainter;

// Paints a message bubble's background: a rounded shape filled and outlined
// with antialiasing. Rasterising that shape for every bubble of every frame
// made up a large part of a scroll step, so the shape is rendered once per
// look (colours, side, device pixel ratio) into a small square and then put
// together from its pieces: the four corners as they are, the straight edges
// and the inside repeated from the square's middle, each drawn unscaled. On
// whole-pixel positions at a whole device pixel ratio this gives the pixels
// of the rasterised shape (the antialiased rim within two levels of 255, as a
// piece holds fill and outline already blended); anywhere else (a fractional
// scale, a bubble smaller than the square) the shape is rasterised.
class ChatBubblePainter {
public:
    // The outline of a bubble in `r`: rounded by 16 except the lower corner on
    // the bubble's own side, which is rounded by 4.
    static QPainterPath path(const QRectF& r, bool outgoing);
    // Rasterises the bubble covering the whole pixels of `bubble`.
    static void paintShape(QPainter* painter, const QRect& bubble, bool outgoing, const QColor& fill,
                           const QColor& outline);

    // As paintShape(), from the cached pieces where it gives the same pixels.
    void paint(QPainter* painter, const QRect& bubble, bool outgoing, const QColor& fill, const QColor& outline);

    // How far the pieces reach in from the bubble's edge: the large radius, its
    // antialiased pixels and one plain pixel.
    static constexpr int cornerSize = 18;
    static constexpr int sampleSide = 2 * cornerSize + 1;
    // How long a repeated piece is: longer pieces mean fewer draws per bubble.
    static constexpr int pieceLength = 256;
    // The inside is a square: a smaller one keeps its memory small.
    static constexpr int insideLength = 128;

private:
    struct Look {
        bool outgoing = false;
        QRgba64 fill;
        QRgba64 outline;
        int devicePixelRatio = 1;
        bool operator==(const Look&) const = default;
    };
    friend size_t qHash(const Look& look, size_t seed) {
        return qHashMulti(seed, look.outgoing, look.fill.toArgb32(), look.outline.toArgb32(), look.devicePixelRatio);
    }
    struct Pieces {
        QPixmap topLeft, topRight, bottomLeft, bottomRight;
        QPixmap top, bottom, left, right;
        QPixmap inside;
    };
    static Pieces _cut(const Look& look, const QColor& fill, const QColor& outline);
    static void _repeat(QPainter* painter, const QRect& target, const QPixmap& piece);

    QHash<Look, Pieces> _pieces;
};
