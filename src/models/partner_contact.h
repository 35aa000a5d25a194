#pragma once

#include "core/utils/json.h"
#include "core/utils/uuid.h"
#include "models/partner_role.h"
#include "platform/relay_hosts.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// A paired partner. Contacts are replaced whole (copyWith) rather than edited,
// so a list snapshot handed to a screen never changes under it.
struct PartnerContact {
    // The id that stands for this device itself; never stored in the contact list.
    static constexpr const char* kSelfId = "__self__";

    QString id = newUuid();
    QString displayName = {};
    QString pairingCode = {};
    QString pairingSecret = {};  // shared with this partner; encrypts what goes to its topic
    PartnerRole role = PartnerRole::submissive;
    bool isBlocked = false;
    QString customRelayHost = relayconfig::defaultRelayHost();
    std::optional<QDateTime> lastSeen = std::nullopt;
    qint64 unreadCount = 0;
    qint64 avatarColorIndex = 0;
    std::optional<QString> notes = std::nullopt;
    QDateTime createdAt = QDateTime::currentDateTime();
    // The secret this contact was paired with, kept once the partner moved to
    // a passphrase of its own: the partner still encrypts what it sends here
    // with it until this device rotates in turn. Written only when set.
    std::optional<QString> previousPairingSecret = std::nullopt;
    // False from this device's pairing request until the partner's acceptance
    // arrives; a record without the key was paired before it existed.
    bool isAccepted = true;
    // False while this device's pairing request to the partner has not been
    // taken by a relay (also while it is on its way); a record without the
    // key counts as delivered.
    bool isRequestDelivered = true;
    // True when the pair's secret was derived from a key agreement, so it
    // never travelled; false for a pair whose secret went in the clear (an
    // older peer, or a record paired before the agreement existed).
    bool isKeyAgreed = false;
    // The private half of this device's agreement key while its pairing
    // request waits for the answer; gone once the pair is made.
    std::optional<QString> keyAgreementKey = std::nullopt;
    // The public half this device gave the pair's agreement (not secret), so
    // a repeat of the request it answered is answered alike.
    std::optional<QString> keyAgreementPublicKey = std::nullopt;
    // The request secrets this pair was made from (not keys: they travelled
    // in the clear), so a repeat of an answered request is known as one.
    QStringList agreedRequestSecrets = {};

    // The fields copyWith can replace; an unset member keeps the old value.
    struct Changes {
        std::optional<QString> displayName = std::nullopt;
        std::optional<bool> isBlocked = std::nullopt;
        std::optional<QDateTime> lastSeen = std::nullopt;
        std::optional<QString> pairingCode = std::nullopt;
        std::optional<QString> pairingSecret = std::nullopt;
        std::optional<PartnerRole> role = std::nullopt;
        std::optional<qint64> unreadCount = std::nullopt;
        std::optional<bool> isAccepted = std::nullopt;
        std::optional<bool> isRequestDelivered = std::nullopt;
    };
    PartnerContact copyWith(const Changes& changes) const;

    // Missing or null keys take their defaults; `lastSeen` and `createdAt`
    // texts that do not parse fall back (none, `now`); a value of the wrong
    // JSON kind throws JsonReadError.
    static PartnerContact fromJson(const Json& json, const QDateTime& now);
    Json toJson() const;

    // The secrets that may open what this partner sends: the current one,
    // then the previous one; no empty or repeated entry.
    QStringList incomingSecrets() const;
    // Whether a pairing request or acceptance with this secret belongs to a
    // handshake this pair already went through (or is going through).
    bool hasAgreedOn(const QString& requestSecret) const;
    // Paired, and its secret travelled in the clear.
    bool isPairedInClear() const { return isAccepted && !isKeyAgreed && !isSelf(); }

    // The pseudo-contact for directing this device itself.
    static PartnerContact self(const QDateTime& now);
    bool isSelf() const { return id == QLatin1String(kSelfId); }

    bool operator==(const PartnerContact&) const = default;
};
