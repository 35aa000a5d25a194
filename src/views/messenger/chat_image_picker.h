#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

// Where a photo for the chat comes from, and what picking gave: the bytes and
// name of the picked file, nothing (the user picked nothing), or an error.
enum class ChatImageSource { camera, gallery };

struct ChatPickedImage {
    std::optional<QByteArray> bytes;  // none: nothing was picked
    QString name;
    QString error;  // not empty: picking or reading failed
};

// Picks one image; the conversation holds one of these so tests can pick for it.
using ChatImagePicker = std::function<QCoro::Task<ChatPickedImage>(QWidget* context, ChatImageSource source)>;

namespace ChatImagePicking {
// The system's file-open dialog restricted to image files, opened without a
// nested event loop; the camera is offered only where one exists.
QCoro::Task<ChatPickedImage> systemPicker(QWidget* context, ChatImageSource source);
// Whether a photo can be taken here. Taking photos with a camera is not
// built, so never: "Take Photo" is not offered.
inline constexpr bool canTakePhotos() { return false; }
// Larger files are refused before reading.
inline constexpr qint64 maxFileBytes = 40LL * 1024 * 1024;
}  // namespace ChatImagePicking
