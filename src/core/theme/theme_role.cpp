/*
 * Looks a role up in the given theme with a switch; onPrimary is the one colour obtained from a
 * call instead of a field.
 */
#include "core/theme/theme_role.h"

QColor themeColour(const AppThemeConfig& theme, ThemeRole role) {
    switch (role) {
    case ThemeRole::primary:
        return theme.primary;
    case ThemeRole::secondary:
        return theme.secondary;
    case ThemeRole::background:
        return theme.background;
    case ThemeRole::surface:
        return theme.surface;
    case ThemeRole::border:
        return theme.border;
    case ThemeRole::textPrimary:
        return theme.textPrimary;
    case ThemeRole::textSecondary:
        return theme.textSecondary;
    case ThemeRole::success:
        return theme.success;
    case ThemeRole::warning:
        return theme.warning;
    case ThemeRole::danger:
        return theme.danger;
    case ThemeRole::onPrimary:
        return theme.onPrimary();
    }
    // Reached only by a value that is no enumerator, such as a cast integer. Without a default
    // label, compilers can warn when a new role has no case.
    return theme.textPrimary;
}
