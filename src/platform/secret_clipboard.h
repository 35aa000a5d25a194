#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Puts text that holds a secret on the clipboard, marked so that clipboard
// managers leave it out of their history (the KDE password hint and the
// Windows exclusion format), and takes it off again after a while unless the
// clipboard meanwhile holds something else. Every copy of a passphrase goes
// through here.
class SecretClipboard : public QObject {
    Q_OBJECT
public:
    explicit SecretClipboard(QObject* parent = nullptr);
    // One for screens that come and go, living as long as the application.
    static SecretClipboard* application();
    // Plain text that is no secret.
    static void copyText(const QString& text);

    void copy(const QString& text);
    // Clears the clipboard now when it still holds what copy() put there.
    void clearIfStillHeld();
    bool isClearPending() const { return _timer.isActive(); }
    // For an owner that goes away: a pending clear still happens, then this
    // object deletes itself; with none pending it is deleted at once.
    void releaseWhenDone();

    // How long the secret stays; a field so tests can shorten it.
    int clearAfterMs = 30000;

    static constexpr const char* kdePasswordHint = "x-kde-passwordManagerHint";
    static constexpr const char* windowsExclusion =
        "application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\"";

private:
    QString _copied;
    QTimer _timer;
};
