// The entry points of the media module, the one part of the application that
// links Qt Multimedia. The application resolves them by name when it first
// needs a player or asks about a camera (see platform/media_module.h).
#include "platform/media/qt_sound_output.h"
#include "platform/media_module_interface.h"

#include <QCameraDevice>
#include <QMediaDevices>

extern "C" {

Q_DECL_EXPORT int quenvix_media_interface_version() { return mediamodule::kInterfaceVersion; }

Q_DECL_EXPORT QObject* quenvix_media_create_player(QObject* parent, SoundOutput** output) {
    auto* player = new QtSoundOutput(parent);
    *output = player;
    return player;
}

Q_DECL_EXPORT bool quenvix_media_has_camera() { return !QMediaDevices::videoInputs().isEmpty(); }
}
