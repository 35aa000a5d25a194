#pragma once

#include "core/sound/alarm_sound_preset.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppServices;
class ColourSwatch;
class IconLabel;
class WrappingLabel;
class PairingIdentitySection;
class QAbstractButton;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;
class SettingsRow;
class Switch;

// The Settings tab of both roles: the pairing identity, the background link,
// audio alerts and the alarm sound, the theme preset, the accent colour, the
// PIN lock and the panic disguise. Every change goes to the service that owns
// it; the page is built once and updated in place when the theme, the
// security state or the link announce a change. The sound and battery-saver
// settings announce nothing, so the page keeps copies it refreshes after
// each change of its own.
// objectNames: "settingsView", "backgroundSwitch", "backgroundTitle",
// "backgroundLine", "audioAlertsSwitch", "audioAlertsLine", "customSoundName",
// "customSoundPreview", "customSoundRadio", "customSoundRemove",
// "customSoundUpload", "presetRow_<name>", "presetPreview_<name>",
// "presetRadio_<name>", "themeCard_<preset>", "accentSwatch_<RRGGBB>",
// "accentReset", "pinLockRow", "pinLockStatus", "panicTestRow", "disguiseTip".
class SettingsView : public QWidget {
    Q_OBJECT
public:
    // Asks the user for one sound file and hands back its path, or an empty
    // text when nothing was chosen. Replaceable so tests pick without a dialog.
    using FilePicker = std::function<void(QWidget* context, std::function<void(const QString& path)> done)>;

    explicit SettingsView(AppServices* services, QWidget* parent = nullptr);

    static const QList<QColor>& accentColours();

    // Where picked sounds are copied (the Documents folder's custom_sounds).
    QString soundsFolder;
    FilePicker pickFile;

    PairingIdentitySection* identitySection() const { return _identity; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* _buildBackgroundSection();
    QWidget* _buildAudioSection();
    QWidget* _buildThemeSection();
    QWidget* _buildAccentSection();
    QWidget* _buildSecuritySection();

    void _refreshSoundState();
    void _applySound();
    void _applyBackground();
    void _applyTheme();
    void _applySecurity();
    void _restyleSectionHeaders();
    void _choosePreset(AlarmSoundPreset preset);
    void _chooseCustom();
    void _pickAndSetCustomSound();
    void _importPickedSound(const QString& path);
    void _showPinSetupDialog();
    void _notify(const QString& text);

    AppServices* _services;
    // Copies of the settings that announce nothing.
    AlarmSoundPreset _selectedPreset = AlarmSoundPreset::melodicChime;
    bool _customSelected = false;
    std::optional<QString> _customName;
    bool _alertsEnabled = false;
    bool _batterySaverOn = true;

    PairingIdentitySection* _identity = nullptr;
    Switch* _backgroundSwitch = nullptr;
    IconLabel* _backgroundIcon = nullptr;
    QLabel* _backgroundTitle = nullptr;
    QLabel* _backgroundLine = nullptr;
    Switch* _alertsSwitch = nullptr;
    IconLabel* _alertsIcon = nullptr;
    QLabel* _alertsLine = nullptr;
    IconLabel* _customIcon = nullptr;
    WrappingLabel* _customNameLabel = nullptr;
    QToolButton* _customPreview = nullptr;
    QRadioButton* _customRadio = nullptr;
    QPushButton* _customRemove = nullptr;
    QPushButton* _customUpload = nullptr;
    struct PresetRow {
        SettingsRow* row = nullptr;
        IconLabel* icon = nullptr;
        QLabel* label = nullptr;
        QToolButton* preview = nullptr;
        QRadioButton* radio = nullptr;
    };
    QHash<int, PresetRow> _presetRows;
    struct ThemeCard {
        SettingsRow* card = nullptr;
        ColourSwatch* swatch = nullptr;
        QLabel* name = nullptr;
        IconLabel* check = nullptr;
    };
    QHash<int, ThemeCard> _themeCards;
    QList<ColourSwatch*> _accentSwatches;
    ColourSwatch* _accentReset = nullptr;
    IconLabel* _pinIcon = nullptr;
    QLabel* _pinStatus = nullptr;
    IconLabel* _pinChevron = nullptr;
    IconLabel* _panicIcon = nullptr;
    QList<QLabel*> _sectionHeaders;
};
