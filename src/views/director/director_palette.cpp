/*
 * Looks accents up in the current theme at each call; withAlpha changes a copy.
 */
#include "views/director/director_palette.h"

#include "widgets/theme_colors.h"

QColor DirectorPalette::colour(Accent accent) { return accentColour(accent, ThemeColors::current()); }

QColor DirectorPalette::withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}
