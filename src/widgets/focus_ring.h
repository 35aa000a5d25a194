#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// The keyboard focus mark that every control shows, whatever paints it: a
// ring just outside the focused control (just inside the edge of one that
// fills its window), in the theme's text colour, which
// stands out from the card or page around the control as its text does. A
// control that paints itself (a swatch, a badge, a row) or wears a style
// sheet of its own (which drops the style's mark) needs nothing of its own
// for it. As the style's mark, it shows only once the focus moved by keyboard.
// A mark out of sight is none: a control reached by keyboard is first
// scrolled into view in every scroll area and list around it.
class FocusRing : public QObject {
    Q_OBJECT
public:
    explicit FocusRing(QObject* parent = nullptr);
    ~FocusRing() override;

    // The control the ring is around now, or null when none is shown.
    QWidget* target() const;

    // Tells the ring that `control` paints a focus mark of its own (the
    // switch's ring, a list's marked row), so it is not ringed twice.
    static void leaveMarkTo(QWidget* control);
    // Whether `control` shows a mark of its own when focused: one that
    // said so, or a field or tool button the application's style sheet
    // outlines on focus.
    static bool marksItself(const QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Ring;

    static QWidget* _holderFor(QWidget* control);
    void _focusChanged(QWidget* now);
    void _follow(QWidget* control);
    void _place();
    void _release();

    QPointer<QWidget> _target;
    QList<QPointer<QWidget>> _watched;
    QPointer<Ring> _ring;
};
