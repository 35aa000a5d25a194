#pragma once

#include "domain/schedule_links.h"
#include "models/scheduled_order_rule.h"
#include "platform/clock.h"
#include "platform/store_keys.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class OrderEngine;
class PreferencesStore;

// The application-wide owner of the schedule rules: keeps them in the
// preferences store, lets the schedule dialog add, list, enable, disable and
// delete them, and every ten seconds carries out each enabled rule whose
// trigger time has come: a Director's rule dispatches a directive over the
// link, a Player's rule draws one and assigns it on this device.
//
// Every operation runs to its end on the one UI thread, its save included
// (the store writes through at once), and every change of the rule list ends
// with changed().
class ScheduleService : public QObject {
    Q_OBJECT
public:
    static inline const QString kStorageKey = storekeys::scheduledRules.text();
    static constexpr int kCheckIntervalMs = 10'000;

    // Loads the stored rules and starts the ticker; the first check comes one
    // interval later.
    ScheduleService(PreferencesStore* store, OrderEngine* engine, Clock* clock = Clock::system(),
                    QObject* parent = nullptr);
    ~ScheduleService() override;

    // The services that carry rules out; each may be null, and a rule whose
    // action needs a missing one still counts as fired. None is owned.
    void attachDependencies(OrderEngine* engine, ScheduleContacts* contacts, ScheduleLink* link);
    void setOrderEngine(OrderEngine* engine);
    void setContacts(ScheduleContacts* contacts);
    void setLink(ScheduleLink* link);
    // The chance behind random-window triggers; empty = the ordinary generator.
    void setRandomSource(ScheduleRandomSource random) { _random = std::move(random); }

    // The check's period; changing it restarts a running ticker.
    int checkIntervalMs() const { return _checkIntervalMs; }
    void setCheckIntervalMs(int intervalMs);
    bool isTickerRunning() const { return _ticker.isActive(); }

    // In the order they were added.
    const QList<ScheduledOrderRule>& rules() const { return _list(); }
    QList<ScheduledOrderRule> playerRules() const;
    QList<ScheduledOrderRule> directorRules() const;

    // Appends the rule, saves and announces.
    void addRule(const ScheduledOrderRule& rule);
    // Removes every rule with the id; saves and announces also when none had it.
    void deleteRule(const QString& ruleId);
    // Enables or disables the first rule with the id. Enabling a rule whose
    // trigger has passed gives it a fresh first trigger. An unknown id changes,
    // saves and announces nothing.
    void toggleRule(const QString& ruleId, bool enabled);

    // Carries out every enabled rule whose trigger is not after now (read once
    // for the whole pass), in list order, and moves each one on: a repeating
    // rule to its next trigger, a `once` rule to disabled. Missed occurrences
    // are not made up. One save and one announcement follow a pass that fired.
    // A rule that draws from the pack library waits, still due, while the
    // engine's library is being read, and fires once it has arrived.
    void checkDueRules();

    // Stops the ticker; the rules stay as they are.
    void dispose();

signals:
    void changed();

private:
    // A dispatch rule's recipient, or none when its partner is gone or blocked.
    std::optional<ScheduleContact> _dispatchTarget(const ScheduledOrderRule& rule) const;
    std::optional<OrderItem> _drawFor(const ScheduledOrderRule& rule) const;
    // Whether the rule's action draws from a library that is not in yet.
    bool _waitsForPacks(const ScheduledOrderRule& rule) const;
    void _replaceFiredRule(qsizetype index, const ScheduledOrderRule& fired);

    QList<ScheduledOrderRule>& _list() const;
    void _readStoredRules() const;
    void _saveToStorage();
    void _startTicker();
    void _executeRule(const ScheduledOrderRule& rule);
    void _executePlayerSelfDraw(const ScheduledOrderRule& rule);
    void _executeDirectorDispatch(const ScheduledOrderRule& rule);

    PreferencesStore* _store;
    QPointer<OrderEngine> _engine;
    ScheduleContacts* _contacts = nullptr;
    ScheduleLink* _link = nullptr;
    Clock* _clock;
    ScheduleRandomSource _random;
    mutable QList<ScheduledOrderRule> _rules;
    mutable bool _rulesRead = false;
    QDateTime _readAt;
    int _checkIntervalMs = kCheckIntervalMs;
    QTimer _ticker;
    // A check started from inside a rule's action would fire that rule again
    // before its record moves on.
    bool _checking = false;
    // A check is asked for once the engine's pack library has arrived.
    bool _recheckAfterPacks = false;
};
