#pragma once

#include "core/theme/app_theme.h"
#include "platform/store_keys.h"

#include <QColor>
#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

class PreferencesStore;

// The user's choice of colour preset and accent colour, kept in the
// preferences store, and the theme it makes. Every change is announced with
// changed() before it is written, so a failed write still leaves the new
// choice on screen until the application ends.
class ThemeProvider : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPresetKey = storekeys::themePreset.name;
    // The accent as one 32-bit ARGB value (alpha in the top byte) in an integer.
    static constexpr const char* kCustomAccentKey = storekeys::customAccentColor.name;

    explicit ThemeProvider(PreferencesStore* store, AppThemePreset preset = AppThemePreset::obsidianCyberpunk,
                           QObject* parent = nullptr);

    // Loads the stored preset and accent, then announces. A preset name that
    // names no preset selects obsidianCyberpunk; a missing preset keeps the one
    // given at creation. An accent stored as another kind than an integer, or
    // an integer that is no 32-bit colour, is left out.
    QCoro::Task<void> init();
    QCoro::Task<void> setPreset(AppThemePreset preset);
    // None (or an invalid colour) removes the accent and its stored value.
    QCoro::Task<void> setCustomAccent(std::optional<QColor> accent);

    AppThemePreset preset() const { return _preset; }
    std::optional<QColor> customAccent() const { return _customAccent; }
    // The selected preset, its primary colour replaced by the accent when one is set.
    AppThemeConfig currentConfig() const;
    ThemeData themeData() const;

signals:
    void changed();

private:
    void load();

    PreferencesStore* _store = nullptr;
    AppThemePreset _preset = AppThemePreset::obsidianCyberpunk;
    std::optional<QColor> _customAccent;
};
