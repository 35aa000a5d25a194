#include "core/security/security_service.h"

#include "core/security/secure_random.h"
#include "platform/preferences_store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

const QString kEnabledKey = QStringLiteral("app_pin_enabled");
const QString kHashKey = QStringLiteral("app_pin_hash");
const QString kSaltKey = QStringLiteral("app_pin_salt");
const QString kLengthKey = QStringLiteral("app_pin_length");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

bool sameText(const QString& a, const QString& b) {
    const QByteArray left = a.toLatin1();
    const QByteArray right = b.toLatin1();
    if (left.size() != right.size())
        return false;
    return CRYPTO_memcmp(left.constData(), right.constData(), size_t(left.size())) == 0;
}

}  // namespace

SecurityService::SecurityService(PreferencesStore* store, QObject* parent) : QObject(parent), _store(store) {}

QString SecurityService::hashPin(const QString& pin, const QByteArray& salt) {
    const QByteArray bytes = pin.toUtf8();
    unsigned char out[kHashBytes];
    const int ok = PKCS5_PBKDF2_HMAC(bytes.constData(), int(bytes.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                                     pbkdf2Iterations, EVP_sha256(), kHashBytes, out);
    if (ok != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), kHashBytes).toHex());
}

QCoro::Task<void> SecurityService::init() {
    _isPinEnabled = _store->getBool(kEnabledKey).value_or(false);
    _pinHash = _store->getString(kHashKey);
    if (_pinHash && _pinHash->isEmpty())
        _pinHash.reset();
    _salt = QByteArray::fromHex(_store->getString(kSaltKey).value_or(QString()).toLatin1());
    const qint64 length = _store->getInt(kLengthKey).value_or(4);
    _pinLength = length >= 1 && length <= 64 ? int(length) : 4;
    _isUnlocked = !_isPinEnabled;
    _isPanicMode = false;
    emit changed();
    co_return;
}

QCoro::Task<void> SecurityService::setPin(QString pin) {
    if (pin.isEmpty()) {
        if (!_store->remove(kHashKey) || !_store->remove(kSaltKey) || !_store->remove(kLengthKey)
            || !_store->setBool(kEnabledKey, false))
            co_return;
        _pinHash.reset();
        _salt.clear();
        _pinLength = 4;
        _isPinEnabled = false;
        _isUnlocked = true;
        emit changed();
        co_return;
    }
    QByteArray salt;
    try {
        salt = SecureRandom::bytes(kSaltBytes);
    } catch (const std::exception&) {
        co_return;
    }
    const QString hash = hashPin(pin, salt);
    if (hash.isEmpty())
        co_return;
    // The flag goes last: a save that fails half way leaves the PIN disabled
    // rather than enabled with a hash that does not match the salt.
    if (!_store->setString(kSaltKey, QString::fromLatin1(salt.toHex())) || !_store->setString(kHashKey, hash)
        || !_store->setInt(kLengthKey, pin.size()) || !_store->setBool(kEnabledKey, true))
        co_return;
    _salt = salt;
    _pinHash = hash;
    _pinLength = int(pin.size());
    _isPinEnabled = true;
    emit changed();
}

bool SecurityService::verifyPinSync(const QString& pin) {
    if (!_pinHash || _salt.isEmpty())
        return false;
    if (!sameText(hashPin(pin, _salt), *_pinHash))
        return false;
    _isUnlocked = true;
    emit changed();
    return true;
}

void SecurityService::triggerPanic() {
    _isPanicMode = true;
    emit changed();
}

void SecurityService::exitPanic() {
    _isPanicMode = false;
    if (_isPinEnabled)
        _isUnlocked = false;
    emit changed();
}
