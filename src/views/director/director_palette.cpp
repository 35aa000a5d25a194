#include "views/director/director_palette.h"

#include "widgets/theme_colors.h"

QColor DirectorPalette::colour(Accent accent) {
    const AppThemeConfig& theme = ThemeColors::current();
    switch (accent) {
    case Accent::primary:
        return theme.primary;
    case Accent::success:
        return theme.success;
    case Accent::warning:
        return theme.warning;
    case Accent::danger:
        return theme.danger;
    case Accent::amber:
        return QColor(0xFF, 0xB3, 0x00);
    case Accent::orange:
        return QColor(0xFB, 0x8C, 0x00);
    case Accent::purple:
        return QColor(0xAB, 0x6B, 0xE0);
    case Accent::blue:
        return QColor(0x4A, 0x9F, 0xF5);
    case Accent::grey:
        return theme.textSecondary;
    }
    return theme.primary;
}

QColor DirectorPalette::withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}
