#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class Clock;
class PreferencesStore;

// The optional PIN lock and the panic disguise. The PIN is kept only as a
// salted PBKDF2 hash; whether it was entered since start-up and whether the
// disguise is up live in memory only, so every start begins locked (PIN on)
// and undisguised.
//
// Wrong PINs slow the next guesses down: after five in a row every further
// entry waits, 30 s at first and doubling per wrong PIN up to 15 minutes. The
// count and the end of the wait are stored, so a restart does not reset them.
class SecurityService : public QObject {
    Q_OBJECT
public:
    // The cost of one PIN check; chosen so that a check takes about 100 ms on
    // an ordinary desktop. Hashes stored without their count were made with
    // legacyPbkdf2Iterations.
    static constexpr int pbkdf2Iterations = 300000;
    static constexpr int legacyPbkdf2Iterations = 100000;
    // Wrong PINs in a row that cost nothing; the wait after the next one, and its cap.
    static constexpr int freeAttempts = 5;
    static constexpr qint64 firstWaitMs = 30'000;
    static constexpr qint64 longestWaitMs = 15 * 60'000;

    enum class PinCheck { accepted, rejected, waiting };
    Q_ENUM(PinCheck)

    // The clock only times the waits after wrong PINs; null is the system clock.
    explicit SecurityService(PreferencesStore* store, QObject* parent = nullptr);
    SecurityService(PreferencesStore* store, Clock* clock, QObject* parent = nullptr);
    void setClock(Clock* clock);

    // Loads the PIN settings; unlocked exactly when no PIN is enabled.
    QCoro::Task<void> init();
    // A non-empty text sets a new PIN (hash, salt, cost, length and flag
    // written in one transaction of the store); an empty one removes the PIN and unlocks. The running
    // application stays unlocked either way. Hashing runs off the UI thread.
    // A request made while an earlier one still hashes replaces it: the
    // earlier one stores nothing and ends as superseded.
    enum class PinChange { saved, failed, superseded };
    QCoro::Task<PinChange> setPin(QString pin);

    // Checks an entry with the hash computed on a worker thread; the result
    // arrives on the thread that asked. Accepted unlocks (and announces).
    // While a wait runs nothing is checked. An entry shorter than the PIN is
    // rejected without being counted as a guess; a PIN enabled without a
    // stored hash accepts nothing: the lock fails closed.
    QCoro::Task<PinCheck> verifyPin(QString pin);
    // The same check on the calling thread, for callers that must act at once.
    bool verifyPinSync(const QString& pin);
    PinCheck checkPinSync(const QString& pin);

    void triggerPanic();
    // Leaving the disguise locks again when a PIN is enabled: the disguise
    // hides the application, it must not become a way around the lock.
    void exitPanic();

    bool isPinEnabled() const { return _isPinEnabled; }
    bool isUnlocked() const { return _isUnlocked; }
    bool isPanicMode() const { return _isPanicMode; }
    int pinLength() const { return _pinLength; }
    std::optional<QString> pinHash() const { return _pinHash; }
    int pinIterations() const { return _iterations; }

    // Wrong PINs in a row, and how long the keypad must still wait (0: none).
    int failedAttempts() const { return _failures; }
    qint64 remainingWaitMs() const;
    bool isWaiting() const { return remainingWaitMs() > 0; }
    // The wait that follows the given number of wrong PINs in a row.
    static qint64 waitAfterFailures(int failures);

    // The hex PBKDF2-HMAC-SHA256 of the PIN's UTF-8 bytes under the salt;
    // empty when the library fails.
    static QString hashPin(const QString& pin, const QByteArray& salt, int iterations = pbkdf2Iterations);
    // The same on a worker thread.
    static QFuture<QString> hashPinOffThread(const QString& pin, const QByteArray& salt, int iterations);

signals:
    void changed();

private:
    PinCheck _conclude(const QString& computedHash);
    void _recordFailure();
    void _clearFailures();
    QDateTime _now() const;

    PreferencesStore* _store;
    Clock* _clock = nullptr;
    bool _isPinEnabled = false;
    bool _isUnlocked = false;
    bool _isPanicMode = false;
    std::optional<QString> _pinHash;
    QByteArray _salt;
    int _iterations = legacyPbkdf2Iterations;
    int _pinLength = 4;
    int _failures = 0;
    qint64 _waitUntilMs = 0;  // since the epoch; 0 for none
    quint64 _generation = 0;  // bumped whenever the PIN changes
    quint64 _latestPinRequest = 0;
};
