#include "widgets/system_file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QPointer>

#include <QCoro/QCoroSignal>

namespace {

// Remembered for this run only: where the user went is a matter of the
// session, not something to keep in the profile.
QHash<int, QString>& lastFolders() {
    static QHash<int, QString> folders;
    return folders;
}

bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

QCoro::Task<void> chooseThenCall(QWidget* context, FileDialogRequest request,
                                 std::function<void(const QString&)> done) {
    auto choosing = SystemFileDialog::choose(context, request);
    const std::optional<QUrl> chosen = co_await choosing;
    done(chosen ? SystemFileDialog::pathOf(*chosen) : QString());
}

}  // namespace

QString SystemFileDialog::startFolder(QStandardPaths::StandardLocation place) {
    const QString last = lastFolders().value(place);
    if (isFolder(last))
        return last;
    const QString standard = QStandardPaths::writableLocation(place);
    if (isFolder(standard))
        return standard;
    return QDir::homePath();
}

QString SystemFileDialog::pathOf(const QUrl& file) { return file.isLocalFile() ? file.toLocalFile() : file.toString(); }

void SystemFileDialog::forgetFolders() { lastFolders().clear(); }

QCoro::Task<std::optional<QUrl>> SystemFileDialog::choose(QWidget* context, FileDialogRequest request) {
    // Owned here and deleted only after its answer has been read: a dialog
    // that deletes itself on closing is gone before the queued wake-up of this
    // coroutine is delivered, and the coroutine would never go on.
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr, request.title,
                                                   startFolder(request.place), request.nameFilter);
    const bool saving = request.mode == FileDialogRequest::Mode::save;
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setObjectName(QStringLiteral("systemFileDialog"));
    if (saving)
        dialog->selectFile(request.suggestedName);
    QFileDialog* shown = dialog;
    shown->open();
    auto answered = qCoro(shown, &QFileDialog::finished);
    const int result = co_await answered;
    if (!dialog)
        co_return std::nullopt;
    const QList<QUrl> chosen = dialog->selectedUrls();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    const QUrl file = chosen.constFirst();
    if (file.isLocalFile())
        lastFolders().insert(request.place, QFileInfo(file.toLocalFile()).absolutePath());
    co_return file;
}

void SystemFileDialog::choosePath(QWidget* context, FileDialogRequest request,
                                  std::function<void(const QString&)> done) {
    chooseThenCall(context, std::move(request), std::move(done));
}
