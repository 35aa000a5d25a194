#pragma once

#include <QColor>
#include <QList>

// How far two colours stand apart to the eye, as legibility is measured.
namespace Contrast {
// What body text needs against its background to be read with ease.
constexpr double kText = 4.5;
// What the outline of a control needs against what lies next to it to be seen.
constexpr double kControl = 3.0;

// The contrast ratio of two opaque colours, 1 to 21.
double ratio(const QColor& a, const QColor& b);
// Black or white, whichever stands out more from `fill`.
QColor textOn(const QColor& fill);
// `colour` laid at `alpha` over the opaque `ground`.
QColor over(const QColor& ground, const QColor& colour, qreal alpha);
// The shade of `colour` nearest to it (its hue and saturation kept, its
// lightness moved away from the grounds) that reads at kText against each of
// `grounds`, and against each of them tinted with the shade itself at
// `ownTint` (a chip or a line tinted in its own colour); `colour` itself when
// it already does. `minimum` is kText for text, kControl for an outline.
QColor readableOn(const QColor& colour, const QList<QColor>& grounds, qreal ownTint = 0.0, double minimum = kText);
}  // namespace Contrast
