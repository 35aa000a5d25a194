/*
 * Turns an accent into the colour to paint with under a given theme: role accents are looked up in
 * the theme, the others start from a constant hue, and all but two results then pass through the
 * theme's contrast adjustment.
 */
#include "core/theme/accent.h"

#include "core/theme/theme_role.h"

namespace {

QColor fixedHue(Accent accent) {
    switch (accent) {
    case Accent::amber:
        return QColor(0xFF, 0xB3, 0x00);
    case Accent::orange:
        return QColor(0xFB, 0x8C, 0x00);
    case Accent::purple:
        return QColor(0xAB, 0x6B, 0xE0);
    case Accent::blue:
        return QColor(0x4A, 0x9F, 0xF5);
    case Accent::lightAmber:
        return QColor(0xFB, 0xBF, 0x24);
    case Accent::redOrange:
        return QColor(0xF9, 0x73, 0x16);
    case Accent::violet:
        return QColor(0xA7, 0x8B, 0xFA);
    case Accent::cyan:
        return QColor(0x22, 0xD3, 0xEE);
    // Role accents would get an invalid QColor; accentColour resolves them itself and never passes
    // one here.
    default:
        return {};
    }
}

}  // namespace

QColor accentColour(Accent accent, const AppThemeConfig& theme) {
    switch (accent) {
    case Accent::text:
        return themeColour(theme, ThemeRole::textPrimary);
    case Accent::neutral:
        return themeColour(theme, ThemeRole::border);
    // The colours that also colour text come in the shade that reads in the theme.
    case Accent::primary:
        return theme.readable(themeColour(theme, ThemeRole::primary));
    case Accent::success:
        return theme.readable(themeColour(theme, ThemeRole::success));
    case Accent::warning:
        return theme.readable(themeColour(theme, ThemeRole::warning));
    case Accent::danger:
        return theme.readable(themeColour(theme, ThemeRole::danger));
    case Accent::grey:
        return theme.readable(themeColour(theme, ThemeRole::textSecondary));
    // An accent without a case above lands here, so a new fixed hue needs its case in fixedHue
    // alone, while a new role accent needs one in this switch.
    default:
        return theme.readable(fixedHue(accent));
    }
}
