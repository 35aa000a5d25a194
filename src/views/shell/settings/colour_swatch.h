#pragma once

#include <QAbstractButton>
#include <QColor>

// A round colour button: a filled circle, optionally ringed in a second
// colour, a white ring and a glow of its own colour while selected; or the
// reset circle (surface with a refresh icon, ringed in the primary colour
// while highlighted, faintly otherwise).
class ColourSwatch : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { colour, reset };
    ColourSwatch(Kind kind, QColor fill, int diameter, QWidget* parent = nullptr);

    void setRing(const QColor& ring);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    QColor fill() const { return _fill; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Kind _kind;
    QColor _fill;
    QColor _ring;
    int _diameter;
    bool _selected = false;
};
