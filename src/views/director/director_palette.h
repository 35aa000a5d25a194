#pragma once

#include "core/theme/accent.h"

#include <QColor>

// The accents the Director's screens draw with, in the theme shown now.
namespace DirectorPalette {

// The Director's screens name the one accent type through their palette.
using Accent = ::Accent;

QColor colour(Accent accent);
QColor withAlpha(QColor colour, qreal alpha);

}  // namespace DirectorPalette
