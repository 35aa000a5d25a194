/*
 * Turns a partner contact into JSON and back, makes changed copies of it, and answers which
 * secrets belong to the pair. toJson leaves out a handshake field while it holds the value
 * fromJson assumes for a missing key, so the two have to change together. hasAgreedOn builds on
 * incomingSecrets and adds the request secrets the pair was made from: those identify a repeated
 * request but are not offered for opening messages.
 */
#include "models/partner_contact.h"

#include "core/utils/json_read.h"

#include <QtGlobal>

namespace {
// Far beyond any real count, and far enough below the 64-bit limit that
// counting on from it, for every contact together, cannot overflow.
constexpr qint64 kMaxUnreadCount = 1'000'000'000;
}  // namespace

// Starts from a full copy, so fields without a member in Changes, such as id, notes and the key
// agreement fields, carry over. lastSeen can be replaced here but not set back to none, since an
// unset member means keep.
PartnerContact PartnerContact::copyWith(const Changes& changes) const {
    PartnerContact copy = *this;
    if (changes.displayName)
        copy.displayName = *changes.displayName;
    if (changes.isBlocked)
        copy.isBlocked = *changes.isBlocked;
    if (changes.lastSeen)
        copy.lastSeen = *changes.lastSeen;
    if (changes.pairingCode)
        copy.pairingCode = *changes.pairingCode;
    if (changes.pairingSecret)
        copy.pairingSecret = *changes.pairingSecret;
    if (changes.role)
        copy.role = *changes.role;
    if (changes.unreadCount)
        copy.unreadCount = *changes.unreadCount;
    if (changes.isAccepted)
        copy.isAccepted = *changes.isAccepted;
    if (changes.isRequestDelivered)
        copy.isRequestDelivered = *changes.isRequestDelivered;
    return copy;
}

PartnerContact PartnerContact::fromJson(const Json& json, const QDateTime& now) {
    jsonread::requireObject(json, "contact");
    PartnerContact contact;
    // A record without an id gets a new one on each read, so it keeps a stable identity only once
    // it is saved again.
    contact.id = jsonread::optionalText(json, "id").value_or(newUuid());
    contact.displayName = jsonread::text(json, "displayName", QStringLiteral("Partner"));
    contact.pairingCode = jsonread::text(json, "pairingCode");
    contact.pairingSecret = jsonread::text(json, "pairingSecret");
    contact.role = partnerRoleFromName(jsonread::text(json, "role"));
    contact.isBlocked = jsonread::flag(json, "isBlocked");
    contact.customRelayHost = jsonread::text(json, "customRelayHost", relayconfig::defaultRelayHost());
    contact.lastSeen = jsonread::optionalDateLenient(json, "lastSeen");
    // A count is raised by one per message and summed over contacts: one read
    // from a store or a file at the 64-bit limit would overflow both.
    contact.unreadCount = qBound<qint64>(0, jsonread::integer(json, "unreadCount"), kMaxUnreadCount);
    contact.avatarColorIndex = jsonread::integer(json, "avatarColorIndex");
    contact.notes = jsonread::optionalText(json, "notes");
    // The dereference relies on `now` being passed as the fallback: with it the optional is filled
    // even when the key is missing or its text does not parse.
    contact.createdAt = *jsonread::optionalDateLenient(json, "createdAt", now);
    contact.previousPairingSecret = jsonread::optionalText(json, "previousPairingSecret");
    // A missing key reads as true for this flag and the next, which is why toJson writes them only
    // when false.
    contact.isAccepted = jsonread::flag(json, "isAccepted", true);
    contact.isRequestDelivered = jsonread::flag(json, "isRequestDelivered", true);
    contact.isKeyAgreed = jsonread::flag(json, "isKeyAgreed");
    contact.keyAgreementKey = jsonread::optionalText(json, "keyAgreementKey");
    contact.keyAgreementPublicKey = jsonread::optionalText(json, "keyAgreementPublicKey");
    contact.agreedRequestSecrets = jsonread::textList(json, "agreedRequestSecrets");
    return contact;
}

Json PartnerContact::toJson() const {
    Json json = Json::object();
    json["id"] = jsonwrite::text(id);
    json["displayName"] = jsonwrite::text(displayName);
    json["pairingCode"] = jsonwrite::text(pairingCode);
    json["pairingSecret"] = jsonwrite::text(pairingSecret);
    json["role"] = jsonwrite::text(partnerRoleName(role));
    json["isBlocked"] = isBlocked;
    json["customRelayHost"] = jsonwrite::text(customRelayHost);
    json["lastSeen"] = jsonwrite::optionalDate(lastSeen);
    json["unreadCount"] = unreadCount;
    json["avatarColorIndex"] = avatarColorIndex;
    json["notes"] = jsonwrite::optionalText(notes);
    json["createdAt"] = jsonwrite::date(createdAt);
    // From here on a key is written only when its value differs from what a missing key reads as.
    // An accepted, delivered contact with no agreement data and no previous secret therefore ends
    // at createdAt.
    if (previousPairingSecret)
        json["previousPairingSecret"] = jsonwrite::text(*previousPairingSecret);
    if (!isAccepted)
        json["isAccepted"] = false;
    if (!isRequestDelivered)
        json["isRequestDelivered"] = false;
    if (isKeyAgreed)
        json["isKeyAgreed"] = true;
    if (keyAgreementKey)
        json["keyAgreementKey"] = jsonwrite::text(*keyAgreementKey);
    if (keyAgreementPublicKey)
        json["keyAgreementPublicKey"] = jsonwrite::text(*keyAgreementPublicKey);
    if (!agreedRequestSecrets.isEmpty())
        json["agreedRequestSecrets"] = jsonwrite::textList(agreedRequestSecrets);
    return json;
}

// With current secret A and previous secret B the result is A, B. If B is empty or equal to A it
// is just A, and with neither set the list is empty.
QStringList PartnerContact::incomingSecrets() const {
    QStringList secrets;
    if (!pairingSecret.isEmpty())
        secrets.append(pairingSecret);
    if (previousPairingSecret && !previousPairingSecret->isEmpty() && *previousPairingSecret != pairingSecret)
        secrets.append(*previousPairingSecret);
    return secrets;
}

// The empty check has to come first: it keeps a message without a secret from matching, even if
// agreedRequestSecrets was read with an empty text in it.
bool PartnerContact::hasAgreedOn(const QString& requestSecret) const {
    return !requestSecret.isEmpty() &&
           (incomingSecrets().contains(requestSecret) || agreedRequestSecrets.contains(requestSecret));
}

// No secret is set, so incomingSecrets is empty for this contact. isAccepted keeps its default of
// true, and it is the isSelf test that keeps isPairedInClear false.
PartnerContact PartnerContact::self(const QDateTime& now) {
    PartnerContact contact;
    contact.id = QString::fromLatin1(kSelfId);
    contact.displayName = QStringLiteral("Myself (This Device)");
    // Replaces the default taken from the system time, so the caller's clock decides.
    contact.createdAt = now;
    return contact;
}
