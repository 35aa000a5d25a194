/*
 * Puts a secret on the system clipboard and takes it back after a delay, unless other text has
 * replaced it by then. The remembered text and the running timer together mark a secret that is
 * still out.
 */
#include "views/messenger/secret_clipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

SecretClipboard::SecretClipboard(QObject* parent) : QObject(parent) {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &SecretClipboard::clearIfStillHeld);
}

void SecretClipboard::copy(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(kdePasswordHint), QByteArrayLiteral("secret"));
    data->setData(QString::fromLatin1(windowsExclusion), QByteArray(4, '\0'));
    QGuiApplication::clipboard()->setMimeData(data);
    _copied = text;
    // Starting a running timer again restarts it, so a second copy gets its full delay.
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
    // The application becomes the parent so that the pending clear survives the former owner's
    // destruction.
    setParent(QCoreApplication::instance());
    connect(&_timer, &QTimer::timeout, this, &QObject::deleteLater);
}
