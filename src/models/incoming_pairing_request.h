#pragma once

#include "models/partner_role.h"

#include <QString>

// A pairing request waiting for this user's answer. Held in memory only: an
// unanswered request is gone after a restart, and the requester asks again.
struct IncomingPairingRequest {
    QString senderId = {};
    QString senderCode = {};
    QString senderName = {};
    PartnerRole role = PartnerRole::submissive;  // the role the requester announced for itself
    QString sharedSecret = {};
    // The requester's agreement key (Base64), empty from a device that sends
    // none: then the shared secret itself is the pair's key.
    QString keyAgreement = {};

    bool operator==(const IncomingPairingRequest&) const = default;
};
