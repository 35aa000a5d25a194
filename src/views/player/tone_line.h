#pragma once

#include "views/player/player_colours.h"
#include "widgets/wrapping_label.h"

// A line of plain text in one of the Player's tones, optionally led by an
// icon in the same tone. One widget: the icon is drawn in the label's left
// margin, as a card holds many of these lines and every widget is styled and
// laid out as the card is made. The colour follows the theme: it is taken
// again on every palette change (a new style sheet puts back the palette the
// text had when it was first styled, which may be another tone's), and the
// icon's at every paint.
class ToneLine : public WrappingLabel {
    Q_OBJECT
public:
    explicit ToneLine(const QString& text = {}, Accent tone = Accent::text, const QString& iconName = {},
                      QWidget* parent = nullptr);

    void setTone(Accent tone);
    Accent tone() const { return _tone; }
    void setIconName(const QString& iconName);
    QString iconName() const { return _iconName; }
    // The text's font in style-sheet words ("font-size: 12px; font-weight: bold; letter-spacing: 1px;
    // font-style: italic;"); nothing else is read.
    void setTextStyle(const QString& declarations);
    void setIconSize(int size);
    int iconSize() const { return _iconSize; }
    // The text itself (the line is its own label).
    QLabel* label() { return this; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _apply();
    // Room at the left for the icon, and the icon's height at least.
    void _applyMargins();

    Accent _tone;
    QString _iconName;
    int _iconSize = 16;
    bool _applying = false;
};
