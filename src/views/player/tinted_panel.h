#pragma once

#include "views/player/player_colours.h"

#include <QFrame>

// A rounded box washed in one tone (the fill at a low opacity, a faint
// outline), painted by itself so that it follows the theme.
class TintedPanel : public QFrame {
    Q_OBJECT
public:
    explicit TintedPanel(Tone tone = Tone::neutral, QWidget* parent = nullptr);

    void setTone(Tone tone);
    Tone tone() const { return _tone; }
    void setFillOpacity(qreal opacity);
    void setRadius(qreal radius);
    // The fill it paints now.
    QColor fillColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Tone _tone;
    qreal _fillOpacity = 0.12;
    qreal _radius = 12.0;
};
