#pragma once

#include <QColor>

// The accents the Director's screens draw with: the theme's own colours, read
// afresh at every call so a theme change reaches them, and the few fixed hues
// the screens name (amber for tiers and pending states, orange for clean-ups,
// purple for verification, blue for equipment).
namespace DirectorPalette {

enum class Accent { primary, success, warning, danger, amber, orange, purple, blue, grey };

QColor colour(Accent accent);
QColor withAlpha(QColor colour, qreal alpha);

}  // namespace DirectorPalette
