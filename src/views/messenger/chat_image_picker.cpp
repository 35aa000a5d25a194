/*
 * Lets the user choose an image file and returns its contents from a coroutine that is suspended
 * while the dialog is open. The result's fields tell the outcomes apart: an error text for a
 * failure, neither bytes nor error for a cancelled dialog.
 */
#include "views/messenger/chat_image_picker.h"

#include "core/utils/image_compressor.h"
#include "widgets/system_file_dialog.h"

#include <QFile>
#include <QFileInfo>

QCoro::Task<ChatPickedImage> ChatImagePicking::systemPicker(QWidget* context, ChatImageSource source) {
    if (source == ChatImageSource::camera)
        co_return ChatPickedImage{.bytes = std::nullopt,
                                  .name = {},
                                  .error = QStringLiteral("Taking photos is not supported on this device")};
    FileDialogRequest request{.mode = FileDialogRequest::Mode::open,
                              .title = QStringLiteral("Choose a Photo"),
                              .nameFilter = ImageCompressor::pickerFilter(),
                              .place = QStandardPaths::PicturesLocation,
                              .suggestedName = {}};
    auto choosing = SystemFileDialog::choose(context, request);
    const std::optional<QUrl> chosen = co_await choosing;
    if (!chosen)
        co_return ChatPickedImage{};
    const QString path = SystemFileDialog::pathOf(*chosen);
    QFile file(path);
    // A file of exactly 40 MiB passes. A missing file has size 0 here and is reported by the
    // failed open below.
    if (QFileInfo(path).size() > maxFileBytes)
        co_return ChatPickedImage{.bytes = std::nullopt, .name = {}, .error = QStringLiteral("The file is too large")};
    if (!file.open(QIODevice::ReadOnly))
        co_return ChatPickedImage{.bytes = std::nullopt, .name = {}, .error = file.errorString()};
    // An empty file gives bytes that are set but zero long, which is not the same as nothing
    // picked.
    co_return ChatPickedImage{.bytes = file.readAll(), .name = QFileInfo(path).fileName(), .error = {}};
}
