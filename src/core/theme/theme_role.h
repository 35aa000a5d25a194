#pragma once

#include "core/theme/app_theme.h"

#include <QColor>

// A colour of a theme named by what it is for, so that something drawn later
// can look the colour up in whichever theme is in force by then.
enum class ThemeRole {
    primary,
    secondary,
    background,
    surface,
    border,
    textPrimary,
    textSecondary,
    success,
    warning,
    danger,
    onPrimary,
};

// The colour `theme` gives `role`.
QColor themeColour(const AppThemeConfig& theme, ThemeRole role);
