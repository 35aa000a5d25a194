/*
 * Puts a marked secret on the clipboard, remembers its text and starts a timer; when that fires,
 * the clipboard is cleared only if its text is still the remembered one.
 */
#include "platform/secret_clipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

SecretClipboard::SecretClipboard(QObject* parent) : QObject(parent) {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &SecretClipboard::clearIfStillHeld);
}

SecretClipboard* SecretClipboard::application() {
    static QPointer<SecretClipboard> shared;
    // The pointer turns null when the application deletes its child, so a later call makes a new
    // object.
    if (!shared)
        shared = new SecretClipboard(QCoreApplication::instance());
    return shared;
}

void SecretClipboard::copyText(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void SecretClipboard::copy(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(kdePasswordHint), QByteArrayLiteral("secret"));
    data->setData(QString::fromLatin1(windowsExclusion), QByteArray(4, '\0'));
    QGuiApplication::clipboard()->setMimeData(data);
    _copied = text;
    // Starting again replaces a running countdown, so a second copy gets its full time.
    _timer.start(clearAfterMs);
}

void SecretClipboard::clearIfStillHeld() {
    _timer.stop();
    if (_copied.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->text() == _copied)
        clipboard->clear();
    _copied.clear();
}

void SecretClipboard::releaseWhenDone() {
    if (!_timer.isActive()) {
        deleteLater();
        return;
    }
    setParent(QCoreApplication::instance());
    // The constructor's connection was made first, so the clear runs before the deletion.
    connect(&_timer, &QTimer::timeout, this, &QObject::deleteLater);
}
