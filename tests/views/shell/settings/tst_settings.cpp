/*
 * Clicks through the settings page in a real window and checks what each click leaves behind: the
 * labels, the floating notice, the services and the stored keys. A test builds its own
 * SettingsRig, which puts a store under the test's control into the fixture, starts the services
 * on it and builds the view from them. File picks are answered at once, so their results can be
 * compared right after the click. Saving a PIN hashes in the background, so those tests wait for
 * the notice or drain the pool first. The sound and background services hold static state that
 * outlives a rig, which is why it is reset around the tests.
 */
#include "core/security/security_service.h"
#include "core/sound/sound_service.h"
#include "core/theme/theme_provider.h"
#include "link/background_link_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/checked_widgets.h"
#include "support/forwarding_store.h"
#include "support/screen_fixture.h"
#include "views/shell/pin_fixture.h"
#include "views/shell/screen_factories.h"
#include "views/shell/settings/colour_swatch.h"
#include "views/shell/settings/settings_row.h"
#include "views/shell/settings/settings_view.h"
#include "widgets/elided_label.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_dialog_host.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

// The settings page driven through its widgets on the real services: the
// PIN dialog, the custom sound, the presets, the background card, the theme
// and accent pickers and the disguise, with the notices that follow.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // Qt Test pairs a slot with its _data slot by name and runs it once for each row, so the two
    // must be renamed together.
    void pinDialogValidation_data();
    void pinDialogValidation();
    void pinSaveThatFailsSaysSo();
    void theLastPinRequestWins_data();
    void theLastPinRequestWins();
    void customSoundUploadCopiesIntoTheProfile();
    void pickingTheCopyItselfKeepsIt();
    void cancelAndBadFilesChangeNothing();
    void presetsPlayWithAlertsOffAndKeepTheCustomRow();
    void alertsSwitchStoresTheSetting();
    void backgroundCardTellsTheTruth();
    void themeAndAccentPickers();
    void panicRowStartsTheDisguise();
};

namespace {

// A store whose writes can be made to fail.
class FlakyStore final : public ForwardingStore {
public:
    // Off at first, so that whatever the services write while starting goes through; a test turns
    // it on once the rig stands.
    bool failWrites = false;

protected:
    // The key is ignored: with the flag set, writes to any key are refused.
    bool allowWrite(const QString&) override { return !failWrites; }
};

// Stands in for the sound device and keeps what it was asked to play, in order. It reports
// success, so callers see a sound that played.
struct Output final : SoundOutput {
    QList<QByteArray> wavs;
    QStringList files;
    bool playWav(const QByteArray& wav) override {
        wavs.append(wav);
        return true;
    }
    bool playFile(const QString& path) override {
        files.append(path);
        return true;
    }
    void stop() override {}
};

// One settings page on its own services and its own temporary folder. Members are destroyed in
// reverse order, so the window goes before the fixture whose services it was built from. The rig
// must stay where it was built, because the picker lambda holds its address.
struct SettingsRig {
    ScreenFixture fixture;
    // Not owned: the fixture holds the store, and this pointer lets a test fail writes or read
    // keys back.
    FlakyStore* store = nullptr;
    std::unique_ptr<QWidget> window;
    // The same object as window, under its real type; window owns it.
    SettingsView* view = nullptr;
    QTemporaryDir dir;
    QString picked;  // what the file picker answers next

    SettingsRig() {
        auto flaky = std::make_unique<FlakyStore>();
        // The address is taken before the move, which leaves the unique_ptr empty. The store is in
        // place before start(), since the services come up on it.
        store = flaky.get();
        fixture.store = std::move(flaky);
        fixture.start();
        window.reset(ScreenFactories::settings(fixture.services.get()));
        view = qobject_cast<SettingsView*>(window.get());
        // Keeps the copies out of the real profile. Only the temporary folder itself exists at
        // this point, so an upload succeeds only if the missing folders get created on the way.
        view->soundsFolder = dir.filePath(QStringLiteral("Documents/custom_sounds"));
        // Answers inside the call, with the value picked has at that moment. A test therefore sets
        // picked before the click, and the whole upload is over when the click returns.
        view->pickFile = [this](QWidget*, std::function<void(const QString&)> done) { done(picked); };
        // The page has to be shown, since isVisible() is false for any child of a hidden window
        // and the checks on the Remove button would prove nothing.
        ScreenFixture::showAt(window.get(), 900, 900);
    }
    // Looks a widget up by object name and type together, so the right name with the wrong T gives
    // null as well. The warning names the widget that a failing test was after.
    template <typename T = QAbstractButton>
    T* find(const QString& name) const {
        T* widget = view->findChild<T*>(name);
        if (!widget)
            qWarning() << "no widget" << name;
        return widget;
    }
    void click(const QString& name) { QTest::mouseClick(find(name), Qt::LeftButton); }
    // Empty text when no notice is up, so a test can compare against an empty string to show that
    // nothing was said.
    QString notice() const {
        FloatingNotice* notice = FloatingNotice::current(view);
        return notice ? notice->text() : QString();
    }
    // Null when no panel is open, and also when the top panel is not an OverlayDialog.
    OverlayDialog* dialog() const { return qobject_cast<OverlayDialog*>(OverlayDialogHost::of(view)->topPanel()); }
    // Writes a file into the rig's folder and returns its path; the QFile flushes and closes as it
    // goes out of scope. The default bytes are no playable sound, which is enough here because
    // Output never decodes them.
    QString file(const QString& name, const QByteArray& bytes = "RIFF....WAVE") {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};

}  // namespace

// The background card test expects battery saver to be on at the start, so a change made by an
// earlier test must not carry over.
void TestSettings::init() { BackgroundLinkService::reset(); }

// Runs after a failed test too. The output is a local of the test and gone by now, so the service
// must let go of its address before the next test makes a sound.
void TestSettings::cleanup() {
    SoundService::setOutput(nullptr);
    SoundService::reset();
    BackgroundLinkService::reset();
}

// The rows fix the rule from both sides: 4 and 8 digits pass, 3 and 9 do not. Blanks around the
// entry are trimmed, and an entry that is then empty turns the lock off. The notice column is
// compared only for rows that close the dialog.
void TestSettings::pinDialogValidation_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("notice");
    QTest::newRow("four digits between blanks") << "  1234 " << true << true << "PIN lock enabled successfully";
    QTest::newRow("eight digits") << "12345678" << true << true << "PIN lock enabled successfully";
    QTest::newRow("empty") << "" << true << false << "PIN lock disabled";
    QTest::newRow("blank") << "   " << true << false << "PIN lock disabled";
    QTest::newRow("three digits") << "123" << false << false << "";
    QTest::newRow("nine digits") << "123456789" << false << false << "";
    QTest::newRow("a letter") << "12a4" << false << false << "";
    // QChar::isDigit() accepts these digits and the fullwidth ones below, so a check built on it
    // would let both rows through. Only 0 to 9 may pass.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("١٢٣٤") << false << false << "";
    QTest::newRow("fullwidth digits") << QString::fromUtf8("１２３４") << false << false << "";
    QTest::newRow("inner blank") << "12 34" << false << false << "";
}

void TestSettings::pinDialogValidation() {
    QFETCH(QString, entry);
    QFETCH(bool, closes);
    QFETCH(bool, enabled);
    QFETCH(QString, notice);
    SettingsRig rig;
    auto* status = rig.find<QLabel>(QStringLiteral("pinLockStatus"));
    QCOMPARE(status->text(), QStringLiteral("Disabled (Open on launch)"));
    rig.click(QStringLiteral("pinLockRow"));
    OverlayDialog* dialog = rig.dialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Configure Security PIN"));
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("pinSetupField"));
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QVERIFY(field->text().isEmpty());
    // setText() cuts the text to the field's maxLength. With a limit of 8, the nine-digit row
    // would turn into a valid PIN and be saved, so the field has to take longer entries and leave
    // the refusal to Save.
    field->setText(entry);
    CLICK_AS(QPushButton, dialog, QStringLiteral("pinSetupSave"));
    // The entry is judged at the click itself, with no waiting; only the hashing comes later.
    QCOMPARE(!dialog->isOpen(), closes);
    if (closes)
        QTRY_COMPARE(rig.notice(), notice);
    // Lets the hash arrive before the lock is read. For the refused rows it also shows that
    // nothing turns the lock on afterwards.
    finishChecks();
    QCOMPARE(rig.fixture.services->security()->isPinEnabled(), enabled);
    QCOMPARE(status->text(), enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled (Open on launch)"));
    // The length counts the trimmed entry: "  1234 " has 7 characters and must give 4.
    if (enabled)
        QCOMPARE(rig.fixture.services->security()->pinLength(), int(entry.trimmed().size()));
    // Setting a PIN does not lock the running session.
    QVERIFY(rig.fixture.services->security()->isUnlocked());
    // getBool() may hold no value. Comparing with != true accepts both a key never written and a
    // stored false.
    if (!closes)
        QVERIFY(rig.store->getBool(QStringLiteral("app_pin_enabled")) != true);
}

// The new PIN is hashed first and refused only when it is written, so the notice is waited for.
// The lock in memory must then still match the store, which holds no PIN.
void TestSettings::pinSaveThatFailsSaysSo() {
    SettingsRig rig;
    rig.store->failWrites = true;
    rig.click(QStringLiteral("pinLockRow"));
    rig.dialog()->findChild<QLineEdit*>(QStringLiteral("pinSetupField"))->setText(QStringLiteral("4321"));
    CLICK_AS(QPushButton, rig.dialog(), QStringLiteral("pinSetupSave"));
    QTRY_COMPARE(rig.notice(), QStringLiteral("Could not save the PIN; the lock is unchanged"));
    QVERIFY(!rig.fixture.services->security()->isPinEnabled());
}

// Two saves of the PIN dialog in quick succession, the first still hashing
// when the second is made: the second is what the lock does and what the
// last notice says.
void TestSettings::theLastPinRequestWins_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("notice");
    QTest::newRow("set, then cleared") << "1111"
                                       << ""
                                       << "PIN lock disabled";
    // The PINs differ in length, 4 against 6 digits, so pinLength() alone tells which one won.
    QTest::newRow("set, then set again") << "1111"
                                         << "246810"
                                         << "PIN lock enabled successfully";
}

// Saves twice without letting the event loop deliver the first answer, then drains all late work
// and looks at the notices, the live service, the store and a freshly started service in turn.
void TestSettings::theLastPinRequestWins() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, notice);
    SettingsRig rig;
    SecurityService* security = rig.fixture.services->security();
    QStringList notices;
    // Asks for the dialog anew each time, because each save closes the one it used.
    const auto save = [&](const QString& entry) {
        rig.click(QStringLiteral("pinLockRow"));
        rig.dialog()->findChild<QLineEdit*>(QStringLiteral("pinSetupField"))->setText(entry);
        CLICK_AS(QPushButton, rig.dialog(), QStringLiteral("pinSetupSave"));
    };
    save(first);
    QVERIFY(!security->isPinEnabled());  // still hashing
    save(second);
    QTRY_COMPARE(rig.notice(), notice);
    // The first hash comes in after all; it changes nothing and says nothing.
    for (int i = 0; i < 10; ++i) {
        // Collects each distinct notice that appears while late answers come in. In the first row
        // a late "PIN lock enabled successfully" would become a second entry. In the second row
        // both saves would announce the same text, so there the length and the restart below tell
        // them apart.
        finishChecks();
        if (!rig.notice().isEmpty() && !notices.contains(rig.notice()))
            notices.append(rig.notice());
    }
    QCOMPARE(notices, QStringList{notice});
    QCOMPARE(security->isPinEnabled(), !second.isEmpty());
    QCOMPARE(rig.store->getBool(QStringLiteral("app_pin_enabled")).value_or(false), !second.isEmpty());
    // With no PIN set the service reports a length of 4.
    QCOMPARE(security->pinLength(), second.isEmpty() ? 4 : int(second.size()));

    // A second service on the same store sees only what was written, as after a restart. It must
    // start locked exactly when the second save set a PIN, and then accept 246810 but not 1111.
    auto restarted = std::make_unique<SecurityService>(rig.store);
    QCoro::waitFor(restarted->init());
    QCOMPARE(restarted->isUnlocked(), second.isEmpty());
    if (!second.isEmpty()) {
        QVERIFY(!restarted->verifyPinSync(first));
        QVERIFY(restarted->verifyPinSync(second));
    }
}

// Follows one custom sound from the untouched row through upload, change and removal. Nothing here
// waits, since the picker answers within the click.
void TestSettings::customSoundUploadCopiesIntoTheProfile() {
    SettingsRig rig;
    Output output;
    SoundService::setOutput(&output);
    auto* upload = rig.find<QPushButton>(QStringLiteral("customSoundUpload"));
    auto* name = rig.find<QLabel>(QStringLiteral("customSoundName"));
    QCOMPARE(upload->text(), QStringLiteral("Upload Audio File"));
    QCOMPARE(name->text(), QStringLiteral("Upload any MP3, WAV, M4A, OGG, FLAC, or AAC"));
    QVERIFY(!rig.find(QStringLiteral("customSoundRemove"))->isVisible());

    // The upper-case suffix shows that the format check ignores case, while the name of the copy
    // keeps the case.
    rig.picked = rig.file(QStringLiteral("Temple Bell.MP3"), "bell bytes");
    QTest::mouseClick(upload, Qt::LeftButton);
    const QString copy = rig.view->soundsFolder + QStringLiteral("/alarm_sound.MP3");  // the suffix as written
    QVERIFY(QFile::exists(copy));
    // The user's own file is copied, not moved.
    QVERIFY(QFile::exists(rig.picked));
    QCOMPARE(rig.notice(), QStringLiteral("Custom alarm sound \"Temple Bell.MP3\" loaded & activated!"));
    QCOMPARE(output.files, QStringList{copy});  // played once as confirmation
    QCOMPARE(SoundService::customSoundPath(), copy);
    QVERIFY(SoundService::useCustomSound());
    QCOMPARE(name->text(), QStringLiteral("Temple Bell.MP3"));
    QCOMPARE(upload->text(), QStringLiteral("Change Sound"));
    QVERIFY(rig.find<QRadioButton>(QStringLiteral("customSoundRadio"))->isChecked());

    // A new upload replaces the copy of the same suffix.
    rig.picked = rig.file(QStringLiteral("other.mp3"), "other");
    QTest::mouseClick(upload, Qt::LeftButton);
    QVERIFY(QFile::exists(rig.view->soundsFolder + QStringLiteral("/alarm_sound.mp3")));
    QVERIFY(QFile::exists(copy));  // the copy under another suffix stays

    // Removing deletes the file in use, forgets its path and brings the row back to its first
    // state, with Remove and Preview hidden again.
    rig.click(QStringLiteral("customSoundRemove"));
    QVERIFY(!QFile::exists(rig.view->soundsFolder + QStringLiteral("/alarm_sound.mp3")));
    QVERIFY(!SoundService::customSoundPath());
    QCOMPARE(name->text(), QStringLiteral("Upload any MP3, WAV, M4A, OGG, FLAC, or AAC"));
    QCOMPARE(upload->text(), QStringLiteral("Upload Audio File"));
    QVERIFY(!rig.find(QStringLiteral("customSoundRemove"))->isVisible());
    QVERIFY(!rig.find(QStringLiteral("customSoundPreview"))->isVisible());
}

// Here source and target are the same file. QFile::copy() does not overwrite, so replacing a copy
// means deleting the old one first, and doing that here would destroy the only source. The bytes
// are read back to prove they survived.
void TestSettings::pickingTheCopyItselfKeepsIt() {
    SettingsRig rig;
    Output output;
    SoundService::setOutput(&output);
    rig.picked = rig.file(QStringLiteral("chime.wav"), "chime bytes");
    rig.click(QStringLiteral("customSoundUpload"));
    const QString copy = rig.view->soundsFolder + QStringLiteral("/alarm_sound.wav");
    rig.picked = copy;
    rig.click(QStringLiteral("customSoundUpload"));
    QFile kept(copy);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("chime bytes"));
    QCOMPARE(rig.notice(), QStringLiteral("Custom alarm sound \"alarm_sound.wav\" loaded & activated!"));
    QCOMPARE(SoundService::customSoundPath(), copy);
}

// The cancelled pick comes first because it expects no notice at all, and the two failures after
// it each raise one.
void TestSettings::cancelAndBadFilesChangeNothing() {
    SettingsRig rig;
    rig.picked = QString();
    rig.click(QStringLiteral("customSoundUpload"));
    QCOMPARE(rig.notice(), QString());
    QVERIFY(!SoundService::customSoundPath());

    // Has the same bytes as the a.flac that another test uploads with success, so the suffix alone
    // causes the refusal.
    rig.picked = rig.file(QStringLiteral("notes.txt"));
    rig.click(QStringLiteral("customSoundUpload"));
    QVERIFY(rig.notice().startsWith(QStringLiteral("Could not load sound file: ")));
    QVERIFY(!SoundService::customSoundPath());

    // The suffix is fine but there is no file, so this gets as far as the copying. No
    // alarm_sound.ogg may be left behind.
    rig.picked = rig.dir.filePath(QStringLiteral("missing.ogg"));
    rig.click(QStringLiteral("customSoundUpload"));
    QVERIFY(rig.notice().startsWith(QStringLiteral("Could not load sound file: ")));
    QVERIFY(!QDir(rig.view->soundsFolder).exists(QStringLiteral("alarm_sound.ogg")));
}

// Walks the choice from preset to custom sound and back, checking that exactly the chosen side
// shows as selected.
void TestSettings::presetsPlayWithAlertsOffAndKeepTheCustomRow() {
    SettingsRig rig;
    Output output;
    SoundService::setOutput(&output);
    QVERIFY(!SoundService::audioAlertsEnabled());
    // Alerts are off, yet a preview asked for by hand still sounds.
    rig.click(QStringLiteral("presetPreview_zenBell"));
    QCOMPARE(output.wavs.size(), 1);
    // The size of the WAV data identifies the sound: 352844 bytes for zenBell here, 211724 for
    // cyberPulse further down.
    QCOMPARE(output.wavs.last().size(), 352844);
    QCOMPARE(SoundService::currentPreset(), AlarmSoundPreset::melodicChime);  // a preview chooses nothing

    rig.picked = rig.file(QStringLiteral("a.flac"));
    rig.click(QStringLiteral("customSoundUpload"));
    QVERIFY(!rig.find<QRadioButton>(QStringLiteral("presetRadio_melodicChime"))->isChecked());

    // Choosing a row also plays its sound. It ends the use of the custom sound without discarding
    // the file, so the radio below can bring it back with no new upload.
    rig.click(QStringLiteral("presetRow_cyberPulse"));
    QCOMPARE(output.wavs.last().size(), 211724);
    QCOMPARE(SoundService::currentPreset(), AlarmSoundPreset::cyberPulse);
    QVERIFY(rig.find<QRadioButton>(QStringLiteral("presetRadio_cyberPulse"))->isChecked());
    QVERIFY(!rig.find<QRadioButton>(QStringLiteral("customSoundRadio"))->isChecked());
    QVERIFY(rig.find(QStringLiteral("customSoundRemove"))->isVisible());  // the custom row stays
    QCOMPARE(rig.find<QLabel>(QStringLiteral("customSoundName"))->text(), QStringLiteral("a.flac"));

    rig.click(QStringLiteral("customSoundRadio"));
    QVERIFY(SoundService::useCustomSound());
    // The radio names end in the preset's name, so a preset added to all() is checked here too and
    // needs a radio named that way.
    for (AlarmSoundPreset preset : AlarmSoundPresets::all())
        QVERIFY(!rig.find<QRadioButton>(QStringLiteral("presetRadio_") + AlarmSoundPresets::name(preset))->isChecked());
    rig.click(QStringLiteral("presetRadio_digitalBeep"));
    QCOMPARE(SoundService::currentPreset(), AlarmSoundPreset::digitalBeep);
    // The choice is stored as the preset's name in text, so renaming a preset would orphan
    // settings already saved.
    QCOMPARE(rig.store->getString(QStringLiteral("setting_alarm_preset")), QStringLiteral("digitalBeep"));
}

// One click has to reach three places: the service, the stored key and the line under the switch.
// The stored value must be present and true; a missing key fails.
void TestSettings::alertsSwitchStoresTheSetting() {
    SettingsRig rig;
    auto* line = rig.find<QLabel>(QStringLiteral("audioAlertsLine"));
    QVERIFY(line->text().startsWith(QStringLiteral("Muted.")));
    rig.click(QStringLiteral("audioAlertsSwitch"));
    QVERIFY(SoundService::audioAlertsEnabled());
    QCOMPARE(rig.store->getBool(QStringLiteral("setting_audio_alerts_enabled")), true);
    QCOMPARE(line->text(), QStringLiteral("Audible sound alert plays for incoming directives and timer completions."));
}

void TestSettings::backgroundCardTellsTheTruth() {
    SettingsRig rig;
    auto* title = rig.find<QLabel>(QStringLiteral("backgroundTitle"));
    auto* line = rig.find<QLabel>(QStringLiteral("backgroundLine"));
    QCOMPARE(title->text(), QStringLiteral("Battery Saver Mode (Active)"));  // the desktop default
    // The switch stands for staying connected, so turning it on turns battery saver off.
    rig.click(QStringLiteral("backgroundSwitch"));
    QVERIFY(!BackgroundLinkService::batterySaver());
    QCOMPARE(title->text(), QStringLiteral("Keep Connected in Background"));
    // No claim that anything runs while the app is closed.
    QVERIFY(line->text().contains(QStringLiteral("no background service")));
    QVERIFY(!line->text().contains(QStringLiteral("even when the app is completely closed")));
    QVERIFY(rig.notice().contains(QStringLiteral("no background service")));
    // Back to the start: the second click must restore the title and not just the flag.
    rig.click(QStringLiteral("backgroundSwitch"));
    QCOMPARE(title->text(), QStringLiteral("Battery Saver Mode (Active)"));
    QCOMPARE(line->text(),
             QStringLiteral("Background service stopped to conserve battery. Orders & messages will catch up "
                            "automatically whenever you open the app."));
    QCOMPARE(rig.notice(), QStringLiteral("🔋 Battery Saver ON: Background service stopped."));
}

void TestSettings::themeAndAccentPickers() {
    SettingsRig rig;
    ThemeProvider* theme = rig.fixture.services->theme();
    auto* reset = rig.find<ColourSwatch>(QStringLiteral("accentReset"));
    QVERIFY(reset->isSelected());
    rig.click(QStringLiteral("themeCard_velvetCrimson"));
    // Waits for the theme to change; the highlight is then expected to have moved already.
    QTRY_COMPARE(theme->preset(), AppThemePreset::velvetCrimson);
    QVERIFY(rig.find<SettingsRow>(QStringLiteral("themeCard_velvetCrimson"))->isHighlighted());
    QVERIFY(!rig.find<SettingsRow>(QStringLiteral("themeCard_obsidianCyberpunk"))->isHighlighted());

    rig.click(QStringLiteral("accentSwatch_10B981"));
    QTRY_VERIFY(theme->customAccent().has_value());
    // The swatch's name carries its colour as RRGGBB. Comparing rgba() looks at 8 bits per channel
    // and leaves out how the QColor stores them.
    QCOMPARE(theme->customAccent()->rgba(), QColor(0xFF10B981).rgba());
    QVERIFY(rig.find<ColourSwatch>(QStringLiteral("accentSwatch_10B981"))->isSelected());
    QVERIFY(!reset->isSelected());
    // The reset swatch counts as the selected one whenever no custom accent is set, so selection
    // moves between it and the colours.
    rig.click(QStringLiteral("accentReset"));
    QTRY_VERIFY(!theme->customAccent().has_value());
    QVERIFY(reset->isSelected());
    QVERIFY(!rig.find<ColourSwatch>(QStringLiteral("accentSwatch_10B981"))->isSelected());
}

void TestSettings::panicRowStartsTheDisguise() {
    SettingsRig rig;
    // The tip spells out the exit code, so it has to change together with the code the calculator
    // accepts.
    QCOMPARE(
        rig.find<QLabel>(QStringLiteral("disguiseTip"))->text(),
        QStringLiteral("Tip: While disguised as a calculator, type \"8686=\" or long-press the top header to return."));
    // A single click is enough; no confirmation stands in between.
    rig.click(QStringLiteral("panicTestRow"));
    QVERIFY(rig.fixture.services->security()->isPanicMode());
}

// The moc include below is needed because the Q_OBJECT class is declared in this .cpp and not in a
// header.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
