#pragma once

#include "core/theme/accent.h"

#include <QColor>
#include <QString>

// The accents the Player's screens use beside the theme: the fixed colours of
// tiers and of the review and assigner lines, and the theme's own colours by
// name, so that self-painting pieces and tinted lines share one source.

namespace PlayerColours {

QColor amber();
QColor cyan();
QColor purple();
QColor orange();
// The colour of a directive's tier: green, sky blue, amber, orange, else red,
// in the shade that reads in the theme shown now.
QColor tierColour(qint64 tier);
// The colour of a tone in the theme shown now.
QColor tone(Accent tone);
QColor withAlpha(QColor colour, qreal alpha);
// "rgba(r, g, b, a)" for a style-sheet rule.
QString css(const QColor& colour);

}  // namespace PlayerColours
