#pragma once

#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

// What a file dialog is asked for. `place` says where such files live (the
// user's pictures, documents, music); dialogs of one place share the folder
// the user went to last.
struct FileDialogRequest {
    enum class Mode { open, save };
    Mode mode = Mode::open;
    QString title;
    QString nameFilter;
    QStandardPaths::StandardLocation place = QStandardPaths::DocumentsLocation;
    QString suggestedName;  // save: the name offered; open: none
};

namespace SystemFileDialog {
// The platform's own file dialog, window-modal over the context's window and
// opened without an event loop of its own: the chosen file, or none when the
// user cancelled (or the window went away meanwhile).
QCoro::Task<std::optional<QUrl>> choose(QWidget* context, FileDialogRequest request);
// choose() for callers that are no coroutines: `done` gets the chosen file's
// path, or an empty one when the user cancelled.
void choosePath(QWidget* context, FileDialogRequest request, std::function<void(const QString& path)> done);
// Where a dialog for that place opens: the folder last chosen from for that
// place while it still exists, else the system's folder for it, else home.
QString startFolder(QStandardPaths::StandardLocation place);
// The path of a chosen file, as a file on this computer or its address.
QString pathOf(const QUrl& file);
// Forgets the folders chosen from, as a fresh start of the application would.
void forgetFolders();
}  // namespace SystemFileDialog
