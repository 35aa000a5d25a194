#pragma once

#include "core/sound/alarm_sound_preset.h"
#include "platform/sound_output.h"

#include <QByteArray>

#include <vector>

// Turns each alarm preset into a complete mono 16-bit 44.1 kHz WAV file in
// memory. Pure computation: the same preset always gives the same bytes.
class SoundGenerator {
public:
    SoundGenerator() = delete;

    static constexpr int sampleRate = 44100;
    static constexpr int headerBytes = SoundOutput::wavHeaderBytes;

    static QByteArray createWav(AlarmSoundPreset preset);
    // The number of samples each preset's file holds.
    static int sampleCount(AlarmSoundPreset preset);

    // The WAV file of the samples: each clamped to -1..1 (NaN counts as 1),
    // scaled by 32767 and truncated toward zero.
    static QByteArray samplesToWavBytes(const std::vector<double>& samples);

private:
    static QByteArray _generateMelodicChime();
    static QByteArray _generateZenBell();
    static QByteArray _generateCyberPulse();
    static QByteArray _generateDigitalBeep();
};
