#include "core/theme/contrast.h"

#include <algorithm>
#include <cmath>

namespace Contrast {

namespace {

// Rendering rounds each channel and small type is antialiased: a shade aims a little above the bound so
// that what is drawn still meets it.
constexpr double kAimAbove = 0.3;
constexpr float kLightnessStep = 0.01F;

double luminance(const QColor& colour) {
    const auto channel = [](qreal c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double weakest(const QColor& colour, const QList<QColor>& grounds, qreal ownTint) {
    double worst = 21.0;
    for (const QColor& ground : grounds) {
        worst = std::min(worst, ratio(colour, ground));
        if (ownTint > 0.0)
            worst = std::min(worst, ratio(colour, over(ground, colour, ownTint)));
    }
    return worst;
}

}  // namespace

double ratio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor textOn(const QColor& fill) {
    return ratio(Qt::black, fill) >= ratio(Qt::white, fill) ? QColor(Qt::black) : QColor(Qt::white);
}

QColor over(const QColor& ground, const QColor& colour, qreal alpha) {
    const auto mix = [alpha](float below, float above) { return below * (1.0F - float(alpha)) + above * float(alpha); };
    return QColor::fromRgbF(mix(ground.redF(), colour.redF()), mix(ground.greenF(), colour.greenF()),
                            mix(ground.blueF(), colour.blueF()));
}

QColor readableOn(const QColor& colour, const QList<QColor>& grounds, qreal ownTint, double minimum) {
    if (grounds.isEmpty() || weakest(colour, grounds, ownTint) >= minimum)
        return colour;
    const double aim = minimum + kAimAbove;
    // Away from the grounds: darker on light ones, lighter on dark ones.
    const bool darker = textOn(grounds.first()) == QColor(Qt::black);
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    float alpha = 0;
    colour.toHsl().getHslF(&hue, &saturation, &lightness, &alpha);
    QColor shade = colour;
    while (weakest(shade, grounds, ownTint) < aim && lightness > 0.0F && lightness < 1.0F) {
        lightness = std::clamp(lightness + (darker ? -kLightnessStep : kLightnessStep), 0.0F, 1.0F);
        shade = QColor::fromHslF(hue, saturation, lightness, alpha).toRgb();
    }
    // In 8 bits a channel, as it is drawn.
    return QColor::fromRgba(shade.rgba());
}

}  // namespace Contrast
