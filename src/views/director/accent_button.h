#pragma once

#include "views/director/director_palette.h"

#include <QPushButton>

class QPainter;

// A small outlined or flat button drawn in one of the Director's accents
// (amber while a directive is unconfirmed, red for a recall). It paints
// itself, so a list of many cards needs no style sheet per button.
class AccentButton : public QPushButton {
    Q_OBJECT
public:
    AccentButton(const QString& text, Accent accent, bool outlined, QWidget* parent = nullptr);
    void setAccent(Accent accent);
    Accent accent() const { return _accent; }
    QSize sizeHint() const override;

    // How an accent button looks, for lists that paint their buttons
    // instead of making one per row.
    struct Look {
        Accent accent = Accent::primary;
        bool outlined = true;
        bool enabled = true;
        bool hovered = false;
        bool down = false;
        bool focused = false;
    };
    static void paint(QPainter& p, const QRect& box, const QString& text, const QFont& font, const QColor& disabledText,
                      const Look& look);
    // The font of every accent button, from a base font.
    static QFont buttonFont(QFont base);
    static QSize sizeFor(const QFontMetrics& metrics, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Accent _accent;
    bool _outlined;
};
