#include "widgets/system_file_dialog.h"

#include "widgets/focus_fallback.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QWindow>

#include <QCoro/QCoroSignal>

#include <memory>

namespace {

// Remembered for this run only: where the user went is a matter of the
// session, not something to keep in the profile.
QHash<int, QString>& lastFolders() {
    static QHash<int, QString> folders;
    return folders;
}

bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// A dialog gone leaves the window it came from active with a focused control,
// however it ended. The window manager does not always hand the focus back:
// the dialog's completion list, closing after it, takes the focus along, and
// a window left inactive takes no key at all. So the window asks for it, and
// asks again if the focus then leaves every window of the program, until it
// has it.
void returnToWindow(const QPointer<QWidget>& window, const QPointer<QWidget>& focusBefore) {
    if (!window || !window->isVisible())
        return;
    QWidget* focus = window->focusWidget();
    if (!focus || !focus->isVisible()) {
        if (focusBefore && focusBefore->isVisible() && focusBefore->window() == window)
            focusBefore->setFocus(Qt::OtherFocusReason);
        else if (QWidget* nearest = FocusFallback::nearestSafeStop(FocusFallback::lineage(focusBefore)))
            nearest->setFocus(Qt::OtherFocusReason);
    }
    if (window->isActiveWindow())
        return;
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, window,
                              [window = window.data(), watch](QWindow* now) {
                                  if (!now) {
                                      window->raise();
                                      window->activateWindow();
                                  } else if (now == window->windowHandle())
                                      QObject::disconnect(*watch);
                              });
    window->raise();
    window->activateWindow();
}

// Asks once more when the dialog is gone for good: with its windows (the
// completion list among them) destroyed, nothing of it can take the focus
// away again after the window manager gave it back.
void askAgainWhenGone(QObject* dialog, const QPointer<QWidget>& window) {
    QObject::connect(dialog, &QObject::destroyed, window, [window = window.data()] {
        if (window->isVisible() && !window->isActiveWindow()) {
            window->raise();
            window->activateWindow();
        }
    });
}

// The widget-based dialog's name completion is a popup that holds the
// keyboard grab. Still open as the dialog closes (a name typed and Return
// pressed while the list shows), the grab outlives the dialog: the window
// manager hands the focus back to the window during the grab, the program
// takes that for a hand-over within its popup, and the window stays inactive
// with no key reaching it. So the list closes before the dialog does.
class PopupClosingFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void done(int result) override {
        while (QWidget* popup = QApplication::activePopupWidget())
            if (!popup->close())
                break;
        QFileDialog::done(result);
    }
};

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
    const QPointer<QWidget> window = context ? context->window() : nullptr;
    const QPointer<QWidget> focusBefore = window ? window->focusWidget() : nullptr;
    QPointer<QFileDialog> dialog =
        new PopupClosingFileDialog(window, request.title, startFolder(request.place), request.nameFilter);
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
    returnToWindow(window, focusBefore);
    if (!dialog)
        co_return std::nullopt;
    const QList<QUrl> chosen = dialog->selectedUrls();
    if (window)
        askAgainWhenGone(dialog, window);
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
