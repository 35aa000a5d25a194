/*
 * Compares the bytes made by SoundGenerator with values worked out again here in double
 * arithmetic. initTestCase fills one cache with a WAV per preset, and the tests of whole sounds
 * read from it; sameBytesEveryTime generates one sound again to compare with its cached copy. The
 * conversion tests stay apart from the cache and pass single values through samplesToWavBytes. The
 * byte helpers count on a 44-byte header followed by mono 16-bit little-endian samples, the layout
 * that headerAndSizes checks.
 */
#include "core/sound/sound_generator.h"

#include <QTest>
#include <QtEndian>

#include <cmath>

// The four alarm WAVs as the formulas make them: the header fields, the
// sizes, where the chime's notes begin, and the sample conversion.
class TestSoundGenerator : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void headerAndSizes_data();
    void headerAndSizes();
    void chimeNotesStartSilentOverTheEarlierNotes();
    void samplesFollowTheFormulas();
    void conversion_data();
    void conversion();
    void sameBytesEveryTime();

private:
    // Keyed by int(preset). value() gives an empty array for a preset missing from
    // AlarmSoundPresets::all(), and the size check then fails.
    QHash<int, QByteArray> _wavs;
};

// Lets the enum travel in a QVariant, which the preset column and its QFETCH need. The macro has
// to stand at global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(AlarmSoundPreset)

namespace {

// Works at any alignment and on any host byte order. The offset is not checked, so at + 4 must not
// exceed the array's size.
quint32 u32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 u16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
// Turns a sample index into a byte offset past the header: sample 0 is at byte 44, sample 100 at
// byte 244.
qint16 sample(const QByteArray& b, int i) { return qFromLittleEndian<qint16>(b.constData() + 44 + 2 * i); }

// Largest distance from zero in either direction. The samples are widened to int before abs,
// because the magnitude of -32768 does not fit in 16 bits.
int peak(const QByteArray& wav) {
    int most = 0;
    for (int i = 0; i < (wav.size() - 44) / 2; ++i)
        most = std::max(most, std::abs(int(sample(wav, i))));
    return most;
}

}  // namespace

// Qt Test runs this once before the other slots, so they can rely on a filled cache.
void TestSoundGenerator::initTestCase() {
    for (AlarmSoundPreset preset : AlarmSoundPresets::all())
        _wavs.insert(int(preset), SoundGenerator::createWav(preset));
}

// The sizes follow from the duration: 3.2 s at 44100 samples a second is 141120 samples, and two
// bytes each plus the 44-byte header make 282284. peakNear is a fraction of full scale, 32767.
void TestSoundGenerator::headerAndSizes_data() {
    QTest::addColumn<AlarmSoundPreset>("preset");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("fileBytes");
    QTest::addColumn<double>("peakNear");
    QTest::newRow("melodicChime") << AlarmSoundPreset::melodicChime << 141120 << 282284 << 0.70;
    QTest::newRow("zenBell") << AlarmSoundPreset::zenBell << 176400 << 352844 << 0.36;
    QTest::newRow("cyberPulse") << AlarmSoundPreset::cyberPulse << 105840 << 211724 << 0.67;
    QTest::newRow("digitalBeep") << AlarmSoundPreset::digitalBeep << 79380 << 158804 << 0.32;
}

void TestSoundGenerator::headerAndSizes() {
    QFETCH(AlarmSoundPreset, preset);
    QFETCH(int, samples);
    QFETCH(int, fileBytes);
    QFETCH(double, peakNear);
    const QByteArray wav = _wavs.value(int(preset));
    // Comes before the field reads because a failed QCOMPARE leaves the function, so the fixed
    // offsets below are read only in an array of the full length.
    QCOMPARE(wav.size(), fileBytes);
    QCOMPARE(SoundGenerator::sampleCount(preset), samples);
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    // The RIFF size leaves out the first 8 bytes of the file: for digitalBeep 158804 - 8 = 158796,
    // which is 36 + 2 * 79380.
    QCOMPARE(u32(wav, 4), quint32(36 + 2 * samples));
    QCOMPARE(wav.mid(8, 4), QByteArray("WAVE"));
    QCOMPARE(wav.mid(12, 4), QByteArray("fmt "));
    QCOMPARE(u32(wav, 16), 16u);
    QCOMPARE(u16(wav, 20), quint16(1));
    QCOMPARE(u16(wav, 22), quint16(1));
    QCOMPARE(u32(wav, 24), 44100u);
    // Bytes per second: 44100 samples of 2 bytes on one channel.
    QCOMPARE(u32(wav, 28), 88200u);
    QCOMPARE(u16(wav, 32), quint16(2));
    QCOMPARE(u16(wav, 34), quint16(16));
    QCOMPARE(wav.mid(36, 4), QByteArray("data"));
    QCOMPARE(u32(wav, 40), quint32(2 * samples));
    QCOMPARE(sample(wav, 0), qint16(0));  // every attack starts at 0
    // None reaches the clamp; each peaks near its figure.
    const double top = peak(wav) / 32767.0;
    QVERIFY2(std::abs(top - peakNear) < 0.02, qPrintable(QString::number(top)));
}

// Each later note's own first sample adds nothing (its envelope is 0 there),
// so the sample equals what the earlier notes alone give.
void TestSoundGenerator::chimeNotesStartSilentOverTheEarlierNotes() {
    const QByteArray wav = _wavs.value(int(AlarmSoundPreset::melodicChime));
    struct Note {
        double f, start, decay;
    };
    // Frequency in Hz, start and decay in seconds. Of the last note only the start matters, since
    // no later note is there to be checked against it.
    const Note notes[] = {{261.63, 0.0, 2.4}, {329.63, 0.28, 2.4}, {392.0, 0.56, 2.6}, {523.25, 0.84, 2.8}};
    const double twoPi = 6.283185307179586;
    const int starts[] = {0, 12348, 24696, 37044};
    // Begins at the second note, as the first has no earlier notes under it.
    for (int n = 1; n < 4; ++n) {
        QCOMPARE(int(notes[n].start * 44100.0), starts[n]);
        const int j = starts[n];
        double earlier = 0;
        for (int m = 0; m < n; ++m) {
            // Seconds since note m began. The starts lie at least 0.28 s apart, so the 0.018 s
            // attack is over and r is 1 here. For n = 1 and m = 0, d is 0.28 and e is
            // exp(-0.2567), about 0.774.
            const double d = (j - starts[m]) / 44100.0;
            const double r = d < 0.018 ? d / 0.018 : 1.0;
            const double e = r * std::exp((d * -2.2) / notes[m].decay);
            const double f = notes[m].f;
            // Keep the grouping of the products and sums: another order can change the last bit of
            // a double, and truncation can turn that into a different stored sample.
            earlier += ((0.7 * std::sin((f * twoPi) * d) + 0.2 * std::sin(((f * 2) * twoPi) * d)) +
                        0.1 * std::sin(((f * 3) * twoPi) * d)) *
                       e * 0.35;
        }
        QCOMPARE(sample(wav, j), qint16(std::trunc(earlier * 32767.0)));
        QVERIFY(sample(wav, j) != 0);  // the earlier notes keep sounding
    }
}

void TestSoundGenerator::samplesFollowTheFormulas() {
    const QByteArray beep = _wavs.value(int(AlarmSoundPreset::digitalBeep));
    // The attack lasts 0.008 s, or 352.8 samples, so 352 is the last index on the ramp. 79379 is
    // the last sample of the sound.
    for (int i : {1, 100, 352, 20000, 79379}) {
        const double t = i / 44100.0;
        const double a = t < 0.008 ? t / 0.008 : 1.0;
        const double g = a * std::exp(t * -3.0);
        const double s = (0.75 * std::sin(t * 2764.601535159018) + 0.2 * std::sin(t * 5529.203070318036)) +
                         0.05 * std::sin(t * 8293.804605477053);
        QCOMPARE(sample(beep, i), qint16(std::trunc(((s * g) * 0.4) * 32767.0)));
    }
    const QByteArray pulse = _wavs.value(int(AlarmSoundPreset::cyberPulse));
    // One index inside the attack, one where it ends (0.05 * 44100 = 2205) and one well into the
    // decay.
    for (int i : {7, 2205, 50000}) {
        const double t = i / 44100.0;
        const double g = (t < 0.05 ? t / 0.05 : 1.0) * std::exp(t * -2.2);
        double sum = 0;
        for (double f : {110.0, 164.81, 220.0, 277.18})
            sum += std::sin((f * 6.283185307179586) * t) + 0.25 * std::sin(((f * 2) * 6.283185307179586) * t);
        QCOMPARE(sample(pulse, i), qint16(std::trunc(((sum * g) * 0.18) * 32767.0)));
    }
}

// Values are limited to -1..1, scaled by 32767 and cut toward zero, not rounded: -0.5 gives
// -16383.5 and is stored as -16383. The lowest result is therefore -32767, not -32768. NaN is
// expected to come out as the upper limit.
void TestSoundGenerator::conversion_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("stored");
    QTest::newRow("1.0") << 1.0 << 32767;
    QTest::newRow("-1.0") << -1.0 << -32767;
    QTest::newRow("1.5") << 1.5 << 32767;
    QTest::newRow("-2.0") << -2.0 << -32767;
    QTest::newRow("0.99999") << 0.99999 << 32766;
    QTest::newRow("-0.5") << -0.5 << -16383;
    QTest::newRow("NaN") << std::nan("") << 32767;
    QTest::newRow("0") << 0.0 << 0;
}

void TestSoundGenerator::conversion() {
    QFETCH(double, value);
    QFETCH(int, stored);
    const QByteArray wav = SoundGenerator::samplesToWavBytes({value});
    // One sample: 44 header bytes and 2 data bytes.
    QCOMPARE(wav.size(), 46);
    QCOMPARE(int(sample(wav, 0)), stored);
}

// Would fail if a sound depended on state left by the sounds generated before it.
void TestSoundGenerator::sameBytesEveryTime() {
    QCOMPARE(SoundGenerator::createWav(AlarmSoundPreset::zenBell), _wavs.value(int(AlarmSoundPreset::zenBell)));
}

QTEST_MAIN(TestSoundGenerator)
#include "tst_sound_generator.moc"
