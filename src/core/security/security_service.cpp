/*
 * Locks the application behind a PIN: it keeps a salted PBKDF2-SHA256 hash, compares entries with
 * it and imposes growing waits after failures. init loads the stored state into members, which the
 * other methods then work on. setPin and verifyPin hash on a pool thread and resume afterwards, so
 * they check that the object and its counters are unchanged before acting. checkPinSync hashes on
 * the calling thread instead, and both ways of checking end in _conclude, which unlocks or records
 * a failure.
 */
#include "core/security/security_service.h"

#include "core/security/secure_random.h"
#include "platform/clock.h"
#include "platform/pool_task.h"
#include "platform/preferences_store.h"
#include "platform/preferences_transaction.h"
#include "platform/store_keys.h"

#include <QPointer>

#include <QCoro/QCoroFuture>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

const QString kEnabledKey = storekeys::pinEnabled.text();
const QString kHashKey = storekeys::pinHash.text();
const QString kSaltKey = storekeys::pinSalt.text();
const QString kLengthKey = storekeys::pinLength.text();
const QString kIterationsKey = storekeys::pinIterations.text();
const QString kFailuresKey = storekeys::pinFailures.text();
const QString kWaitUntilKey = storekeys::pinWaitUntil.text();
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Beyond this a stored cost is not ours: it would freeze a check for minutes.
constexpr qint64 kMostIterations = 10'000'000;

// Compares in a time that does not depend on where the texts differ. An empty left side never
// matches, so the empty string hashPin returns on failure cannot pass as a hash.
bool sameText(const QString& a, const QString& b) {
    const QByteArray left = a.toLatin1();
    const QByteArray right = b.toLatin1();
    if (left.isEmpty() || left.size() != right.size())
        return false;
    return CRYPTO_memcmp(left.constData(), right.constData(), size_t(left.size())) == 0;
}

}  // namespace

SecurityService::SecurityService(PreferencesStore* store, QObject* parent) : SecurityService(store, nullptr, parent) {}

SecurityService::SecurityService(PreferencesStore* store, Clock* clock, QObject* parent)
    : QObject(parent), _store(store), _clock(clock) {}

void SecurityService::setClock(Clock* clock) { _clock = clock; }

QDateTime SecurityService::_now() const { return (_clock ? _clock : Clock::system())->now(); }

// Gives 64 lower-case hex digits, or an empty string when the derivation fails.
QString SecurityService::hashPin(const QString& pin, const QByteArray& salt, int iterations) {
    const QByteArray bytes = pin.toUtf8();
    unsigned char out[kHashBytes];
    const int ok = PKCS5_PBKDF2_HMAC(bytes.constData(), int(bytes.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                                     iterations, EVP_sha256(), kHashBytes, out);
    if (ok != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), kHashBytes).toHex());
}

// The task captures copies and no `this`, so it may finish after the service is gone.
QFuture<QString> SecurityService::hashPinOffThread(const QString& pin, const QByteArray& salt, int iterations) {
    return runInSharedPool([pin, salt, iterations] { return hashPin(pin, salt, iterations); });
}

// The wait starts at freeAttempts failures and doubles with each further one: two more failures
// make four times firstWaitMs, up to longestWaitMs. The loop stops once the cap is reached, so a
// large count cannot overflow the value.
qint64 SecurityService::waitAfterFailures(int failures) {
    if (failures < freeAttempts)
        return 0;
    qint64 wait = firstWaitMs;
    for (int i = freeAttempts; i < failures && wait < longestWaitMs; ++i)
        wait *= 2;
    return std::min(wait, longestWaitMs);
}

// A clock set back must not stretch the wait beyond what the count earns.
qint64 SecurityService::remainingWaitMs() const {
    if (_waitUntilMs <= 0)
        return 0;
    const qint64 left = _waitUntilMs - _now().toMSecsSinceEpoch();
    return std::clamp<qint64>(left, 0, waitAfterFailures(_failures));
}

QCoro::Task<void> SecurityService::init() {
    _isPinEnabled = _store->getBool(kEnabledKey).value_or(false);
    _pinHash = _store->getString(kHashKey);
    if (_pinHash && _pinHash->isEmpty())
        _pinHash.reset();
    _salt = QByteArray::fromHex(_store->getString(kSaltKey).value_or(QString()).toLatin1());
    const qint64 iterations = _store->getInt(kIterationsKey).value_or(legacyPbkdf2Iterations);
    // The range is checked on the 64-bit value before it is narrowed, so an oversized number
    // cannot wrap into a plausible count. A missing or unusable count falls back to the legacy
    // one.
    _iterations = iterations >= 1 && iterations <= kMostIterations ? int(iterations) : legacyPbkdf2Iterations;
    const qint64 length = _store->getInt(kLengthKey).value_or(4);
    _pinLength = length >= 1 && length <= 64 ? int(length) : 4;
    const qint64 failures = _store->getInt(kFailuresKey).value_or(0);
    _failures = int(std::clamp<qint64>(failures, 0, 1000));
    _waitUntilMs = std::max<qint64>(0, _store->getInt(kWaitUntilKey).value_or(0));
    _isUnlocked = !_isPinEnabled;
    _isPanicMode = false;
    // Makes a verifyPin still hashing against the earlier values end in a rejection.
    ++_generation;
    emit changed();
    co_return;
}

QCoro::Task<SecurityService::PinChange> SecurityService::setPin(QString pin) {
    QPointer<SecurityService> self(this);
    // A later request replaces one still hashing: the user's last word is
    // what the lock does, and what the last notice said.
    const quint64 request = ++_latestPinRequest;
    // An empty PIN turns the lock off. Members change only after the commit succeeds, so a failed
    // removal leaves the lock as it was.
    if (pin.isEmpty()) {
        PreferencesChanges removal;
        removal.remove(kHashKey).remove(kSaltKey).remove(kLengthKey).remove(kIterationsKey).setBool(kEnabledKey, false);
        if (!commitTogether(*_store, removal))
            co_return PinChange::failed;
        _pinHash.reset();
        _salt.clear();
        _pinLength = 4;
        _iterations = legacyPbkdf2Iterations;
        _isPinEnabled = false;
        _isUnlocked = true;
        ++_generation;
        _clearFailures();
        emit changed();
        co_return PinChange::saved;
    }
    QByteArray salt;
    try {
        salt = SecureRandom::bytes(kSaltBytes);
    } catch (const std::exception&) {
        // Nothing has been stored or changed yet, so the current PIN stays in force.
        co_return PinChange::failed;
    }
    const int iterations = pbkdf2Iterations;
    QFuture<QString> hashing = hashPinOffThread(pin, salt, iterations);
    const QString hash = co_await hashing;
    // The null test must come first, since the service may have been destroyed during the await. A
    // superseded request leaves without storing its hash.
    if (!self || self->_latestPinRequest != request)
        co_return PinChange::superseded;
    if (hash.isEmpty())
        co_return PinChange::failed;
    // All of it or nothing: a change that fails, or a crash in the middle,
    // leaves the old PIN opening the application, as the notice then says.
    PreferencesChanges change;
    // The iteration count is saved beside the hash it produced, so this hash can still be checked
    // if the constant changes later. init reads the salt back from hex.
    change.setString(kSaltKey, QString::fromLatin1(salt.toHex()))
        .setString(kHashKey, hash)
        .setInt(kIterationsKey, iterations)
        .setInt(kLengthKey, pin.size())
        .setBool(kEnabledKey, true);
    if (!commitTogether(*_store, change))
        co_return PinChange::failed;
    // Memory follows the store only after the commit, so the two describe the same PIN.
    _salt = salt;
    _pinHash = hash;
    _iterations = iterations;
    _pinLength = int(pin.size());
    _isPinEnabled = true;
    // A verifyPin begun under the previous PIN sees the new number when it resumes and does not
    // unlock.
    ++_generation;
    _clearFailures();
    emit changed();
    co_return PinChange::saved;
}

QCoro::Task<SecurityService::PinCheck> SecurityService::verifyPin(QString pin) {
    // An entry made during a wait is turned away before hashing and does not count as another
    // failure.
    if (isWaiting())
        co_return PinCheck::waiting;
    if (pin.size() < _pinLength)
        co_return PinCheck::rejected;
    // With nothing to compare against, the empty text cannot match, so the entry is recorded as a
    // failure.
    if (!_pinHash || _salt.isEmpty())
        co_return _conclude(QString());
    QPointer<SecurityService> self(this);
    // Remembered before the await, because setPin or init may replace the hash and salt while this
    // entry is being hashed.
    const quint64 generation = _generation;
    QFuture<QString> hashing = hashPinOffThread(pin, _salt, _iterations);
    const QString computed = co_await hashing;
    if (!self || self->_generation != generation)
        co_return PinCheck::rejected;  // the PIN changed meanwhile: the entry was checked against an old one
    // A wait that began while this entry was hashed holds it back too, so
    // guesses sent side by side cannot slip past the limit.
    if (self->isWaiting())
        co_return PinCheck::waiting;
    co_return self->_conclude(computed);
}

// Blocks the caller for the whole hash. Nothing is awaited between reading the hash and
// concluding, so the checks verifyPin makes on resuming are not needed here.
SecurityService::PinCheck SecurityService::checkPinSync(const QString& pin) {
    if (isWaiting())
        return PinCheck::waiting;
    if (pin.size() < _pinLength)
        return PinCheck::rejected;
    const QString computed = _pinHash && !_salt.isEmpty() ? hashPin(pin, _salt, _iterations) : QString();
    return _conclude(computed);
}

bool SecurityService::verifyPinSync(const QString& pin) { return checkPinSync(pin) == PinCheck::accepted; }

// Reached only by entries at least as long as the PIN: the keypad checks from
// the fourth digit on, and a shorter entry is no guess, since it cannot match.
SecurityService::PinCheck SecurityService::_conclude(const QString& computedHash) {
    if (_pinHash && !_salt.isEmpty() && sameText(computedHash, *_pinHash)) {
        _clearFailures();
        _isUnlocked = true;
        emit changed();
        return PinCheck::accepted;
    }
    _recordFailure();
    // The failure that earns a wait is reported as waiting at once, not only at the next entry.
    return isWaiting() ? PinCheck::waiting : PinCheck::rejected;
}

void SecurityService::_recordFailure() {
    ++_failures;
    const qint64 wait = waitAfterFailures(_failures);
    // Stored as an absolute time, so a restart does not cut the wait short: init reads it back
    // with the count.
    _waitUntilMs = wait > 0 ? _now().toMSecsSinceEpoch() + wait : 0;
    // Kept in memory even when the store fails: this run still waits.
    _store->setInt(kFailuresKey, _failures);
    if (_waitUntilMs > 0)
        _store->setInt(kWaitUntilKey, _waitUntilMs);
    else
        _store->remove(kWaitUntilKey);
    emit changed();
}

void SecurityService::_clearFailures() {
    const bool had = _failures != 0 || _waitUntilMs != 0;
    _failures = 0;
    _waitUntilMs = 0;
    // The store is asked as well as memory, so leftover keys go even when the members are already
    // zero, and nothing is written when there is nothing to clear.
    if (had || _store->contains(kFailuresKey) || _store->contains(kWaitUntilKey)) {
        _store->remove(kFailuresKey);
        _store->remove(kWaitUntilKey);
    }
}

// Sets only the panic flag; whether the application is unlocked stays as it was until exitPanic.
void SecurityService::triggerPanic() {
    _isPanicMode = true;
    emit changed();
}

void SecurityService::exitPanic() {
    _isPanicMode = false;
    // Leaving panic mode asks for the PIN again. Without a PIN the state is left alone, since
    // there would be nothing to enter.
    if (_isPinEnabled)
        _isUnlocked = false;
    emit changed();
}
