#pragma once

#include <QString>

#include <optional>

// The partner message types, in their declared order: a received type name is
// looked up in this order, and the first exact match wins.
enum class SyncMessageType {
    ping,
    pong,
    pairingRequest,
    pairingAccept,
    pairingDecline,
    dispatchOrder,
    dispatchOrderAck,
    orderStatusUpdate,
    submitProof,
    approveProof,
    rejectProof,
    adjustTokens,
    syncPacks,
    requestState,
    sendState,
    chatMessage,
    chatEditMessage,
    chatDeleteMessage,
    chatReadReceipt,
    partnerProfile,
    dispatchQuest,
    questStepCompleted,
    questCompleted,
    identityMigrated,
    identityMigratedAck,
    // A Director's answer to a privilege request a Player reported.
    approveRedemption,
    rejectRedemption,
};

inline constexpr int kSyncMessageTypeCount = 27;

QString syncMessageTypeName(SyncMessageType type);
// Exact, case-sensitive match of a value name; none for anything else.
std::optional<SyncMessageType> syncMessageTypeFromName(const QString& name);
// "SyncMessageType." + value name, for diagnostics.
QString syncMessageTypeText(SyncMessageType type);

// The pairing handshake is the only traffic that may travel unencrypted: the
// partners share no secret yet.
bool travelsUnencrypted(SyncMessageType type);
