#include "views/messenger/chat_image_picker.h"

#include "core/utils/image_compressor.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <QCoro/QCoroSignal>

QCoro::Task<ChatPickedImage> ChatImagePicking::systemPicker(QWidget* context, ChatImageSource source) {
    if (source == ChatImageSource::camera)
        co_return ChatPickedImage{.bytes = std::nullopt, .name = {}, .error = QStringLiteral("Taking photos is not supported on this device")};
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr, QStringLiteral("Choose a Photo"),
                                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                                   ImageCompressor::pickerFilter());
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QFileDialog* shown = dialog;
    shown->open();
    const int result = co_await qCoro(shown, &QFileDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return ChatPickedImage{};
    const QString path = dialog->selectedFiles().constFirst();
    QFile file(path);
    if (QFileInfo(path).size() > maxFileBytes)
        co_return ChatPickedImage{.bytes = std::nullopt, .name = {}, .error = QStringLiteral("The file is too large")};
    if (!file.open(QIODevice::ReadOnly))
        co_return ChatPickedImage{.bytes = std::nullopt, .name = {}, .error = file.errorString()};
    co_return ChatPickedImage{.bytes = file.readAll(), .name = QFileInfo(path).fileName(), .error = {}};
}
