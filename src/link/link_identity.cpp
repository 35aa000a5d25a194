/*
 * Draws, loads and saves the values that identify this device, and turns connection roles into
 * names and back. Construction fills the fields in memory only; readOrStore then swaps in stored
 * values or writes the drawn ones, and the save methods write later changes. Ask hasStoredCode
 * before readOrStore, which itself stores a code.
 */
#include "link/link_identity.h"

#include "core/utils/stored_list.h"
#include "link/pairing_code.h"
#include "link/relay_config.h"
#include "platform/preferences_store.h"

#include <QCryptographicHash>

#include <array>

// The role's value indexes the table, so both keep one order: director is 2 and gives "director".
QString connectionRoleName(ConnectionRole role) {
    static constexpr std::array<const char*, 3> names = {"none", "player", "director"};
    return QString::fromLatin1(names.at(static_cast<size_t>(role)));
}

std::optional<ConnectionRole> connectionRoleFromName(const QString& name) {
    for (ConnectionRole role : {ConnectionRole::none, ConnectionRole::player, ConnectionRole::director})
        if (connectionRoleName(role) == name)
            return role;
    return std::nullopt;
}

LinkIdentity::LinkIdentity()
    : _deviceId(PairingCode::randomDeviceId()), _code(PairingCode::random()), _secret(PairingCode::random()) {}

void LinkIdentity::drawNewCode() { _code = PairingCode::random(); }

QString LinkIdentity::topicOf(const QString& code) {
    // Normalising first lets " ab2c" and "AB2C" reach the same topic.
    const QByteArray salted = QByteArray(relayconfig::kTopicSalt) + code.trimmed().toUpper().toUtf8();
    const QByteArray digest = QCryptographicHash::hash(salted, QCryptographicHash::Sha256).toHex();
    // 24 hex digits keep 96 bits of the digest.
    return QString::fromLatin1(relayconfig::kTopicPrefix) + QString::fromLatin1(digest.left(24));
}

bool LinkIdentity::hasStoredCode(const PreferencesStore& store) {
    return !store.getString(kCodeKey).value_or(QString()).isEmpty();
}

bool LinkIdentity::readOrStore(PreferencesStore& store) {
    const auto adoptOrStore = [&store](const QString& key, QString& field) {
        const std::optional<QString> stored = store.getString(key);
        if (stored && !stored->isEmpty()) {
            field = *stored;
            return true;
        }
        // A value of another kind is what partners may know this device by:
        // kept aside before a new one takes its place.
        storedlist::keepWrongKindAside(store, key);
        return store.setString(key, field);
    };
    // Stops at the first failed write; the fields after it keep their present values, unread.
    return adoptOrStore(kDeviceIdKey, _deviceId) && adoptOrStore(kCodeKey, _code) && adoptOrStore(kSecretKey, _secret);
}

bool LinkIdentity::saveDeviceId(PreferencesStore& store) const { return store.setString(kDeviceIdKey, _deviceId); }

bool LinkIdentity::saveCodeAndSecret(PreferencesStore& store) const {
    // If the code's write fails, the stored passphrase stays untouched.
    return store.setString(kCodeKey, _code) &&
           (_secret.isEmpty() ? store.remove(kSecretKey) : store.setString(kSecretKey, _secret));
}
