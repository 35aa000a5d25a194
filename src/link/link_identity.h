#pragma once

#include "platform/store_keys.h"

#include <QString>

#include <optional>

class PreferencesStore;

// This device's role in the link.
enum class ConnectionRole { none, player, director };

QString connectionRoleName(ConnectionRole role);
// The value of a stored name; none for a name that is not one of the values.
std::optional<ConnectionRole> connectionRoleFromName(const QString& name);

// Who this device is on the link: its device id, its pairing code (the topic
// partners write to) and its passphrase, and where they are stored. A new
// installation draws all three; a stored value always wins over a drawn one,
// because it is what partners already know this device by.
class LinkIdentity {
public:
    static inline const QString kDeviceIdKey = storekeys::deviceId.text();
    static inline const QString kCodeKey = storekeys::pairingCode.text();
    static inline const QString kSecretKey = storekeys::pairingSecret.text();

    // Freshly drawn; the passphrase has the form of a second pairing code.
    LinkIdentity();

    const QString& deviceId() const { return _deviceId; }
    const QString& code() const { return _code; }
    const QString& secret() const { return _secret; }
    void setCode(const QString& code) { _code = code; }
    void setSecret(const QString& secret) { _secret = secret; }
    void drawNewCode();

    // The relay topic of a pairing code (trimmed, upper-cased, salted, hashed).
    static QString topicOf(const QString& code);

    // Whether the store holds a code, one partners may know this device by.
    static bool hasStoredCode(const PreferencesStore& store);
    // Takes each stored value; one that is missing is stored as drawn (a value
    // of another kind is first kept aside). False when a write failed.
    bool readOrStore(PreferencesStore& store);
    // The writes of the saved settings, in the order they are made there;
    // an empty passphrase is never stored, so the next start draws one.
    bool saveDeviceId(PreferencesStore& store) const;
    bool saveCodeAndSecret(PreferencesStore& store) const;

private:
    QString _deviceId;
    QString _code;
    QString _secret;
};
