#pragma once

#include <QProxyStyle>

// The application's style: Fusion, with the radio and tick indicators drawn
// in the theme's colours. Fusion outlines them in a shade of the window
// colour, which all but vanishes on the dark themes.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
