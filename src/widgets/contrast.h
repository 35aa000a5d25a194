#pragma once

#include <QColor>

// How far two colours stand apart to the eye, as legibility is measured.
namespace Contrast {
// The contrast ratio of two opaque colours, 1 to 21.
double ratio(const QColor& a, const QColor& b);
// Black or white, whichever stands out more from `fill`.
QColor textOn(const QColor& fill);
}  // namespace Contrast
