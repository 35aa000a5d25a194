/*
 * Turns a redemption's status into the colour and the words shown for it, through two independent
 * switches that keep no state. A value outside the four cases falls through to the amber of a
 * pending one.
 */
#include "views/player/shop/shop_colours.h"

QColor ShopColours::statusColour(RedemptionStatus status) {
    switch (status) {
    case RedemptionStatus::pending:
        return amber;
    case RedemptionStatus::approved:
        return accentGreen;
    case RedemptionStatus::claimed:
        return cyan;
    case RedemptionStatus::rejected:
        return accentRed;
    }
    return amber;
}

QString ShopColours::statusText(RedemptionStatus status) {
    switch (status) {
    case RedemptionStatus::pending:
        return QStringLiteral("Pending Review");
    case RedemptionStatus::approved:
        return QStringLiteral("Approved");
    case RedemptionStatus::claimed:
        return QStringLiteral("Claimed");
    case RedemptionStatus::rejected:
        return QStringLiteral("Declined (Refunded)");
    }
    // Without a matching case the text is a null string.
    return {};
}
