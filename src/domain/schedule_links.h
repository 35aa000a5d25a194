#pragma once

#include "models/order_item.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// What the schedule service needs of the partner link and of the contacts.
// The service sees only these interfaces; the link and the partner service
// stand behind them through small adapters. The recording implementations
// below stand in until then (and in tests): they note every call and do
// nothing else.

// A partner contact, as far as the schedule service looks at it.
struct ScheduleContact {
    QString id;
    QString pairingCode;
    QString displayName;
    bool isBlocked = false;

    static inline const QString kSelfId = QStringLiteral("__self__");
    static inline const QString kSelfName = QStringLiteral("Myself (This Device)");

    // This device itself: directives addressed to it are assigned here.
    static ScheduleContact self() { return {kSelfId, QString(), kSelfName, false}; }
    bool isSelf() const { return id == kSelfId; }

    bool operator==(const ScheduleContact&) const = default;
};

class ScheduleLink {
public:
    virtual ~ScheduleLink() = default;
    // Assigns the directive on this device for the self contact, otherwise
    // publishes it to the contact. True when at least one publication was
    // started (always for this device itself); nothing is waited for.
    virtual bool dispatchOrderToPlayer(const OrderItem& order, const ScheduleContact& target) = 0;
    // Asks for the Player's state report (throttled by the link).
    virtual void broadcastPlayerState() = 0;
};

class ScheduleContacts {
public:
    virtual ~ScheduleContacts() = default;
    // The contacts that are not blocked, in list order.
    virtual QList<ScheduleContact> unblockedContacts() const = 0;
    // Never none: the self contact when there is no contact at all or this
    // device was chosen.
    virtual ScheduleContact activePartner() const = 0;
};

class RecordingScheduleLink final : public ScheduleLink {
public:
    bool dispatchOrderToPlayer(const OrderItem& order, const ScheduleContact& target) override {
        dispatches.append({order, target});
        return dispatchResult;
    }
    void broadcastPlayerState() override { ++broadcasts; }

    QList<std::pair<OrderItem, ScheduleContact>> dispatches;
    int broadcasts = 0;
    // What dispatchOrderToPlayer reports.
    bool dispatchResult = true;
};

// A contact list held in memory, resolving the active partner by the link's rules.
class RecordingScheduleContacts final : public ScheduleContacts {
public:
    QList<ScheduleContact> unblockedContacts() const override {
        ++unblockedContactsCalls;
        QList<ScheduleContact> result;
        for (const ScheduleContact& contact : contacts)
            if (!contact.isBlocked)
                result.append(contact);
        return result;
    }
    ScheduleContact activePartner() const override {
        ++activePartnerCalls;
        const QString id =
            activePartnerId.value_or(contacts.isEmpty() ? ScheduleContact::kSelfId : contacts.first().id);
        if (id == ScheduleContact::kSelfId)
            return ScheduleContact::self();
        for (const ScheduleContact& contact : contacts)
            if (contact.id == id)
                return contact;
        return contacts.isEmpty() ? ScheduleContact::self() : contacts.first();
    }

    QList<ScheduleContact> contacts;
    std::optional<QString> activePartnerId;
    mutable int unblockedContactsCalls = 0;
    mutable int activePartnerCalls = 0;
};
