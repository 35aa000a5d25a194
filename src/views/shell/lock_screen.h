#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QAbstractButton;
class QLabel;
class QVariantAnimation;
class SecurityService;

// The keypad that fills the window while a PIN is enabled and not yet
// entered. An entry is checked once, when it has as many digits as the PIN
// (at least four), the hash on a worker thread so the keypad never freezes;
// a wrong entry is one wrong PIN: it shows the error, shakes the dots and
// clears 400 ms later, and a digit typed before that, or while the check
// runs, starts the next entry. After too many wrong PINs the
// keypad says how long it waits and takes no digits meanwhile.
// Digits and Backspace work from the keyboard too.
// objectNames: "lockScreen", "lockMessage", "lockDots", "lockKey0".."lockKey9", "lockBackspace".
class PinLockScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumEntry = 8;

    explicit PinLockScreen(SecurityService* security, QWidget* parent = nullptr);
    ~PinLockScreen() override;

    QString enteredPin() const { return _enteredPin; }
    bool hasError() const { return _hasError; }
    QString message() const;
    // The dots' horizontal offset now (logical pixels).
    qreal shakeOffset() const { return _shakeOffset; }
    // The offset for an eased shake progress from 0 to 1.
    static qreal shakeOffsetAt(qreal easedProgress);

    // Fields so tests can shorten them.
    int resetDelayMs = 400;
    int shakeDurationMs = 350;
    int waitRefreshMs = 1000;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _onDigit(const QString& digit);
    int _checkedLength() const;
    void _onBackspace();
    void _triggerError();
    QCoro::Task<void> _verify(QString entry);
    QAbstractButton* _buildKeypadButton(const QString& face, const QString& objectName);
    void _refresh();
    void _refreshWait();

    QPointer<SecurityService> _security;
    QString _enteredPin;
    // An entry's check is under way; the digits typed meanwhile wait for it.
    bool _checking = false;
    QString _typedDuringCheck;
    bool _hasError = false;
    qreal _shakeOffset = 0;
    QTimer _resetTimer;
    QTimer _waitTimer;
    QVariantAnimation* _shakeController = nullptr;
    QLabel* _badge = nullptr;
    QLabel* _message = nullptr;
    class PinDots* _dots = nullptr;
    QList<QAbstractButton*> _keys;
};
