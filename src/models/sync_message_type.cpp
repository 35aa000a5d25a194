/*
 * Maps message types to their names and back by position in one table, and tells which types
 * travel unencrypted.
 */
#include "models/sync_message_type.h"

#include <array>

namespace {
// Indexed by the enum's value, so the names must stand in the enum's order; swapping two would
// exchange their meaning in both directions.
constexpr std::array<const char*, kSyncMessageTypeCount> kNames = {
    "ping",
    "pong",
    "pairingRequest",
    "pairingAccept",
    "pairingDecline",
    "dispatchOrder",
    "dispatchOrderAck",
    "orderStatusUpdate",
    "submitProof",
    "approveProof",
    "rejectProof",
    "adjustTokens",
    "syncPacks",
    "requestState",
    "sendState",
    "chatMessage",
    "chatEditMessage",
    "chatDeleteMessage",
    "chatReadReceipt",
    "partnerProfile",
    "dispatchQuest",
    "questStepCompleted",
    "questCompleted",
    "identityMigrated",
    "identityMigratedAck",
    "approveRedemption",
    "rejectRedemption",
};
// Stops the build when the last enumerator and the count disagree. It does not notice a changed
// order or a missing name.
static_assert(static_cast<int>(SyncMessageType::rejectRedemption) == kSyncMessageTypeCount - 1);
}  // namespace

// A value outside the table makes at() throw std::out_of_range.
QString syncMessageTypeName(SyncMessageType type) { return QString::fromLatin1(kNames.at(static_cast<size_t>(type))); }

std::optional<SyncMessageType> syncMessageTypeFromName(const QString& name) {
    // The match is exact, including case: "Ping" finds nothing.
    for (size_t i = 0; i < kNames.size(); ++i)
        if (name == QLatin1String(kNames[i]))
            return static_cast<SyncMessageType>(i);
    return std::nullopt;
}

QString syncMessageTypeText(SyncMessageType type) {
    return QStringLiteral("SyncMessageType.") + syncMessageTypeName(type);
}

// A newly added type gives false unless it is listed here.
bool travelsUnencrypted(SyncMessageType type) {
    return type == SyncMessageType::pairingRequest || type == SyncMessageType::pairingAccept ||
           type == SyncMessageType::pairingDecline;
}
