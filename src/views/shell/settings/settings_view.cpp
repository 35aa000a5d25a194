/*
 * Builds the scrolling settings page and keeps its controls in step with the services behind them.
 * The constructor creates the sections with the _build functions and then fills in texts, icons
 * and check marks with the _apply functions, which need the widgets to exist. A user's action goes
 * to a service first. Sound and battery saver state is read back straight after, while theme and
 * security redraw on their service's changed signal, so the page shows what the services report
 * and not what was clicked.
 */
#include "views/shell/settings/settings_view.h"

#include "app/app_services.h"
#include "core/security/security_service.h"
#include "core/sound/sound_service.h"
#include "core/theme/theme_provider.h"
#include "link/background_link_service.h"
#include "views/shell/panic_decoy_view.h"
#include "views/shell/settings/colour_swatch.h"
#include "views/shell/settings/custom_sound_import.h"
#include "views/shell/settings/pairing_identity_section.h"
#include "views/shell/settings/pin_setup_dialog.h"
#include "views/shell/settings/settings_row.h"
#include "widgets/card.h"
#include "widgets/floating_notice.h"
#include "widgets/flow_layout.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/repolish.h"
#include "widgets/switch.h"
#include "widgets/system_file_dialog.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Amber is the colour of the warnings on this page whatever the theme.
const QColor kAmber(0xF5, 0x9E, 0x0B);

// An empty role leaves the property unset instead of setting it to an empty string.
QLabel* textLabel(const QString& text, const QString& role, QWidget* parent) {
    auto* label = new WrappingLabel(text, parent);
    if (!role.isEmpty())
        label->setProperty("role", role);
    return label;
}

// The fixed size keeps the space taken when the label has no icon, so the text beside it doesn't
// move when an icon comes or goes.
IconLabel* iconLabel(QWidget* parent, int size = 24) {
    auto* label = new IconLabel(QString(), ThemeRole::primary, size, parent);
    label->setFixedSize(size, size);
    return label;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    // The frame's own line is switched off by the style below; what shows is the background
    // filling the single pixel of height.
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: palette(alternate-base); border: none;"));
    return line;
}

// The button has an icon and no text, so the tip is also its accessible name.
QToolButton* playButton(const QString& objectName, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIconSize(QSize(22, 22));
    button->setIcon(Icons::icon(QStringLiteral("play"), ThemeRole::primary));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// An icon in the theme's primary colour, in the secondary text dimmed, or in a fixed colour.
Icons::Ink primary() { return Icons::roleInk(ThemeRole::primary); }

Icons::Ink dimmed() { return Icons::roleInk(ThemeRole::textSecondary, 0.7); }

Icons::Ink fixed(const QColor& colour) {
    // Captures a copy, because the ink can be called long after the caller's colour is gone.
    return [colour] { return colour; };
}

// The platform's own file dialog, opened without an event loop of its own.
void openFileDialog(QWidget* context, std::function<void(const QString&)> done) {
    SystemFileDialog::choosePath(context,
                                 FileDialogRequest{.mode = FileDialogRequest::Mode::open,
                                                   .title = QStringLiteral("Choose an alarm sound"),
                                                   .nameFilter = CustomSoundImport::fileDialogFilter(),
                                                   .place = QStandardPaths::MusicLocation,
                                                   .suggestedName = {}},
                                 std::move(done));
}

}  // namespace

// Built on the first call and shared after that. _buildAccentSection() makes one swatch for each
// entry, in this order.
const QList<QColor>& SettingsView::accentColours() {
    static const QList<QColor> colours{QColor(0xFF00F0FF), QColor(0xFFBD00FF), QColor(0xFFE11D48), QColor(0xFF10B981),
                                       QColor(0xFFF59E0B), QColor(0xFF38BDF8), QColor(0xFFFAFAFA)};
    return colours;
}

// The services object must not be null and must outlive the view: it is read here and again on
// later theme, security and PIN events. soundsFolder and pickFile only get defaults here; they are
// read when a sound is picked, so a value assigned after construction still counts.
SettingsView::SettingsView(AppServices* services, QWidget* parent)
    : QWidget(parent), soundsFolder(CustomSoundImport::defaultFolder()), pickFile(openFileDialog), _services(services) {
    setObjectName(QStringLiteral("settingsView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    // The canvas follows the width of the viewport. With the horizontal scroll bar off, long texts
    // have to wrap to stay readable, which is why the labels here are mostly wrapping ones.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* canvas = new QWidget;
    scroll->setWidget(canvas);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(16, 16, 16, 32);
    auto* column = new QWidget(canvas);
    column->setMaximumWidth(760);
    // The 1:100:1 stretch gives the column nearly all the width until it reaches its maximum, and
    // the rest then goes to the two sides. On a canvas 1000 px wide the margins leave 968; the
    // column takes 760 and about 104 px remain on each side.
    centring->addStretch(1);
    centring->addWidget(column, 100);
    centring->addStretch(1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("Preferences & Settings"), column);
    title->setProperty("role", QStringLiteral("title"));
    layout->addWidget(title);
    layout->addSpacing(6);

    // Adds a header and its body at the end of the column, so the order of the calls below is the
    // order on the page. Bodies made without a parent get one when the layout takes them. The
    // lambda captures locals by reference and must not be kept beyond the constructor.
    auto section = [&](const QString& header, QWidget* body) {
        auto* label = new QLabel(header, column);
        label->setObjectName(QStringLiteral("sectionHeader"));
        label->setWordWrap(true);
        QFont font = label->font();
        font.setBold(true);
        font.setPixelSize(13);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        label->setFont(font);
        // The link colour is the primary colour in the shade that reads as text.
        label->setStyleSheet(QStringLiteral("color: palette(link);"));
        // Kept so that _restyleSectionHeaders() can reach the headers when the theme changes.
        _sectionHeaders.append(label);
        layout->addSpacing(10);
        layout->addWidget(label);
        layout->addWidget(body);
    };

    _identity = new PairingIdentitySection(services->sync(), column);
    section(QStringLiteral("MY PERSONAL PAIRING IDENTITY"), _identity);
    section(QStringLiteral("BACKGROUND LINK & BATTERY SAVER"), _buildBackgroundSection());
    section(QStringLiteral("AUDIO & CHIME ALERTS"), _buildAudioSection());
    section(QStringLiteral("THEME PRESETS"), _buildThemeSection());
    section(QStringLiteral("ACCENT COLOR OVERRIDE"), _buildAccentSection());
    section(QStringLiteral("SECURITY & DISGUISE"), _buildSecuritySection());
    layout->addStretch(1);

    // These two signals drive later redraws. The view is the receiver, so the connections end with
    // it.
    connect(services->theme(), &ThemeProvider::changed, this, &SettingsView::_applyTheme);
    connect(services->security(), &SecurityService::changed, this, &SettingsView::_applySecurity);

    // First fill of the finished page. _applyBackground() reads only this member and doesn't ask
    // the service, so the member has to be set before that call.
    _batterySaverOn = BackgroundLinkService::batterySaver();
    _refreshSoundState();
    _applyBackground();
    _applyTheme();
    _applySecurity();
    _restyleSectionHeaders();
}

void SettingsView::_notify(const QString& text) { FloatingNotice::show(this, text); }

// ---- background link ----

QWidget* SettingsView::_buildBackgroundSection() {
    auto* card = new Card;
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    _backgroundIcon = iconLabel(card, 28);
    row->addWidget(_backgroundIcon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    _backgroundTitle = textLabel(QString(), QStringLiteral("heading"), card);
    _backgroundTitle->setObjectName(QStringLiteral("backgroundTitle"));
    text->addWidget(_backgroundTitle);
    _backgroundLine = textLabel(QString(), QStringLiteral("secondary"), card);
    _backgroundLine->setObjectName(QStringLiteral("backgroundLine"));
    text->addWidget(_backgroundLine);
    row->addLayout(text, 1);
    _backgroundSwitch = new Switch(card);
    _backgroundSwitch->setObjectName(QStringLiteral("backgroundSwitch"));
    _backgroundSwitch->setAccessibleName(QStringLiteral("Keep Connected in Background"));
    row->addWidget(_backgroundSwitch, 0, Qt::AlignVCenter);
    card->body()->addLayout(row);
    // The switch stands for the live link, the opposite of the stored setting: switching it on
    // asks for saver = false. The setting is read back after the write. If it still says true,
    // _applyBackground() puts the switch back to off and the notice reports the failure.
    connect(_backgroundSwitch, &Switch::clicked, this, [this](bool on) {
        const bool saver = !on;
        BackgroundLinkService::setBatterySaver(saver);
        _batterySaverOn = BackgroundLinkService::batterySaver();
        _applyBackground();
        if (_batterySaverOn != saver)
            _notify(QStringLiteral("Could not change the battery saver"));
        else if (saver)
            _notify(QStringLiteral("🔋 Battery Saver ON: Background service stopped."));
        else
            _notify(QStringLiteral("📡 Live link ON while the app is open. The desktop app has no background service."));
    });
    return card;
}

// The desktop build runs no background service: with the saver off the link
// is live only while the window is open, and the card says exactly that.
void SettingsView::_applyBackground() {
    // Inverted for the same reason as in the click handler: a checked switch means the saver is
    // off.
    _backgroundSwitch->setChecked(!_batterySaverOn);
    if (_batterySaverOn) {
        _backgroundTitle->setText(QStringLiteral("Battery Saver Mode (Active)"));
        _backgroundLine->setText(
            QStringLiteral("Background service stopped to conserve battery. Orders & messages will "
                           "catch up automatically whenever you open the app."));
    } else {
        _backgroundTitle->setText(QStringLiteral("Keep Connected in Background"));
        _backgroundLine->setText(
            BackgroundLinkService::kRunsBackgroundService
                ? QStringLiteral(
                      "Background service active. Orders, directives, and approvals will trigger notifications & "
                      "alerts even when the app is completely closed.")
                : QStringLiteral(
                      "Live link while Quenvix is open: directives and approvals arrive in real time. The desktop "
                      "app runs no background service, so after it is closed they catch up when you open it."));
    }
    // The icon changes along with the texts: amber while the saver holds the link back, the
    // theme's primary colour while it is live.
    _backgroundIcon->setIcon(_batterySaverOn ? QStringLiteral("battery_saver") : QStringLiteral("wifi"),
                             _batterySaverOn ? fixed(kAmber) : primary());
}

// ---- audio ----

QWidget* SettingsView::_buildAudioSection() {
    // Only creates the three cards and their connections. What is checked, shown or written on
    // them is left to _applySound(), so the same code serves the first fill and each later change.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    // Alerts.
    auto* alerts = new Card(box);
    auto* alertsRow = new QHBoxLayout;
    alertsRow->setSpacing(14);
    _alertsIcon = iconLabel(alerts, 28);
    alertsRow->addWidget(_alertsIcon, 0, Qt::AlignTop);
    auto* alertsText = new QVBoxLayout;
    alertsText->setSpacing(4);
    alertsText->addWidget(textLabel(QStringLiteral("Audible Chime Alerts"), QStringLiteral("heading"), alerts));
    _alertsLine = textLabel(QString(), QStringLiteral("secondary"), alerts);
    _alertsLine->setObjectName(QStringLiteral("audioAlertsLine"));
    alertsText->addWidget(_alertsLine);
    alertsRow->addLayout(alertsText, 1);
    _alertsSwitch = new Switch(alerts);
    _alertsSwitch->setObjectName(QStringLiteral("audioAlertsSwitch"));
    _alertsSwitch->setAccessibleName(QStringLiteral("Audible Chime Alerts"));
    alertsRow->addWidget(_alertsSwitch, 0, Qt::AlignVCenter);
    alerts->body()->addLayout(alertsRow);
    // The new value is stored first and then read back with the rest of the sound state, so the
    // switch, line and icon follow what the service holds.
    connect(_alertsSwitch, &Switch::clicked, this, [this](bool on) {
        SoundService::setAudioAlertsEnabled(on);
        _refreshSoundState();
    });
    layout->addWidget(alerts);

    // Custom sound.
    auto* custom = new Card(box);
    auto* customRow = new QHBoxLayout;
    customRow->setSpacing(12);
    _customIcon = iconLabel(custom, 28);
    customRow->addWidget(_customIcon, 0, Qt::AlignVCenter);
    auto* customText = new QVBoxLayout;
    customText->setSpacing(2);
    customText->addWidget(textLabel(QStringLiteral("Custom Sound File"), QStringLiteral("heading"), custom));
    // The hint or the file's name, wrapped beside the preview and the choice.
    _customNameLabel = new WrappingLabel(custom);
    _customNameLabel->setObjectName(QStringLiteral("customSoundName"));
    // The label shows the name of a user's file. With automatic format detection, a name
    // containing something like "<b>" could be rendered as markup.
    _customNameLabel->setTextFormat(Qt::PlainText);
    customText->addWidget(_customNameLabel);
    customRow->addLayout(customText, 1);
    _customPreview = playButton(QStringLiteral("customSoundPreview"), QStringLiteral("Preview Custom Sound"), custom);
    connect(_customPreview, &QToolButton::clicked, this, [] { SoundService::playCustomSound(); });
    customRow->addWidget(_customPreview);
    _customRadio = new QRadioButton(custom);
    _customRadio->setObjectName(QStringLiteral("customSoundRadio"));
    // Qt's automatic exclusivity covers only radio buttons with the same parent, and this one and
    // the presets sit in different widgets. _applySound() sets them all instead, which keeps at
    // most one checked.
    _customRadio->setAutoExclusive(false);
    _customRadio->setAccessibleName(QStringLiteral("Use the custom sound"));
    connect(_customRadio, &QRadioButton::clicked, this, &SettingsView::_chooseCustom);
    customRow->addWidget(_customRadio);
    custom->body()->addLayout(customRow);
    auto* customButtons = new QHBoxLayout;
    customButtons->addStretch(1);
    _customRemove = new QPushButton(QStringLiteral("Remove"), custom);
    _customRemove->setObjectName(QStringLiteral("customSoundRemove"));
    _customRemove->setProperty("variant", QStringLiteral("text"));
    _customRemove->setStyleSheet(QStringLiteral("QPushButton { color: palette(bright-text); }"));
    _customRemove->setAccessibleName(QStringLiteral("Remove"));
    _customRemove->setIcon(Icons::icon(QStringLiteral("delete"), ThemeRole::danger));
    // Once no custom name is left, the refresh hides this button together with the preview and the
    // radio button, and the upload button goes back to its first caption.
    connect(_customRemove, &QPushButton::clicked, this, [this] {
        SoundService::clearCustomSound();
        _refreshSoundState();
    });
    customButtons->addWidget(_customRemove);
    _customUpload = new QPushButton(custom);
    _customUpload->setObjectName(QStringLiteral("customSoundUpload"));
    _customUpload->setProperty("variant", QStringLiteral("outlined"));
    _customUpload->setIcon(Icons::icon(QStringLiteral("upload"), ThemeRole::primary));
    connect(_customUpload, &QPushButton::clicked, this, &SettingsView::_pickAndSetCustomSound);
    customButtons->addWidget(_customUpload);
    custom->body()->addLayout(customButtons);
    layout->addWidget(custom);

    // Presets.
    auto* presets = new Card(box);
    presets->body()->setSpacing(2);
    presets->body()->setContentsMargins(6, 6, 6, 6);
    const QList<AlarmSoundPreset>& all = AlarmSoundPresets::all();
    for (int i = 0; i < all.size(); ++i) {
        // Copied into a local so that each row's handlers capture their own preset.
        const AlarmSoundPreset preset = all[i];
        const QString name = AlarmSoundPresets::name(preset);
        PresetRow r;
        r.row = new SettingsRow(presets);
        r.row->setObjectName(QStringLiteral("presetRow_") + name);
        r.row->setAccessibleName(AlarmSoundPresets::label(preset));
        r.icon = iconLabel(r.row, 22);
        // Icon and label are passive, so a click on them counts as a click on the row. The preview
        // button goes straight into content() further down and keeps its clicks: it plays the
        // sound without choosing it.
        r.row->addPassive(r.icon);
        r.label = new QLabel(AlarmSoundPresets::label(preset), r.row);
        r.row->addPassive(r.label, 1);
        r.preview = playButton(QStringLiteral("presetPreview_") + name, QStringLiteral("Preview / Test Sound"), r.row);
        connect(r.preview, &QToolButton::clicked, this, [preset] { SoundService::playPreset(preset); });
        r.row->content()->addWidget(r.preview);
        r.radio = new QRadioButton(r.row);
        r.radio->setObjectName(QStringLiteral("presetRadio_") + name);
        // Without exclusivity a click on the checked radio button unchecks it. The click also runs
        // _choosePreset(), whose refresh checks it again.
        r.radio->setAutoExclusive(false);
        r.radio->setAccessibleName(AlarmSoundPresets::label(preset));
        connect(r.radio, &QRadioButton::clicked, this, [this, preset] { _choosePreset(preset); });
        r.row->content()->addWidget(r.radio);
        // A click on the radio button is taken by that button and doesn't reach the row, so the
        // two connections don't choose the preset twice for one click.
        connect(r.row, &SettingsRow::clicked, this, [this, preset] { _choosePreset(preset); });
        presets->body()->addWidget(r.row);
        // Lines go only between rows: three presets would get two, with none after the last.
        if (i + 1 < all.size())
            presets->body()->addWidget(divider(presets));
        // The preset's integer value is the key that _applySound() compares with the selected
        // preset.
        _presetRows.insert(int(preset), r);
    }
    layout->addWidget(presets);
    return box;
}

// Takes a fresh copy of the sound service's state and redraws from it. Call it after each change
// made through the service; calling _applySound() alone would show the old copy.
void SettingsView::_refreshSoundState() {
    _selectedPreset = SoundService::currentPreset();
    _customSelected = SoundService::useCustomSound();
    _customName = SoundService::customSoundName();
    _alertsEnabled = SoundService::audioAlertsEnabled();
    _applySound();
}

// Redraws the audio cards from the members without asking the service, so it can also run when
// only the colours have changed.
void SettingsView::_applySound() {
    const AppThemeConfig& theme = ThemeColors::current();
    _alertsSwitch->setChecked(_alertsEnabled);
    _alertsLine->setText(
        _alertsEnabled ? QStringLiteral("Audible sound alert plays for incoming directives and timer completions.")
                       : QStringLiteral("Muted. Directives arrive silently with visual & system notifications only. "
                                        "(Default: Off)"));
    _alertsIcon->setIcon(_alertsEnabled ? QStringLiteral("volume_up") : QStringLiteral("volume_off"),
                         _alertsEnabled ? primary() : dimmed());

    // Having a custom sound and using it are separate: this flag decides which controls are
    // visible, while _customSelected decides the icon's colour and the radio button.
    const bool hasCustom = _customName.has_value();
    _customIcon->setIcon(QStringLiteral("music_note"), _customSelected ? primary() : dimmed());
    if (hasCustom) {
        _customNameLabel->setText(*_customName);
        _customNameLabel->setStyleSheet(QStringLiteral("color: palette(link);"));
    } else {
        // A hint, quieter than the heading above it.
        _customNameLabel->setText(QStringLiteral("Upload any MP3, WAV, M4A, OGG, FLAC, or AAC"));
        // The colour is written into the style as a fixed value such as #aabbcc, so it doesn't
        // follow the palette as palette(link) does above. changeEvent() calls this function again
        // to renew it.
        _customNameLabel->setStyleSheet(
            QStringLiteral("color: %1; font-size: 12px;").arg(theme.textSecondary.name(QColor::HexRgb)));
    }
    _customPreview->setVisible(hasCustom);
    _customRadio->setVisible(hasCustom);
    _customRadio->setChecked(_customSelected);
    _customRemove->setVisible(hasCustom);
    _customUpload->setText(hasCustom ? QStringLiteral("Change Sound") : QStringLiteral("Upload Audio File"));
    // The caption switches between two texts, so the accessible name is copied from it each time.
    _customUpload->setAccessibleName(_customUpload->text());

    for (auto it = _presetRows.begin(); it != _presetRows.end(); ++it) {
        // While the custom sound is in use no preset row is active, even though _selectedPreset
        // still holds a preset.
        const bool active = !_customSelected && it.key() == int(_selectedPreset);
        PresetRow& r = it.value();
        r.icon->setIcon(active ? QStringLiteral("volume_up") : QStringLiteral("music_note"),
                        active ? primary() : dimmed());
        QFont font = r.label->font();
        font.setBold(active);
        r.label->setFont(font);
        r.radio->setChecked(active);
    }
}

// Previews and choices play whatever the audio-alerts switch says.
void SettingsView::_choosePreset(AlarmSoundPreset preset) {
    // The choice is stored and shown before the sound plays. The refresh also corrects the radio
    // button, which the click itself may have toggled.
    SoundService::selectPreset(preset);
    _refreshSoundState();
    SoundService::playPreset(preset);
}

void SettingsView::_chooseCustom() {
    const std::optional<QString> path = SoundService::customSoundPath();
    // Nothing to switch to, but the click has already toggled the radio button, so the refresh
    // puts it back to the real state.
    if (!path || !_customName) {
        _refreshSoundState();
        return;
    }
    // Nothing is copied here: the path and name the service already holds are passed to it again
    // to make the custom sound the chosen one.
    SoundService::setCustomSound(*path, *_customName);
    _refreshSoundState();
    SoundService::playCustomSound();
}

void SettingsView::_pickAndSetCustomSound() {
    // Calling an empty std::function would throw, so without a picker the button does nothing.
    if (!pickFile)
        return;
    // The picker may answer after the page has been destroyed, so the callback holds a weak
    // pointer and then drops the answer.
    QPointer<SettingsView> self(this);
    pickFile(this, [self](const QString& path) {
        if (self)
            self->_importPickedSound(path);
    });
}

void SettingsView::_importPickedSound(const QString& path) {
    if (path.isEmpty())
        return;  // cancelled: no message, nothing changes
    // The name shown comes from the file the user picked, while the path stored below is that of
    // the copy in soundsFolder. Picking /music/bell.mp3 shows "bell.mp3".
    const QString name = QFileInfo(path).fileName();
    const CustomSoundImport::Result copied = CustomSoundImport::importFile(path, soundsFolder);
    // Leaves before the service is touched, so a failed import keeps the sound that was chosen
    // before.
    if (!copied.error.isEmpty()) {
        _notify(QStringLiteral("Could not load sound file: ") + copied.error);
        return;
    }
    // From here on the copy is used, both as the stored path and for the playback below.
    SoundService::setCustomSound(copied.path, name);
    _refreshSoundState();
    SoundService::playCustomSound(copied.path);
    _notify(QStringLiteral("Custom alarm sound \"") + name + QStringLiteral("\" loaded & activated!"));
}

// ---- theme and accent ----

QWidget* SettingsView::_buildThemeSection() {
    // Makes one card for each theme; which of them is marked as chosen is left to _applyTheme().
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const AppThemeConfig& config : AppThemes::all()) {
        ThemeCard c;
        c.card = new SettingsRow(box);
        c.card->setCard(true);
        c.card->setObjectName(QStringLiteral("themeCard_") + appThemePresetName(config.preset));
        c.card->setAccessibleName(config.name);
        c.swatch = new ColourSwatch(ColourSwatch::Kind::colour, config.primary, 26, c.card);
        c.swatch->setRing(config.secondary);
        // The swatch only shows the theme's colours. It takes no keyboard focus, and as a passive
        // widget it lets clicks through to the card.
        c.swatch->setFocusPolicy(Qt::NoFocus);
        c.swatch->setAccessibleName(config.name + QStringLiteral(" colours"));
        c.card->addPassive(c.swatch);
        c.name = new QLabel(config.name, c.card);
        c.card->addPassive(c.name, 1);
        c.check = iconLabel(c.card, 22);
        c.card->addPassive(c.check);
        const AppThemePreset preset = config.preset;
        QPointer<ThemeProvider> theme = _services->theme();
        // Only passes the choice on. The highlight moves when the provider's changed signal
        // reaches _applyTheme().
        connect(c.card, &SettingsRow::clicked, this, [theme, preset] {
            if (theme)
                theme->setPreset(preset);
        });
        layout->addWidget(c.card);
        // Keyed by the preset's integer value, which _applyTheme() compares with the current one.
        _themeCards.insert(int(preset), c);
    }
    return box;
}

QWidget* SettingsView::_buildAccentSection() {
    auto* card = new Card;
    auto* row = new QWidget(card);
    auto* flow = new FlowLayout(row, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    QPointer<ThemeProvider> theme = _services->theme();
    for (const QColor& colour : accentColours()) {
        auto* swatch = new ColourSwatch(ColourSwatch::Kind::colour, colour, 36, row);
        // The name has the form #00f0ff; dropping the first character and changing to upper case
        // gives "accentSwatch_00F0FF".
        swatch->setObjectName(QStringLiteral("accentSwatch_") + colour.name(QColor::HexRgb).mid(1).toUpper());
        swatch->setAccessibleName(QStringLiteral("Accent ") + colour.name(QColor::HexRgb).toUpper());
        connect(swatch, &ColourSwatch::clicked, this, [theme, colour] {
            if (theme)
                theme->setCustomAccent(colour);
        });
        flow->addWidget(swatch);
        _accentSwatches.append(swatch);
    }
    // Has no colour of its own, hence the invalid QColor. Clicking it sets the accent to no value,
    // which is different from choosing a colour that equals the theme's.
    _accentReset = new ColourSwatch(ColourSwatch::Kind::reset, QColor(), 36, row);
    _accentReset->setObjectName(QStringLiteral("accentReset"));
    _accentReset->setAccessibleName(QStringLiteral("Reset accent colour"));
    _accentReset->setToolTip(QStringLiteral("Use the theme's own colour"));
    connect(_accentReset, &ColourSwatch::clicked, this, [theme] {
        if (theme)
            theme->setCustomAccent(std::nullopt);
    });
    flow->addWidget(_accentReset);
    card->body()->addWidget(row);
    return card;
}

// Runs once from the constructor and then on each changed signal, and goes through all cards and
// swatches so that the earlier choice loses its mark.
void SettingsView::_applyTheme() {
    const ThemeProvider* theme = _services->theme();
    for (auto it = _themeCards.begin(); it != _themeCards.end(); ++it) {
        const bool selected = it.key() == int(theme->preset());
        ThemeCard& c = it.value();
        c.card->setHighlighted(selected);
        QFont font = c.name->font();
        font.setBold(selected);
        c.name->setFont(font);
        // An empty name takes the check mark away but leaves the label in place, so the card keeps
        // its layout.
        c.check->setIconName(selected ? QStringLiteral("check_circle") : QString());
    }
    const std::optional<QColor> accent = theme->customAccent();
    // Compared by RGBA value. An accent that is not in accentColours() marks no swatch, and the
    // reset swatch isn't marked either, because that one stands for no accent at all.
    for (ColourSwatch* swatch : _accentSwatches)
        swatch->setSelected(accent && accent->rgba() == swatch->fill().rgba());
    _accentReset->setSelected(!accent.has_value());
    _restyleSectionHeaders();
}

// ---- security ----

QWidget* SettingsView::_buildSecuritySection() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* card = new Card(box);
    card->body()->setContentsMargins(6, 6, 6, 6);
    card->body()->setSpacing(2);

    auto* pinRow = new SettingsRow(card);
    pinRow->setObjectName(QStringLiteral("pinLockRow"));
    pinRow->setAccessibleName(QStringLiteral("App Launch PIN Lock"));
    _pinIcon = iconLabel(pinRow, 26);
    _pinIcon->setIconName(QStringLiteral("lock"));
    pinRow->addPassive(_pinIcon);
    // Heading and status are wrapped in a widget because addPassive() takes a widget and not a
    // layout. Being transparent for the mouse extends to its children, so the whole block clicks
    // through to the row.
    auto* pinText = new QWidget(pinRow);
    auto* pinTextLayout = new QVBoxLayout(pinText);
    pinTextLayout->setContentsMargins(0, 0, 0, 0);
    pinTextLayout->setSpacing(2);
    pinTextLayout->addWidget(textLabel(QStringLiteral("App Launch PIN Lock"), QStringLiteral("heading"), pinText));
    _pinStatus = textLabel(QString(), QStringLiteral("secondary"), pinText);
    _pinStatus->setObjectName(QStringLiteral("pinLockStatus"));
    pinTextLayout->addWidget(_pinStatus);
    pinRow->addPassive(pinText, 1);
    _pinChevron = iconLabel(pinRow, 22);
    _pinChevron->setIcon(QStringLiteral("chevron_right"), ThemeRole::textSecondary);
    pinRow->addPassive(_pinChevron);
    connect(pinRow, &SettingsRow::clicked, this, &SettingsView::_showPinSetupDialog);
    card->body()->addWidget(pinRow);
    card->body()->addWidget(divider(card));

    auto* panicRow = new SettingsRow(card);
    panicRow->setObjectName(QStringLiteral("panicTestRow"));
    panicRow->setAccessibleName(QStringLiteral("Test Panic / Disguise Mode"));
    _panicIcon = iconLabel(panicRow, 26);
    _panicIcon->setIcon(QStringLiteral("visibility_off"), fixed(kAmber));
    panicRow->addPassive(_panicIcon);
    auto* panicText = new QWidget(panicRow);
    auto* panicTextLayout = new QVBoxLayout(panicText);
    panicTextLayout->setContentsMargins(0, 0, 0, 0);
    panicTextLayout->setSpacing(2);
    panicTextLayout->addWidget(
        textLabel(QStringLiteral("Test Panic / Disguise Mode"), QStringLiteral("heading"), panicText));
    panicTextLayout->addWidget(textLabel(QStringLiteral("Instantly masks the app with a functioning calculator"),
                                         QStringLiteral("secondary"), panicText));
    panicRow->addPassive(panicText, 1);
    // Held weakly, so a click after the service is gone does nothing.
    QPointer<SecurityService> security = _services->security();
    connect(panicRow, &SettingsRow::clicked, this, [security] {
        if (security)
            security->triggerPanic();
    });
    card->body()->addWidget(panicRow);
    layout->addWidget(card);

    // The code is taken from PanicDecoyView, so the tip can't drift from the constant defined
    // there.
    auto* tip = textLabel(QStringLiteral("Tip: While disguised as a calculator, type \"") +
                              QLatin1String(PanicDecoyView::exitCode) +
                              QStringLiteral("=\" or long-press the top header to return."),
                          QStringLiteral("caption"), box);
    tip->setObjectName(QStringLiteral("disguiseTip"));
    // Matches the 6 px side margins of the card above.
    tip->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(tip);
    return box;
}

// Reads the state from the service each time. It runs from the constructor and on
// SecurityService::changed, not when the PIN dialog closes.
void SettingsView::_applySecurity() {
    _pinStatus->setText(_services->security()->isPinEnabled() ? QStringLiteral("Enabled")
                                                              : QStringLiteral("Disabled (Open on launch)"));
}

// The returned dialog is not needed: it stores the PIN itself and shows its own notice.
void SettingsView::_showPinSetupDialog() { PinSetupDialog::open(this, _services->security()); }

// The headers take their colour from palette(link) in a style sheet; polishing them again makes
// the style pick up the new palette.
void SettingsView::_restyleSectionHeaders() {
    for (QLabel* header : _sectionHeaders)
        repolish(header);
}

void SettingsView::changeEvent(QEvent* event) {
    // A palette change can arrive while the constructor is still running. _pinIcon is created in
    // the last section, after the widgets used here, so once it is set the calls below find them
    // all.
    if (event->type() == QEvent::PaletteChange && _pinIcon) {
        _restyleSectionHeaders();
        // Sound and background icons and the hint's fixed text colour depend on the theme, so they
        // are set again from the stored members. No service setting is read or changed for this.
        _applySound();
        _applyBackground();
    }
    QWidget::changeEvent(event);
}
