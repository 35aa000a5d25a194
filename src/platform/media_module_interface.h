#pragma once

class QObject;
class SoundOutput;

// What the application and the media module agree on. A module built against
// another version of these entry points is not used.
namespace mediamodule {

inline constexpr int kInterfaceVersion = 1;

using InterfaceVersionFunction = int (*)();
// Makes the player, owned by parent, and says where its sounds go.
using CreatePlayerFunction = QObject* (*)(QObject* parent, SoundOutput** output);
using HasCameraFunction = bool (*)();

}  // namespace mediamodule
