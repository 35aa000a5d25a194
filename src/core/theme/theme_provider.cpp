/*
 * Keeps the chosen preset and accent in memory and builds the theme from them afresh on each
 * request, so no cached theme can go stale. Startup fills both from the store; the setters replace
 * them, emit changed() and then write, so a directly connected slot already reads the new choice.
 * With a null store the choice still works but lasts only as long as the object.
 */
#include "core/theme/theme_provider.h"

#include "platform/preferences_store.h"

namespace {

constexpr qint64 kLargestArgb = 0xFFFFFFFFLL;

}  // namespace

ThemeProvider::ThemeProvider(PreferencesStore* store, AppThemePreset preset, QObject* parent)
    : QObject(parent), _store(store), _preset(preset) {}

// Nothing in this coroutine suspends, so the values are loaded and announced by the time the call
// returns.
QCoro::Task<void> ThemeProvider::init() {
    load();
    emit changed();
    co_return;
}

void ThemeProvider::load() {
    if (!_store)
        return;
    if (const std::optional<QString> name = _store->getString(QString::fromLatin1(kPresetKey)))
        _preset = appThemePresetFromName(*name).value_or(AppThemePreset::obsidianCyberpunk);

    // The store keeps 64-bit integers, so the unsigned 32-bit value is stored
    // as it is (never as a negative number); anything outside that range is
    // not a colour this program wrote.
    if (const std::optional<qint64> argb = _store->getInt(QString::fromLatin1(kCustomAccentKey))) {
        // Checked before the cast, which would drop the higher bits: 0x1FF000000 would pass as
        // 0xFF000000, opaque black.
        if (*argb >= 0 && *argb <= kLargestArgb)
            _customAccent = QColor::fromRgba(static_cast<QRgb>(*argb));
    }
}

QCoro::Task<void> ThemeProvider::setPreset(AppThemePreset preset) {
    _preset = preset;
    emit changed();
    if (_store)
        _store->setString(QString::fromLatin1(kPresetKey), appThemePresetName(preset));
    co_return;
}

QCoro::Task<void> ThemeProvider::setCustomAccent(std::optional<QColor> accent) {
    // An invalid colour becomes none before it is kept, so memory and store agree.
    if (accent && !accent->isValid())
        accent.reset();
    _customAccent = accent;
    emit changed();
    if (_store) {
        const QString key = QString::fromLatin1(kCustomAccentKey);
        if (accent)
            _store->setInt(key, static_cast<qint64>(accent->rgba()));
        else
            _store->remove(key);
    }
    co_return;
}

AppThemeConfig ThemeProvider::currentConfig() const {
    const AppThemeConfig config = AppThemes::getByPreset(_preset);
    if (_customAccent)
        return config.withPrimary(*_customAccent);
    return config;
}

ThemeData ThemeProvider::themeData() const { return currentConfig().toThemeData(); }
