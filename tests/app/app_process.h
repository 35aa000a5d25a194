#pragma once

// The real `quenvix` executable as a child process, for the tests that look
// at the application from outside: where it is, a profile prepared for it, and
// the environment the README's local-relay recipe gives it (and nothing else
// that could make it trust the test relay).

#include "core/security/encryption_helper.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "models/partner_contact.h"
#include "models/partner_role.h"
#include "platform/sqlite_preferences_store.h"
#include "support/test_certificates.h"
#include "support/test_relay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace appprocess {

// Built next to the tests: <build>/src/quenvix, the tests in <build>/tests.
inline QString quenvixExecutable() {
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("quenvix.exe");
#else
    const QString name = QStringLiteral("quenvix");
#endif
    const QDir tests(QCoreApplication::applicationDirPath());
    for (const QString& candidate :
         {tests.filePath(QStringLiteral("../src/") + name), tests.filePath(QStringLiteral("../../src/") + name)}) {
        const QFileInfo info(candidate);
        if (info.isExecutable())
            return info.canonicalFilePath();
    }
    return {};
}

// The calling process's environment without anything that points the app at a
// relay, at extra authorities or at another profile; offscreen.
inline QProcessEnvironment cleanEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& key : environment.keys())
        if (key.startsWith(QLatin1String("QUENVIX_")) || key.startsWith(QLatin1String("SSL_CERT_")))
            environment.remove(key);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// The README's recipe: both relay hosts on the local relay, plus the extra CA
// when one is given.
inline QProcessEnvironment recipeEnvironment(const QString& relayHost, const QString& extraCaFile = {}) {
    QProcessEnvironment environment = cleanEnvironment();
    environment.insert(QStringLiteral("QUENVIX_DEFAULT_RELAY"), relayHost);
    environment.insert(QStringLiteral("QUENVIX_FALLBACK_RELAY"), relayHost);
    if (!extraCaFile.isEmpty())
        environment.insert(QStringLiteral("QUENVIX_EXTRA_CA"), extraCaFile);
    return environment;
}

// A profile whose link connects at start: this identity, the role, the relay
// host, and one contact when given. Written through the store the app reads.
struct LinkedProfile {
    QString deviceId = QStringLiteral("CHILDDEV");
    QString code;
    QString secret;
    QString role = QStringLiteral("director");  // as stored: "player" or "director"
    QString relayHost;
    std::optional<PartnerContact> contact;
};

// The link's own settings of `profile` (its contact aside), over what the store held.
inline bool writeLinkSettings(PreferencesStore& store, const LinkedProfile& profile) {
    return store.setString(QStringLiteral("pairing_device_id"), profile.deviceId) &&
           store.setString(QStringLiteral("pairing_code"), profile.code) &&
           store.setString(QStringLiteral("pairing_secret"), profile.secret) &&
           store.setString(QStringLiteral("pairing_role"), profile.role) &&
           store.setString(QStringLiteral("pairing_transport"), QStringLiteral("cloudRelay")) &&
           store.setString(QStringLiteral("pairing_custom_relay"), profile.relayHost) &&
           store.setBool(QStringLiteral("pairing_auto_connect"), true);
}

inline bool writeLinkedProfile(const QString& dir, const LinkedProfile& profile) {
    std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openProfile(dir);
    if (!store)
        return false;
    bool written = writeLinkSettings(*store, profile);
    if (written && profile.contact) {
        PartnerService partners(store.get());
        partners.init();
        partners.addContact(*profile.contact);
        written = partners.contacts().size() == 1;
    }
    return written;
}

// A partner who publishes on `relayHost` under this code and secret.
inline PartnerContact partnerOn(const QString& relayHost, const QString& code, const QString& secret) {
    PartnerContact partner;
    partner.displayName = QStringLiteral("Partner");
    partner.pairingCode = code;
    partner.pairingSecret = secret;
    partner.role = PartnerRole::submissive;
    partner.customRelayHost = relayHost;
    return partner;
}

// What the partner of `code` and `secret` published earlier, waiting on the
// relay for the app's replay; the relay's id, empty when it was refused.
inline QString injectFromPartner(TestRelay& relay, const QString& code, const QString& secret,
                                 const SyncMessage& message, const QMap<QByteArray, QByteArray>& headers = {}) {
    return relay.inject(SyncService::getHashedTopic(code),
                        EncryptionHelper::encryptString(message.encode(), secret).toUtf8(), headers);
}

// The test relay's authority written into `dir`, for the app to trust
// (QUENVIX_EXTRA_CA); its file, empty when it could not be written.
inline QString writeRelayAuthority(const QString& dir) {
    if (!TestCertificates::instance().writeTo(dir))
        return {};
    return QDir(dir).filePath(QStringLiteral("ca.pem"));
}

inline qint64 steadyNanoseconds() {
    return std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace appprocess
