#pragma once

#include "models/redemption_status.h"

#include <QColor>
#include <QString>

// The shop's fixed accent colours and the words and colours of a redemption's status.
namespace ShopColours {

inline const QColor accentGreen{0x00, 0xE6, 0x76};
inline const QColor accentRed{0xFF, 0x52, 0x52};
inline const QColor amber{0xFF, 0xB3, 0x00};
inline const QColor cyan{0x00, 0xE5, 0xFF};

// pending amber, approved green, claimed cyan, rejected red.
QColor statusColour(RedemptionStatus status);
// "Pending Review", "Approved", "Claimed", "Declined (Refunded)".
QString statusText(RedemptionStatus status);

}  // namespace ShopColours
