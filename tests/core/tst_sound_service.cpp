/*
 * Drives the static SoundService against an output that records calls and a preferences store held
 * in memory. The service's state is shared by the whole process, so init resets it before each
 * test and cleanup does so again afterwards. A test may put keys into the store first; start()
 * then loads the settings, the test changes them or asks for a sound, and the result is read from
 * the service, _output or _store. Generated sounds are told apart by their byte length, files by
 * their path.
 */
#include "core/sound/sound_service.h"
#include "platform/sqlite_preferences_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

// The sound settings, their keys, and which sound an alarm or a preview
// plays, observed at the output.
class TestSoundService : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void alarmsSilentWhileAlertsAreOff();
    void alarmPlaysPresetOrPresentCustomFile();
    void settingsRoundTripThroughTheStore();
    void startDropsAMissingCustomFileButKeepsItsKeys();
    void unknownStoredPresetSelectsTheChime();
    void clearDeletesTheFileAndForgetsIt();
    void secondInitDoesNothing();
    void backendTakesTheAlarms();

private:
    // Records each call in place of making a sound. The lists hold attempts, not successes:
    // playFile notes the path even when it reports failure.
    struct Output final : SoundOutput {
        QList<QByteArray> wavs;
        QStringList files;
        QList<HapticFeedback> haptics;
        int stops = 0;
        bool playWav(const QByteArray& wav) override {
            wavs.append(wav);
            return true;
        }
        bool playFile(const QString& path) override {
            files.append(path);
            // Fails for a missing file, as a player would, so that a fallback to the preset can be
            // seen.
            return QFile::exists(path);
        }
        void stop() override { ++stops; }
        void haptic(HapticFeedback feedback) override { haptics.append(feedback); }
        // A refused file followed by a preset counts as 2, so this is exact only where no fallback
        // takes place.
        int plays() const { return int(wavs.size() + files.size()); }
    };
    Output _output;
    std::unique_ptr<SqlitePreferencesStore> _store;
    // Shared by all the tests in the run, so a file made by one is still there for the next unless
    // it was deleted.
    QTemporaryDir _dir;

    // WriteOnly truncates, so calling this again with the same name gives a fresh file with the
    // same content. Only the file's presence matters, since no test decodes it.
    QString customFile(const QString& name = QStringLiteral("alarm_sound.mp3")) {
        const QString path = _dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("ID3 not really an mp3");
        return path;
    }
    // Waits until the init coroutine has finished, so the settings are loaded when this returns.
    // Keys that a test wants loaded must be in _store before the call.
    void start() { QCoro::waitFor(SoundService::init(_store.get())); }
};

// The order matters. The reset comes before the old store is replaced, because the service was
// given a raw pointer to it. The recorder is emptied after setOutput, so nothing recorded during
// the set-up remains; assigning to it keeps its address, so the pointer just handed over stays
// valid.
void TestSoundService::init() {
    SoundService::reset();
    SoundService::setOutput(&_output);
    _output = Output();
    _store = SqlitePreferencesStore::openInMemory();
}

// Takes the pointer to _output back from the service, whose static state outlives this test
// object.
void TestSoundService::cleanup() {
    SoundService::setOutput(nullptr);
    SoundService::reset();
}

// The store is empty, so this also fixes the default: alerts are off until they are switched on.
void TestSoundService::alarmsSilentWhileAlertsAreOff() {
    start();
    QVERIFY(!SoundService::audioAlertsEnabled());
    SoundService::playAlarm();
    SoundService::playCompletionAlarm();
    SoundService::playAlertSound();
    QCOMPARE(_output.plays(), 0);
    QVERIFY(_output.haptics.isEmpty());
    // Previews play whatever the setting says.
    SoundService::playPreset(AlarmSoundPreset::zenBell);
    QCOMPARE(_output.wavs.size(), 1);
    // The length of the zenBell WAV: 176400 samples of 2 bytes plus 44. No other preset has this
    // length.
    QCOMPARE(_output.wavs.first().size(), 352844);
    QCOMPARE(_output.haptics, QList<HapticFeedback>{HapticFeedback::heavyImpact});
    SoundService::playTick();
    QCOMPARE(_output.haptics.last(), HapticFeedback::selectionClick);
    QCOMPARE(_output.plays(), 1);  // a tick is no sound
}

void TestSoundService::alarmPlaysPresetOrPresentCustomFile() {
    start();
    SoundService::setAudioAlertsEnabled(true);
    SoundService::selectPreset(AlarmSoundPreset::digitalBeep);
    SoundService::playAlarm();
    QCOMPARE(_output.wavs.size(), 1);
    QCOMPARE(_output.wavs.last().size(), 158804);

    const QString file = customFile();
    // Also switches to the custom sound, as the next alarm plays the file with no further call.
    SoundService::setCustomSound(file, QStringLiteral("bell.mp3"));
    SoundService::playCompletionAlarm();
    QCOMPARE(_output.files, QStringList{file});

    // Deleted while running: the preset plays, the settings stay.
    QFile::remove(file);
    // The file is gone, so the alarm falls back to digitalBeep, the preset selected before the
    // custom file; 158804 bytes identify it.
    SoundService::playAlertSound();
    QCOMPARE(_output.wavs.size(), 2);
    QCOMPARE(_output.wavs.last().size(), 158804);
    QVERIFY(SoundService::useCustomSound());
    QCOMPARE(SoundService::customSoundPath(), file);
    QVERIFY(_output.stops >= 3);  // every sound stops the one before
}

void TestSoundService::settingsRoundTripThroughTheStore() {
    start();
    const QString file = customFile();
    SoundService::setAudioAlertsEnabled(true);
    SoundService::setCustomSound(file, QStringLiteral("My Bell.mp3"));
    // Has to follow setCustomSound: the later choice wins, so the use flag ends up false while the
    // path and name stay stored.
    SoundService::selectPreset(AlarmSoundPreset::cyberPulse);
    // Stored as the bare name, not as the longer textForm checked at the end of this test.
    QCOMPARE(_store->getString(QStringLiteral("setting_alarm_preset")), QStringLiteral("cyberPulse"));
    QCOMPARE(_store->getBool(QStringLiteral("setting_use_custom_sound")), false);
    QCOMPARE(_store->getString(QStringLiteral("setting_custom_sound_path")), file);
    QCOMPARE(_store->getString(QStringLiteral("setting_custom_sound_name")), QStringLiteral("My Bell.mp3"));
    QCOMPARE(_store->getBool(QStringLiteral("setting_audio_alerts_enabled")), true);

    // Stands in for a restart: the service is reset but _store is kept, so the values checked
    // below have to come from the store.
    SoundService::reset();
    SoundService::setOutput(&_output);
    start();
    QVERIFY(SoundService::audioAlertsEnabled());
    QCOMPARE(SoundService::currentPreset(), AlarmSoundPreset::cyberPulse);
    QVERIFY(!SoundService::useCustomSound());
    // Choosing a preset kept the custom file, so it can be chosen again.
    QCOMPARE(SoundService::customSoundPath(), file);
    QCOMPARE(SoundService::customSoundName(), QStringLiteral("My Bell.mp3"));
    QCOMPARE(AlarmSoundPresets::textForm(AlarmSoundPreset::zenBell), QStringLiteral("AlarmSoundPreset.zenBell"));
}

void TestSoundService::startDropsAMissingCustomFileButKeepsItsKeys() {
    // Written straight to the store before start(), because the check for the file belongs to
    // loading. No test creates gone.wav.
    _store->setString(QStringLiteral("setting_custom_sound_path"), _dir.filePath(QStringLiteral("gone.wav")));
    _store->setString(QStringLiteral("setting_custom_sound_name"), QStringLiteral("gone.wav"));
    _store->setBool(QStringLiteral("setting_use_custom_sound"), true);
    start();
    QVERIFY(!SoundService::customSoundPath());
    QVERIFY(!SoundService::customSoundName());
    QVERIFY(!SoundService::useCustomSound());
    // The service and the store differ on purpose after such a start: in memory the custom sound
    // is off and has no path, while the stored path and the stored true flag are left alone.
    QVERIFY(_store->contains(QStringLiteral("setting_custom_sound_path")));
    QCOMPARE(_store->getBool(QStringLiteral("setting_use_custom_sound")), true);
}

void TestSoundService::unknownStoredPresetSelectsTheChime() {
    // This is the textForm of zenBell. Only the bare name is recognised in the store, so even this
    // text counts as unknown.
    _store->setString(QStringLiteral("setting_alarm_preset"), QStringLiteral("AlarmSoundPreset.zenBell"));
    start();
    QCOMPARE(SoundService::currentPreset(), AlarmSoundPreset::melodicChime);
}

void TestSoundService::clearDeletesTheFileAndForgetsIt() {
    start();
    const QString file = customFile();
    SoundService::setCustomSound(file, QStringLiteral("x.mp3"));
    // Removes the file from disk as well as the setting. The path and name keys are deleted, but
    // the use flag is written as false and stays in the store.
    SoundService::clearCustomSound();
    QVERIFY(!QFile::exists(file));
    QVERIFY(!SoundService::customSoundPath());
    QVERIFY(!SoundService::useCustomSound());
    QVERIFY(!_store->contains(QStringLiteral("setting_custom_sound_path")));
    QVERIFY(!_store->contains(QStringLiteral("setting_custom_sound_name")));
    QCOMPARE(_store->getBool(QStringLiteral("setting_use_custom_sound")), false);
    SoundService::playCustomSound();  // nothing left to play
    // The recorder notes failed attempts too, so an empty list means that no file was even tried.
    QVERIFY(_output.files.isEmpty());
}

void TestSoundService::secondInitDoesNothing() {
    start();
    QVERIFY(SoundService::isInitialized());
    // Changed behind the service's back: a second load would pick up true, so alerts still being
    // off shows that start() read nothing.
    _store->setBool(QStringLiteral("setting_audio_alerts_enabled"), true);
    start();
    QVERIFY(!SoundService::audioAlertsEnabled());
}

void TestSoundService::backendTakesTheAlarms() {
    // Overrides playAlarm alone, so playCompletionAlarm runs the version inherited from
    // SoundBackend, which reaches neither this counter nor _output.
    struct Counting final : SoundBackend {
        int alarms = 0;
        void playAlarm() override { ++alarms; }
    } counting;
    start();
    // Needed for the last playAlarm, which goes through the restored backend and would be silent
    // with alerts off.
    SoundService::setAudioAlertsEnabled(true);
    SoundBackend* previous = SoundService::setBackend(&counting);
    SoundService::playAlarm();
    SoundService::playCompletionAlarm();  // the backend's own, which counts nothing
    QCOMPARE(counting.alarms, 1);
    QCOMPARE(_output.plays(), 0);
    // The service holds only a pointer to the local counting object, so the former backend goes
    // back before that object leaves scope. The alarm after it shows that sounds reach _output
    // again.
    SoundService::setBackend(previous);
    SoundService::playAlarm();
    QCOMPARE(_output.plays(), 1);
}

QTEST_MAIN(TestSoundService)
#include "tst_sound_service.moc"
