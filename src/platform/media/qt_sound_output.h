#pragma once

#include "platform/sound_output.h"

#include <QBuffer>
#include <QObject>
#include <QPointer>

class QAudioOutput;
class QAudioSink;
class QMediaPlayer;

// The real player: preset WAVs straight to the default audio device from
// memory (no decoder involved), picked files through the media player. A
// machine without an audio device, or a file the back end cannot decode,
// ends in silence, never in a wait.
class QtSoundOutput final : public QObject, public SoundOutput {
    Q_OBJECT
public:
    explicit QtSoundOutput(QObject* parent = nullptr);
    ~QtSoundOutput() override;

    bool playWav(const QByteArray& wav) override;
    bool playFile(const QString& path) override;
    void stop() override;

private:
    QPointer<QAudioSink> _sink;
    QBuffer _pcm;
    QByteArray _pcmBytes;
    QMediaPlayer* _player = nullptr;
    QAudioOutput* _playerOutput = nullptr;
};
