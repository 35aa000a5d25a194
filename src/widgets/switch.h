#pragma once

#include <QAbstractButton>

class QPainter;
class QVariantAnimation;

// An on/off switch: a 44x24 track in the primary colour when on and the border
// colour when off, with a knob that slides across. Checkable; Space and Enter
// toggle it, as does a click anywhere on it.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);

    // How long the knob takes to slide (120 ms; 0 jumps).
    void setAnimationDuration(int milliseconds);
    int animationDuration() const { return m_animationDuration; }
    // Where the knob is drawn: 0 at the off end, 1 at the on end. Outside a
    // slide it is the checked state's end, however that state was set (also
    // under a QSignalBlocker, which holds back the toggled() a slide starts on).
    qreal knobPosition() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // How a switch looks, for lists that paint their switches instead of
    // making one per row: `bounds` is the switch's whole box (the track is
    // centred in it), `knob` as knobPosition().
    struct Look {
        qreal knob = 0.0;
        bool enabled = true;
        bool hovered = false;
        bool down = false;
        bool focusRing = false;
    };
    static void paint(QPainter& painter, const QRectF& bounds, const Look& look);
    // The box a switch takes: the track and room for its focus ring.
    static QSize boxSize();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void slideKnob(bool checked);

    QVariantAnimation* m_animation;
    int m_animationDuration = 120;
    qreal m_knobPosition = 0.0;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};
