#pragma once

#include "views/player/player_colours.h"

#include <QWidget>

class IconLabel;
class QLabel;

// A line of plain text in one of the Player's tones, optionally led by an
// icon in the same tone. The colour follows the theme: it is taken again on
// every palette change, the text's own included (a new style sheet puts back
// the palette the text had when it was first styled, which may be another
// tone's).
class ToneLine : public QWidget {
    Q_OBJECT
public:
    explicit ToneLine(const QString& text = {}, Accent tone = Accent::text, const QString& iconName = {},
                      QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setTone(Accent tone);
    Accent tone() const { return _tone; }
    void setIconName(const QString& iconName);
    QString iconName() const { return _iconName; }
    // The text's font in style-sheet words ("font-size: 12px; font-weight: bold; letter-spacing: 1px;
    // font-style: italic;"); nothing else is read.
    void setTextStyle(const QString& declarations);
    // Off by default.
    void setWordWrap(bool wrap);
    void setIconSize(int size);
    QLabel* label() const { return _label; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _apply();

    IconLabel* _icon = nullptr;
    QLabel* _label = nullptr;
    Accent _tone;
    QString _iconName;
    QString _textStyle;
    int _iconSize = 16;
    bool _applying = false;
};
