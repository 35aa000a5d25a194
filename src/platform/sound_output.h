#pragma once

#include <QByteArray>
#include <QString>

// Haptic feedback requests; the desktop has no such hardware, so the default
// output ignores them, but tests observe that they were asked for.
enum class HapticFeedback { lightImpact, mediumImpact, heavyImpact, selectionClick };

// Where the sound service's sounds go: the one player of the application.
// Each play call stops whatever plays and starts the new sound once from its
// start; false means it could not be started (no audio device, a file that
// is missing or cannot be read). Playback itself runs without blocking.
class SoundOutput {
public:
    // playWav takes a WAV file with the canonical header of this many bytes
    // in front of its samples.
    static constexpr int wavHeaderBytes = 44;

    virtual ~SoundOutput() = default;
    virtual bool playWav(const QByteArray& wav) = 0;
    virtual bool playFile(const QString& path) = 0;
    virtual void stop() = 0;
    virtual void haptic(HapticFeedback) {}
};
