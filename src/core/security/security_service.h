#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class PreferencesStore;

// The optional PIN lock and the panic disguise. The PIN is kept only as a
// salted PBKDF2 hash; whether it was entered since start-up and whether the
// disguise is up live in memory only, so every start begins locked (PIN on)
// and undisguised.
class SecurityService : public QObject {
    Q_OBJECT
public:
    static constexpr int pbkdf2Iterations = 100000;

    explicit SecurityService(PreferencesStore* store, QObject* parent = nullptr);

    // Loads the PIN settings; unlocked exactly when no PIN is enabled.
    QCoro::Task<void> init();
    // A non-empty text sets a new PIN (hash, salt, length and flag written
    // together); an empty one removes the PIN and unlocks. The running
    // application stays unlocked either way.
    QCoro::Task<void> setPin(QString pin);
    // True, and unlocked, when the entry matches the stored PIN. A PIN that is
    // enabled without a stored hash matches nothing: the lock fails closed.
    bool verifyPinSync(const QString& pin);
    void triggerPanic();
    // Leaving the disguise locks again when a PIN is enabled: the disguise
    // hides the application, it must not become a way around the lock.
    void exitPanic();

    bool isPinEnabled() const { return _isPinEnabled; }
    bool isUnlocked() const { return _isUnlocked; }
    bool isPanicMode() const { return _isPanicMode; }
    int pinLength() const { return _pinLength; }
    std::optional<QString> pinHash() const { return _pinHash; }

    // The hex PBKDF2-HMAC-SHA256 of the PIN's UTF-8 bytes under the salt.
    static QString hashPin(const QString& pin, const QByteArray& salt);

signals:
    void changed();

private:
    PreferencesStore* _store;
    bool _isPinEnabled = false;
    bool _isUnlocked = false;
    bool _isPanicMode = false;
    std::optional<QString> _pinHash;
    QByteArray _salt;
    int _pinLength = 4;
};
