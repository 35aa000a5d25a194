/*
 * Reduces each colour to its relative luminance and compares the two, which also decides between
 * black and white text.
 */
#include "widgets/contrast.h"

#include <algorithm>
#include <cmath>

namespace Contrast {

namespace {

double luminance(const QColor& colour) {
    const auto channel = [](qreal c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

}  // namespace

double ratio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor textOn(const QColor& fill) {
    return ratio(Qt::black, fill) >= ratio(Qt::white, fill) ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace Contrast
