#pragma once

#include <QPointer>
#include <QProxyStyle>

class FocusRing;

// The application's style: Fusion, with the radio and tick indicators drawn
// in the theme's colours. Fusion outlines them in a shade of the window
// colour, which all but vanishes on the dark themes. Its focus mark, a thin
// line in the highlight colour, vanishes on a button filled with that colour:
// the mark is a ring in the control's own text colour instead, which stands
// out from the control's fill as its text does. The wheel over a drop-down
// that is neither open nor focused scrolls the page, never the entry.
// Every control, however it is painted, also gets the ring of FocusRing
// around it, and a scroll area is no Tab stop of its own: its content's
// controls are, and the area scrolls to each as it takes the focus.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    void polish(QApplication* application) override;
    void unpolish(QApplication* application) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _drawFocusRing(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;

    QPointer<FocusRing> _focusRing;
};
