/*
 * Puts text on the system clipboard, either plainly or as a secret with extra formats for
 * clipboard tools and a one-shot timer that clears it.
 */
#include "views/shell/settings/secret_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

int& SecretClipboard::clearAfterMs() {
    static int ms = 30'000;
    return ms;
}

void SecretClipboard::copyText(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void SecretClipboard::copySecret(const QString& secret) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    auto* data = new QMimeData;
    data->setText(secret);
    // KDE's and most Linux clipboard managers' hint, and the format Windows'
    // clipboard history and cloud sync skip.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    data->setData(QStringLiteral("ExcludeClipboardContentFromMonitorProcessing"), QByteArray(4, '\0'));
    // The clipboard takes ownership of the data here, so it is not deleted.
    clipboard->setMimeData(data);
    QPointer<QClipboard> guard(clipboard);
    // The text is compared first so that anything copied in the meantime stays. The delay is read
    // now; changing it later doesn't move a running timer.
    QTimer::singleShot(clearAfterMs(), qApp, [guard, secret] {
        if (guard && guard->text() == secret)
            guard->clear();
    });
}
