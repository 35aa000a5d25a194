/*
 * Plays one sound at a time, either WAV samples from memory through an audio sink or a file
 * through a media player. Both ways in call stop() first, so a new request silences the old sound
 * even when it then fails.
 */
#include "platform/media/qt_sound_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSink>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <QtEndian>

QtSoundOutput::QtSoundOutput(QObject* parent) : QObject(parent) {}

QtSoundOutput::~QtSoundOutput() { stop(); }

void QtSoundOutput::stop() {
    if (_sink) {
        _sink->stop();
        // Deleted later because stop() can be running inside this sink's own stateChanged signal.
        _sink->deleteLater();
        _sink = nullptr;
    }
    _pcm.close();
    if (_player)
        _player->stop();
}

// Only the form the generator writes is accepted: mono 16-bit PCM with the
// canonical 44-byte header.
bool QtSoundOutput::playWav(const QByteArray& wav) {
    stop();
    // The size check comes first, so the header reads at fixed offsets below stay inside the data.
    if (wav.size() <= SoundOutput::wavHeaderBytes || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return false;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(int(qFromLittleEndian<quint32>(wav.constData() + 24)));
    format.setChannelCount(qFromLittleEndian<quint16>(wav.constData() + 22));
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return false;
    _pcmBytes = wav.mid(SoundOutput::wavHeaderBytes);
    // The buffer refers to this member without copying it, and accepts a new one only while
    // closed, which stop() ensured.
    _pcm.setBuffer(&_pcmBytes);
    if (!_pcm.open(QIODevice::ReadOnly))
        return false;
    _sink = new QAudioSink(device, format, this);
    connect(_sink, &QAudioSink::stateChanged, this, [this, sink = _sink](QAudio::State state) {
        // Idle means the samples have run out. The comparison ignores a signal from a sink that
        // has already been replaced.
        if (state == QAudio::IdleState && sink == _sink)
            stop();
    });
    _sink->start(&_pcm);
    if (_sink->error() != QAudio::NoError) {
        stop();
        return false;
    }
    return true;
}

bool QtSoundOutput::playFile(const QString& path) {
    stop();
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return false;
    if (QMediaDevices::defaultAudioOutput().isNull())
        return false;
    if (!_player) {
        _player = new QMediaPlayer(this);
        _playerOutput = new QAudioOutput(this);
        _player->setAudioOutput(_playerOutput);
        // A file the back end cannot decode stops here, silently.
        connect(_player, &QMediaPlayer::errorOccurred, _player, &QMediaPlayer::stop);
    }
    _player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    _player->setPosition(0);
    _player->play();
    // Tells only of errors known by now; a later one just stops the player.
    return _player->error() == QMediaPlayer::NoError;
}
