#pragma once

#include "models/order_item.h"
#include "models/order_pack.h"
#include "models/partner_contact.h"
#include "models/scheduled_order_rule.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

// The working values of the schedule dialog while it is open, and the rule
// they make. Kept apart from the widgets so that what a form builds can be
// checked without clicking through it.
struct ScheduleDraft {
    // The Director's form dispatches to a recipient; the Player's draws for itself.
    bool director = true;
    // The Director's source: a chosen directive instead of a random draw.
    bool specificOrderSource = false;
    std::optional<OrderItem> chosenDirective{};
    std::optional<QString> chosenPackId{};
    PartnerContact recipient = PartnerContact::self(QDateTime());
    std::optional<QString> categoryFilter{};
    int minTier = 1;
    int maxTier = 5;
    ScheduleTimingMode timingMode = ScheduleTimingMode::specificTime;
    QDate date{};
    QTime timeOfDay{};
    RepeatFrequency frequency = RepeatFrequency::daily;
    QTime windowStart{15, 0};
    QTime windowEnd{21, 0};
    QString protocolName{};

    // The values a freshly opened dialog starts with: the first enabled pack,
    // the active partner as recipient, today and the time one hour from now.
    static ScheduleDraft initial(bool director, const QList<OrderPack>& enabledPacks,
                                 const PartnerContact& activePartner, const QDateTime& now);

    // The chosen date at the chosen hour and minute, no seconds.
    QDateTime scheduledTime() const;
    QString defaultTitle() const;
    // The trimmed protocol name, or the default title when that is blank.
    QString title() const;
    // True when saving must stop: a specific order with no directive chosen.
    bool lacksDirective() const { return director && specificOrderSource && !chosenDirective; }

    // The rule that "Save Schedule" hands to the schedule service; none when
    // lacksDirective().
    std::optional<ScheduledOrderRule> buildRule(const QDateTime& now, const ScheduleRandomSource& random = {}) const;

    // "Saved schedule \"<title>\"! Next trigger: Tomorrow at 9:00 AM", or the
    // surprise window's detail.
    static QString savedNotice(const ScheduledOrderRule& rule, const QDateTime& now);
};
