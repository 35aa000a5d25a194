#include "views/packs/pack_file_dialogs.h"

#include "platform/pool_task.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

namespace {

QCoro::Task<PackSaveChoice> systemSave(QWidget* context, QString title, QString suggestedName) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr, title,
                                                   QDir(folder).filePath(suggestedName), QStringLiteral("All files (*)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QFileDialog* shown = dialog;
    shown->open();
    const int result = co_await qCoro(shown, &QFileDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return PackSaveChoice{};
    co_return PackSaveChoice{.path = dialog->selectedFiles().constFirst(), .error = {}};
}

QCoro::Task<PackOpenChoice> systemOpen(QWidget* context, QStringList extensions) {
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    QPointer<QFileDialog> dialog =
        new QFileDialog(context ? context->window() : nullptr, QString(),
                        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
                        QStringLiteral("Packs (%1)").arg(patterns.join(QLatin1Char(' '))));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QFileDialog* shown = dialog;
    shown->open();
    const int result = co_await qCoro(shown, &QFileDialog::finished);
    if (!dialog || result != QDialog::Accepted)
        co_return PackOpenChoice{};
    co_return PackOpenChoice{.files = dialog->selectedUrls(), .error = {}};
}

PackFileRead readWhole(const QString& path, qint64 limit) {
    if (QFileInfo(path).size() > limit)
        return PackFileRead{.outcome = PackFileRead::Outcome::failed, .text = {}, .error = QStringLiteral("The file is too large")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PackFileRead{.outcome = PackFileRead::Outcome::failed, .text = {}, .error = file.errorString()};
    const QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        return PackFileRead{.outcome = PackFileRead::Outcome::failed, .text = {}, .error = file.errorString()};
    QString text = QString::fromUtf8(bytes);
    // A byte-order mark is no part of the pack text (some editors add one).
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return PackFileRead{.outcome = PackFileRead::Outcome::text, .text = text, .error = {}};
}

}  // namespace

PackFileDialogs& PackFileDialogs::current() {
    static PackFileDialogs dialogs = system();
    return dialogs;
}

void PackFileDialogs::restore() { current() = system(); }

PackFileDialogs PackFileDialogs::system() {
    PackFileDialogs dialogs;
    dialogs.chooseSavePath = systemSave;
    dialogs.chooseOpenFiles = systemOpen;
    dialogs.clipboardText = [] {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->text() : QString();
    };
    dialogs.setClipboardText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    return dialogs;
}

QCoro::Task<PackFileRead> PackFileDialogs::openAndRead(QWidget* context, QStringList extensions) {
    const PackFileDialogs& dialogs = current();
    const OpenFunction open = dialogs.chooseOpenFiles;
    const qint64 limit = dialogs.maxImportBytes;
    if (!open)
        co_return PackFileRead{.outcome = PackFileRead::Outcome::failed, .text = {}, .error = QStringLiteral("No file dialog")};
    PackOpenChoice choice;
    try {
        auto choosing = open(context, extensions);
        choice = co_await choosing;
    } catch (const std::exception& error) {
        co_return PackFileRead{.outcome = PackFileRead::Outcome::failed, .text = {}, .error = QString::fromUtf8(error.what())};
    }
    if (!choice.error.isEmpty())
        co_return PackFileRead{.outcome = PackFileRead::Outcome::failed, .text = {}, .error = choice.error};
    if (choice.files.isEmpty())
        co_return PackFileRead{};
    if (choice.files.size() > 1)
        co_return PackFileRead{.outcome = PackFileRead::Outcome::failed, .text = {},
                               .error = QStringLiteral("Choose one file only")};
    const QUrl url = choice.files.constFirst();
    if (!url.isLocalFile())
        co_return PackFileRead{.outcome = PackFileRead::Outcome::ignored, .text = {}, .error = {}};
    const QString path = url.toLocalFile();
    // Reading and decoding a large file is kept off the UI thread.
    QFuture<PackFileRead> future = runInSharedPool([path, limit] { return readWhole(path, limit); });
    co_await future;
    co_return future.result();
}

QString PackFileDialogs::writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}
