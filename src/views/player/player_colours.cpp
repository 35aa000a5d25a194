#include "views/player/player_colours.h"

#include "widgets/theme_colors.h"

QColor PlayerColours::amber() { return QColor(0xFB, 0xBF, 0x24); }
QColor PlayerColours::cyan() { return QColor(0x22, 0xD3, 0xEE); }
QColor PlayerColours::purple() { return QColor(0xA7, 0x8B, 0xFA); }
QColor PlayerColours::orange() { return QColor(0xF9, 0x73, 0x16); }

QColor PlayerColours::tierColour(qint64 tier) {
    switch (tier) {
    case 1:
        return QColor::fromRgba(0xFF10B981);
    case 2:
        return QColor::fromRgba(0xFF38BDF8);
    case 3:
        return QColor::fromRgba(0xFFFBBF24);
    case 4:
        return QColor::fromRgba(0xFFF97316);
    default:
        return QColor::fromRgba(0xFFEF4444);
    }
}

QColor PlayerColours::tone(Tone tone) {
    const AppThemeConfig& theme = ThemeColors::current();
    switch (tone) {
    case Tone::primary:
        return theme.primary;
    case Tone::success:
        return theme.success;
    case Tone::warning:
        return theme.warning;
    case Tone::danger:
        return theme.danger;
    case Tone::text:
        return theme.textPrimary;
    case Tone::secondary:
        return theme.textSecondary;
    case Tone::amber:
        return amber();
    case Tone::cyan:
        return cyan();
    case Tone::purple:
        return purple();
    case Tone::orange:
        return orange();
    case Tone::neutral:
        return theme.border;
    }
    return theme.textPrimary;
}

QColor PlayerColours::withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

QString PlayerColours::css(const QColor& colour) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}
