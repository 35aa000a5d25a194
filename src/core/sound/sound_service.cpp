#include "core/sound/sound_service.h"

#include "core/sound/sound_generator.h"
#include "platform/media_module.h"
#include "platform/preferences_store.h"
#include "platform/thread_priority.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QThreadPool>

namespace {

struct State {
    bool audioAlertsEnabled = false;
    AlarmSoundPreset currentPreset = AlarmSoundPreset::melodicChime;
    std::optional<QString> customSoundPath;
    std::optional<QString> customSoundName;
    bool useCustomSound = false;
    bool initialized = false;
    PreferencesStore* store = nullptr;
    QHash<int, QByteArray> audioCache;
    SoundBackend* backend = nullptr;
    SoundOutput* output = nullptr;
    // The application's own player, made by the media module.
    QPointer<QObject> player;
    SoundOutput* playerOutput = nullptr;
    // A disguise that rang would give itself away.
    bool disguiseShown = false;
};

// Where sounds go when the media module cannot be loaded.
class SilentOutput final : public SoundOutput {
public:
    bool playWav(const QByteArray&) override { return false; }
    bool playFile(const QString&) override { return false; }
    void stop() override {}
};

State& state() {
    static State s;
    return s;
}

QString key(const char* name) { return QString::fromLatin1(name); }

// A sound is feedback only: whatever goes wrong while playing it must not
// reach the operation that asked for it.
template <typename Play>
void safely(Play play) {
    try {
        play();
    } catch (...) {
    }
}

bool fileExists(const std::optional<QString>& path) { return path && !path->isEmpty() && QFileInfo(*path).isFile(); }

}  // namespace

QCoro::Task<void> SoundService::init(PreferencesStore* store) {
    State& s = state();
    if (s.initialized)
        co_return;
    s.store = store;
    try {
        if (!store)
            co_return;
        s.audioAlertsEnabled = store->getBool(key(kAlertsEnabledKey)).value_or(false);
        if (const std::optional<QString> name = store->getString(key(kPresetKey)))
            s.currentPreset = AlarmSoundPresets::fromName(*name).value_or(AlarmSoundPreset::melodicChime);
        s.customSoundPath = store->getString(key(kCustomPathKey));
        s.customSoundName = store->getString(key(kCustomNameKey));
        s.useCustomSound = store->getBool(key(kUseCustomKey)).value_or(false);
        if (s.customSoundPath && !fileExists(s.customSoundPath)) {
            s.customSoundPath.reset();
            s.customSoundName.reset();
            s.useCustomSound = false;
        }
        if (s.audioAlertsEnabled)
            _synthesiseAlarmPresetInBackground();
        s.initialized = true;
    } catch (...) {
    }
    co_return;
}

bool SoundService::isInitialized() { return state().initialized; }
void SoundService::setStore(PreferencesStore* store) { state().store = store; }
PreferencesStore* SoundService::store() { return state().store; }

void SoundService::playAlarm() {
    if (state().disguiseShown)
        return;
    safely([] {
        if (SoundBackend* b = state().backend)
            b->playAlarm();
        else
            _playCompletionAlarm();
    });
}

void SoundService::playCompletionAlarm() {
    if (state().disguiseShown)
        return;
    safely([] {
        if (SoundBackend* b = state().backend)
            b->playCompletionAlarm();
        else
            _playCompletionAlarm();
    });
}

void SoundService::playAlertSound() {
    if (state().disguiseShown)
        return;
    safely([] {
        if (SoundBackend* b = state().backend)
            b->playAlertSound();
        else
            _playCompletionAlarm();
    });
}

void SoundService::setDisguiseShown(bool shown) {
    State& s = state();
    const bool comesUp = shown && !s.disguiseShown;
    s.disguiseShown = shown;
    // An alarm still ringing when the disguise comes up is silenced with it.
    // Without a player made yet nothing can be sounding.
    if (comesUp)
        safely([&s] {
            if (s.output)
                s.output->stop();
            else if (s.player && s.playerOutput)
                s.playerOutput->stop();
        });
}

void SoundService::playTick() {
    safely([] {
        if (SoundBackend* b = state().backend)
            b->playTick();
        else
            requestHaptic(HapticFeedback::selectionClick);
    });
}

// The custom file is looked for at each alarm: one deleted meanwhile is
// bypassed for the preset, and the settings stay as they are.
void SoundService::_playCompletionAlarm() {
    const State& s = state();
    if (!s.audioAlertsEnabled)
        return;
    if (s.useCustomSound && fileExists(s.customSoundPath))
        playCustomSound();
    else
        playPreset(s.currentPreset);
}

// Synthesising a preset takes longer than much of start-up, so the one an
// alarm would play is made on a worker thread, while the window comes up or
// when alerts are switched on, and joins the cache on this thread. Only that
// one, and only with alerts on: without them no alarm sounds, the presets are
// heard only as previews in the settings, and all four would hold a megabyte
// and keep the worker busy while the window is being built. A preset played
// before its turn came, or another one, is synthesised on the spot by presetWav().
void SoundService::_synthesiseAlarmPresetInBackground() {
    QObject* receiver = QCoreApplication::instance();
    if (!receiver)
        return;
    // A pool of its own rather than the shared one: its one thread's priority
    // is lowered for good, and the shared pool serves work the user waits for.
    // The application waits for it before it goes, as it does for the shared pool.
    static QThreadPool* synthesis = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        qAddPostRoutine([] { synthesis->waitForDone(); });
        return pool;
    }();
    synthesis->start([receiver = QPointer<QObject>(receiver), preset = state().currentPreset] {
        lowerCurrentThreadPriority();
        QHash<int, QByteArray> made;
        made.insert(int(preset), SoundGenerator::createWav(preset));
        if (!receiver)
            return;
        QMetaObject::invokeMethod(
            receiver.data(),
            [made] {
                State& s = state();
                for (auto it = made.constBegin(); it != made.constEnd(); ++it)
                    if (!s.audioCache.contains(it.key()))
                        s.audioCache.insert(it.key(), it.value());
            },
            Qt::QueuedConnection);
    });
}

QByteArray SoundService::presetWav(AlarmSoundPreset preset) {
    State& s = state();
    auto found = s.audioCache.constFind(int(preset));
    if (found != s.audioCache.constEnd())
        return *found;
    const QByteArray wav = SoundGenerator::createWav(preset);
    s.audioCache.insert(int(preset), wav);
    return wav;
}

void SoundService::playPreset(AlarmSoundPreset preset) {
    // Played or not, the haptic follows: on a failure it is all there is.
    safely([&] {
        SoundOutput* output = _output();
        output->stop();
        output->playWav(presetWav(preset));
    });
    requestHaptic(HapticFeedback::heavyImpact);
}

void SoundService::playCustomSound(const std::optional<QString>& path) {
    const std::optional<QString> file = path ? path : state().customSoundPath;
    if (!file || file->isEmpty())
        return;
    safely([&] {
        SoundOutput* output = _output();
        output->stop();
        output->playFile(*file);
    });
    requestHaptic(HapticFeedback::heavyImpact);
}

void SoundService::requestHaptic(HapticFeedback feedback) {
    // The desktop's own player has no haptics: only an output put in its
    // place hears of them, and a tap never loads the media module.
    safely([&] {
        if (SoundOutput* output = state().output)
            output->haptic(feedback);
    });
}

void SoundService::selectPreset(AlarmSoundPreset preset) {
    State& s = state();
    s.currentPreset = preset;
    s.useCustomSound = false;
    if (s.store) {
        s.store->setString(key(kPresetKey), AlarmSoundPresets::name(preset));
        s.store->setBool(key(kUseCustomKey), false);
    }
}

void SoundService::setCustomSound(const QString& path, const QString& name) {
    State& s = state();
    s.customSoundPath = path;
    s.customSoundName = name;
    s.useCustomSound = true;
    if (s.store) {
        s.store->setString(key(kCustomPathKey), path);
        s.store->setString(key(kCustomNameKey), name);
        s.store->setBool(key(kUseCustomKey), true);
    }
}

void SoundService::clearCustomSound() {
    State& s = state();
    safely([&] {
        if (fileExists(s.customSoundPath))
            QFile::remove(*s.customSoundPath);
    });
    s.customSoundPath.reset();
    s.customSoundName.reset();
    s.useCustomSound = false;
    if (s.store) {
        s.store->remove(key(kCustomPathKey));
        s.store->remove(key(kCustomNameKey));
        s.store->setBool(key(kUseCustomKey), false);
    }
}

void SoundService::setAudioAlertsEnabled(bool enabled) {
    State& s = state();
    s.audioAlertsEnabled = enabled;
    if (s.store)
        s.store->setBool(key(kAlertsEnabledKey), enabled);
    if (enabled && !s.audioCache.contains(int(s.currentPreset)))
        _synthesiseAlarmPresetInBackground();
}

bool SoundService::audioAlertsEnabled() { return state().audioAlertsEnabled; }
AlarmSoundPreset SoundService::currentPreset() { return state().currentPreset; }
std::optional<QString> SoundService::customSoundPath() { return state().customSoundPath; }
std::optional<QString> SoundService::customSoundName() { return state().customSoundName; }
bool SoundService::useCustomSound() { return state().useCustomSound; }

SoundBackend* SoundService::setBackend(SoundBackend* backend) {
    SoundBackend* previous = state().backend;
    state().backend = backend;
    return previous;
}

SoundBackend* SoundService::backend() { return state().backend; }

SoundOutput* SoundService::setOutput(SoundOutput* output) {
    SoundOutput* previous = state().output;
    state().output = output;
    return previous;
}

// The one player of the application, made when a sound first plays and
// owned by the application object, so it ends with the run.
SoundOutput* SoundService::_output() {
    State& s = state();
    if (s.output)
        return s.output;
    if (!s.player) {
        const mediamodule::Player made = mediamodule::createPlayer(QCoreApplication::instance());
        s.player = made.object;
        s.playerOutput = made.output;
    }
    static SilentOutput silence;
    return s.player ? s.playerOutput : &silence;
}

void SoundService::reset() {
    State& s = state();
    SoundBackend* backend = s.backend;
    SoundOutput* output = s.output;
    QPointer<QObject> player = s.player;
    SoundOutput* playerOutput = s.playerOutput;
    s = State{};
    s.backend = backend;
    s.output = output;
    s.player = player;
    s.playerOutput = playerOutput;
}
