#pragma once

#include <QColor>
#include <QFrame>

// A strip or card washed in one accent colour: the fill at a faint tint and,
// optionally, a frame in the accent. Painted by itself so the accent can be a
// theme colour (read at paint time) or a fixed colour a screen names.
class TintedFrame : public QFrame {
    Q_OBJECT
public:
    enum class ThemeAccent { none, primary, success, warning, danger };

    explicit TintedFrame(QWidget* parent = nullptr);

    // A fixed accent (amber, cyan, ...); replaces a theme accent.
    void setAccent(const QColor& colour);
    // A theme accent, followed when the theme changes.
    void setThemeAccent(ThemeAccent accent);
    void setFillAlpha(double alpha);
    // 0: no frame.
    void setFrameWidth(int width);
    void setRadius(int radius);
    QColor accent() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QColor _fixed;
    ThemeAccent _themeAccent = ThemeAccent::primary;
    double _fillAlpha = 0.12;
    int _frameWidth = 1;
    int _radius = 14;
};
