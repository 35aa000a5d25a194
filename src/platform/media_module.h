#pragma once

#include <QStringList>

class QObject;
class SoundOutput;

// Qt Multimedia, and with it the audio server's client library and its
// codecs, lives in a module of its own that is loaded the first time a sound
// plays or the camera is asked about. Start-up therefore neither maps those
// libraries nor pays for their relocations and pages. Without the module the
// application stays silent and has no camera; nothing else changes.
namespace mediamodule {

struct Player {
    QObject* object = nullptr;  // owned by the parent it was made for
    SoundOutput* output = nullptr;
};

// Empty when the module cannot be loaded.
Player createPlayer(QObject* parent);
bool hasCamera();

// Loads the module once (later calls answer at once); false when it is
// missing, unloadable or of another interface version.
bool load();
// Next to the executable (installed on Windows), then lib/quenvix beside the
// executable's folder (installed elsewhere, and the build tree).
QStringList searchDirectories();

}  // namespace mediamodule
