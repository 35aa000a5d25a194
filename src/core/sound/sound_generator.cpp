/*
 * Computes each alarm sound as a sum of sine waves under a fading envelope and packs it as a WAV
 * file. createWav() picks the generator, which sizes a buffer of doubles with sampleCount(), fills
 * it and hands it to samplesToWavBytes() for clamping and conversion. No state is kept between
 * calls, so SoundService can run this on a worker thread.
 */
#include "core/sound/sound_generator.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

// The formulas multiply in the order they are written: another order changes
// the last bits of some samples, and the bytes are meant to be reproducible.
namespace {

constexpr double kTwoPi = 6.283185307179586;
// A double, so that i / kRate keeps its fraction; dividing by the int sampleRate would give whole
// seconds. The two must stay equal.
constexpr double kRate = 44100.0;

// Rises in a straight line from 0, so a sound starts without a click: with 0.03 s, t = 0.015 gives
// 0.5.
double attack(double t, double attackSeconds) { return t < attackSeconds ? t / attackSeconds : 1.0; }

void put32(char* at, quint32 value) { qToLittleEndian<quint32>(value, at); }
void put16(char* at, quint16 value) { qToLittleEndian<quint16>(value, at); }

}  // namespace

int SoundGenerator::sampleCount(AlarmSoundPreset preset) {
    switch (preset) {
    case AlarmSoundPreset::melodicChime:
        return 141120;
    case AlarmSoundPreset::zenBell:
        return 176400;
    case AlarmSoundPreset::cyberPulse:
        return 105840;
    case AlarmSoundPreset::digitalBeep:
        return 79380;
    }
    return 0;
}

QByteArray SoundGenerator::createWav(AlarmSoundPreset preset) {
    switch (preset) {
    case AlarmSoundPreset::melodicChime:
        return _generateMelodicChime();
    case AlarmSoundPreset::zenBell:
        return _generateZenBell();
    case AlarmSoundPreset::cyberPulse:
        return _generateCyberPulse();
    case AlarmSoundPreset::digitalBeep:
        return _generateDigitalBeep();
    }
    return _generateMelodicChime();
}

QByteArray SoundGenerator::samplesToWavBytes(const std::vector<double>& samples) {
    const quint32 n = quint32(samples.size());
    // Can stay uninitialized because the header fields fill offsets 0 to 43 and the loop fills the
    // rest; this needs headerBytes to be 44.
    QByteArray bytes(headerBytes + 2 * qsizetype(n), Qt::Uninitialized);
    char* out = bytes.data();
    std::memcpy(out, "RIFF", 4);
    // Counts the bytes after this field: 36 of header and two per sample, so 282276 for the
    // chime's 141120 samples.
    put32(out + 4, 36 + 2 * n);
    std::memcpy(out + 8, "WAVE", 4);
    std::memcpy(out + 12, "fmt ", 4);
    put32(out + 16, 16);
    put16(out + 20, 1);
    put16(out + 22, 1);
    put32(out + 24, sampleRate);
    put32(out + 28, sampleRate * 2);
    put16(out + 32, 2);
    put16(out + 34, 16);
    std::memcpy(out + 36, "data", 4);
    put32(out + 40, 2 * n);
    char* data = out + headerBytes;
    for (quint32 i = 0; i < n; ++i) {
        double x = samples[i];
        // NaN fails both comparisons, so without its own test it would reach the integer
        // conversion, which is undefined for it.
        if (std::isnan(x) || x > 1.0)
            x = 1.0;
        else if (x < -1.0)
            x = -1.0;
        const auto value = qint16(std::trunc(x * 32767.0));
        qToLittleEndian<qint16>(value, data + 2 * qsizetype(i));
    }
    return bytes;
}

QByteArray SoundGenerator::_generateMelodicChime() {
    const int n = sampleCount(AlarmSoundPreset::melodicChime);
    std::vector<double> samples(size_t(n), 0.0);
    struct Note {
        double frequency;
        double start;
        double decay;
    };
    const Note notes[] = {{261.63, 0.0, 2.4}, {329.63, 0.28, 2.4}, {392.0, 0.56, 2.6}, {523.25, 0.84, 2.8}};
    for (const Note& note : notes) {
        // Notes overlap, so each one adds to the buffer from its own first sample on; a start of
        // 0.28 s is sample 12348.
        const int s = int(note.start * kRate);
        const double f = note.frequency;
        for (int j = s; j < n; ++j) {
            const double d = (j - s) / kRate;
            const double r = d < 0.018 ? d / 0.018 : 1.0;
            const double e = r * std::exp((d * -2.2) / note.decay);
            // With these decays only the first sample of each note is skipped, where r is 0; even
            // after 3.2 s the first note's e is about 0.05.
            if (e < 0.0001)
                continue;
            samples[size_t(j)] += ((0.7 * std::sin((f * kTwoPi) * d) + 0.2 * std::sin(((f * 2) * kTwoPi) * d)) +
                                   0.1 * std::sin(((f * 3) * kTwoPi) * d)) *
                                  e * 0.35;
        }
    }
    return samplesToWavBytes(samples);
}

QByteArray SoundGenerator::_generateZenBell() {
    const int n = sampleCount(AlarmSoundPreset::zenBell);
    std::vector<double> samples(size_t(n), 0.0);
    struct Partial {
        double frequency;
        double amplitude;
        double decay;
    };
    // Higher partials fade sooner: after 4 s about 0.15 of the first is left, but only 0.04 of the
    // third.
    const Partial partials[] = {{130.81, 0.55, 3.8}, {361.0356, 0.25, 3.0}, {706.374, 0.12, 2.2}};
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        const double a = attack(t, 0.03);
        // A slow swell between 0.7 and 1.0 that repeats every 1.25 s.
        const double m = 0.85 + 0.15 * std::sin(t * 5.026548245743669);
        double sum = 0.0;
        for (const Partial& p : partials)
            sum += std::sin((p.frequency * kTwoPi) * t) * (std::exp((t * -1.8) / p.decay) * a) * p.amplitude * m;
        samples[size_t(i)] = sum * 0.45;
    }
    return samplesToWavBytes(samples);
}

QByteArray SoundGenerator::_generateCyberPulse() {
    const int n = sampleCount(AlarmSoundPreset::cyberPulse);
    std::vector<double> samples(size_t(n), 0.0);
    const double frequencies[] = {110.0, 164.81, 220.0, 277.18};
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        const double g = attack(t, 0.05) * std::exp(t * -2.2);
        double sum = 0.0;
        for (double f : frequencies)
            sum += std::sin((f * kTwoPi) * t) + 0.25 * std::sin(((f * 2) * kTwoPi) * t);
        // Each frequency adds at most 1.25, so the four reach at most 5, and 0.18 keeps the peak
        // within 0.9, below the clamp.
        samples[size_t(i)] = (sum * g) * 0.18;
    }
    return samplesToWavBytes(samples);
}

QByteArray SoundGenerator::_generateDigitalBeep() {
    const int n = sampleCount(AlarmSoundPreset::digitalBeep);
    std::vector<double> samples(size_t(n), 0.0);
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        const double g = attack(t, 0.008) * std::exp(t * -3.0);
        // The factors are 440, 880 and 1320 Hz in radians per second; the weights add up to 1, so
        // the peak stays within 0.4.
        const double s = (0.75 * std::sin(t * 2764.601535159018) + 0.2 * std::sin(t * 5529.203070318036)) +
                         0.05 * std::sin(t * 8293.804605477053);
        samples[size_t(i)] = (s * g) * 0.4;
    }
    return samplesToWavBytes(samples);
}
