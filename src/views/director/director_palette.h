#pragma once

#include "core/theme/accent.h"

#include <QColor>

// The accents the Director's screens draw with, in the theme shown now.
namespace DirectorPalette {

QColor colour(Accent accent);
QColor withAlpha(QColor colour, qreal alpha);

}  // namespace DirectorPalette
