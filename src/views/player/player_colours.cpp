/*
 * Turns accents and tier numbers into colours for the theme in force at the moment of the call.
 * Nothing is cached, so a caller that keeps a colour has to ask again after a theme change.
 */
#include "views/player/player_colours.h"

#include "widgets/theme_colors.h"

QColor PlayerColours::amber() { return tone(Accent::lightAmber); }
QColor PlayerColours::cyan() { return tone(Accent::cyan); }
QColor PlayerColours::purple() { return tone(Accent::violet); }
QColor PlayerColours::orange() { return tone(Accent::redOrange); }

namespace {

// Tiers outside 1 to 4, zero and negative numbers included, take the default.
QColor tierHue(qint64 tier) {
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

}  // namespace

QColor PlayerColours::tierColour(qint64 tier) { return ThemeColors::current().readable(tierHue(tier)); }

QColor PlayerColours::tone(Accent tone) { return accentColour(tone, ThemeColors::current()); }

QColor PlayerColours::withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// Alpha is written on the 0 to 255 scale: a colour from withAlpha(colour, 0.5) ends in 128, an
// opaque one in 255.
QString PlayerColours::css(const QColor& colour) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}
