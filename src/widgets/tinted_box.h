#pragma once

#include "core/theme/accent.h"

#include <QFrame>

class QVBoxLayout;

// How a tinted box paints itself. The presets are the kinds the screens use;
// a screen changes a field where one of its boxes differs (a stronger wash,
// square corners, a thicker outline).
struct TintStyle {
    // Of the accent; no outline at 0.
    qreal fillAlpha = 0.12;
    qreal outlineAlpha = 0.45;
    // The neutral accent is the border colour, which reads as a tint only at
    // other strengths than a colour does.
    qreal neutralFillAlpha = 0.25;
    qreal neutralOutlineAlpha = 0.6;
    qreal outlineWidth = 1.0;
    qreal radius = 12.0;
    // The theme's surface first, so that the wash looks the same over any
    // backdrop; there the neutral wash is the surface itself.
    bool onSurface = false;
    // A bar of the full accent at the left edge.
    bool leftBar = false;
    // Painted from a pixmap kept for its size and colours: for the boxes a
    // dashboard repeats, whose translucent fills were most of a repaint.
    bool kept = false;

    // A wash with a faint outline, the neutral one stronger (the Player's timers, notes and banners).
    static TintStyle panel(qreal fillAlpha = 0.12);
    // A light wash with a thin outline (the Director's verdicts and notes).
    static TintStyle box();
    // A faint wash with the bar and no outline, so that it reads as an
    // explanation rather than as a choice to click.
    static TintStyle callout();
    // On the surface, with an outline of the full accent (0: none); the neutral
    // one is the surface in a faint border (the messenger's cards and panels).
    static TintStyle frame(qreal fillAlpha = 0.12, qreal outlineWidth = 1.0);

    TintStyle withRadius(qreal cornerRadius) const;
    bool operator==(const TintStyle&) const = default;
};

// A rounded box washed in an accent, painted by itself so that it follows the
// theme: a theme accent is looked up at every paint, and a theme change repaints it.
class TintedBox : public QFrame {
    Q_OBJECT
public:
    explicit TintedBox(Accent accent, const TintStyle& style, QWidget* parent = nullptr);

    void setAccent(Accent accent);
    Accent accent() const { return _accent; }
    void setStyle(const TintStyle& style);
    const TintStyle& style() const { return _style; }
    // A column for the box's content, made at the first call (a box that sets
    // a layout of its own never calls it), with room for the bar when it has one.
    QVBoxLayout* body();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The colours it paints now.
    QColor fillColour() const;
    QColor outlineColour() const;
    void paintCallout(QPainter& painter);
    int bodyLeftMargin() const { return _style.leftBar ? 16 : 12; }

    Accent _accent;
    TintStyle _style;
    QVBoxLayout* _body = nullptr;
};
