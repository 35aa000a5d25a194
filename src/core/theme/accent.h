#pragma once

#include "core/theme/app_theme.h"

#include <QColor>

// What a screen tints or marks something with. The first group are the
// theme's own colours by role, looked up in the theme in force, so a theme
// change reaches whatever paints with them. The rest are fixed hues that mean
// the same in every theme. They come in two families that differ on purpose:
// the Director's and the messenger's screens use the deeper hues (amber for
// tiers and pending requests, orange for clean-ups, purple for verification,
// blue for equipment), the Player's screens the lighter ones; each hue has a
// name of its own so that no screen changes colour by sharing a name. Every
// accent but `text` and `neutral` comes in the shade of it that reads as text
// in the theme (AppThemeConfig::readable): a hue too light for the light
// theme's white comes deeper there, one too dark for a dark theme lighter.
enum class Accent {
    primary,
    success,
    warning,
    danger,
    text,        // the theme's primary text
    grey,        // the theme's secondary text
    neutral,     // the theme's border: a shade rather than a colour
    amber,       // #FFB300
    orange,      // #FB8C00
    purple,      // #AB6BE0
    blue,        // #4A9FF5
    lightAmber,  // #FBBF24
    redOrange,   // #F97316
    violet,      // #A78BFA
    cyan,        // #22D3EE
};

QColor accentColour(Accent accent, const AppThemeConfig& theme);
