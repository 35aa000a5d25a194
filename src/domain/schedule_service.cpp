#include "domain/schedule_service.h"

#include "core/notifications/notification_service.h"
#include "core/sound/sound_service.h"
#include "core/utils/json_read.h"
#include "core/utils/stored_list.h"
#include "domain/order_engine.h"
#include "platform/preferences_store.h"

#include <exception>

namespace {

QList<ScheduledOrderRule> rulesOfType(const QList<ScheduledOrderRule>& rules, ScheduleTargetType type) {
    QList<ScheduledOrderRule> result;
    for (const ScheduledOrderRule& rule : rules)
        if (rule.targetType == type)
            result.append(rule);
    return result;
}

void showDispatchNotSent(const OrderItem& directive, const QString& reason) {
    NotificationService::showGenericNotification(
        QStringLiteral("Scheduled Directive Not Sent"),
        QStringLiteral("Automated dispatch \"%1\" was not sent: %2").arg(directive.title, reason));
}

}  // namespace

ScheduleService::ScheduleService(PreferencesStore* store, OrderEngine* engine, Clock* clock, QObject* parent)
    : QObject(parent), _store(store), _engine(engine), _clock(clock ? clock : Clock::system()) {
    connect(&_ticker, &QTimer::timeout, this, &ScheduleService::checkDueRules);
    _readAt = _clock->now();
    // Listeners connect after construction; they hear of the stored list on the next turn.
    QMetaObject::invokeMethod(this, &ScheduleService::changed, Qt::QueuedConnection);
    _startTicker();
}

ScheduleService::~ScheduleService() { dispose(); }

void ScheduleService::attachDependencies(OrderEngine* engine, ScheduleContacts* contacts, ScheduleLink* link) {
    setOrderEngine(engine);
    setContacts(contacts);
    setLink(link);
}

void ScheduleService::setOrderEngine(OrderEngine* engine) { _engine = engine; }
void ScheduleService::setContacts(ScheduleContacts* contacts) { _contacts = contacts; }
void ScheduleService::setLink(ScheduleLink* link) { _link = link; }

void ScheduleService::setCheckIntervalMs(int intervalMs) {
    _checkIntervalMs = intervalMs;
    if (_ticker.isActive())
        _startTicker();
}

QList<ScheduledOrderRule> ScheduleService::playerRules() const {
    return rulesOfType(_list(), ScheduleTargetType::playerSelfDraw);
}

QList<ScheduledOrderRule> ScheduleService::directorRules() const {
    return rulesOfType(_list(), ScheduleTargetType::directorDispatch);
}

void ScheduleService::addRule(const ScheduledOrderRule& rule) {
    _list().append(rule);
    _saveToStorage();
    emit changed();
}

void ScheduleService::deleteRule(const QString& ruleId) {
    _list().removeIf([&ruleId](const ScheduledOrderRule& rule) { return rule.id == ruleId; });
    _saveToStorage();
    emit changed();
}

void ScheduleService::toggleRule(const QString& ruleId, bool enabled) {
    const auto found = std::find_if(_list().begin(), _list().end(),
                                    [&ruleId](const ScheduledOrderRule& rule) { return rule.id == ruleId; });
    if (found == _list().end())
        return;
    const QDateTime now = _clock->now();
    QDateTime trigger = found->nextTriggerTime;
    if (enabled && trigger < now)
        trigger = ScheduledOrderRule::computeInitialTrigger(found->specificScheduledTime, found->timingMode,
                                                            found->windowStartHour, found->windowStartMinute,
                                                            found->windowEndHour, found->windowEndMinute, now, _random);
    *found = found->copyWith({.isEnabled = enabled, .nextTriggerTime = trigger});
    _saveToStorage();
    emit changed();
}

void ScheduleService::checkDueRules() {
    if (_checking)
        return;
    _checking = true;
    const QDateTime now = _clock->now();
    bool anyFired = false;
    bool anyWaiting = false;
    // By position, reading the length at each step: an action may change the list.
    for (qsizetype index = 0; index < _list().size(); ++index) {
        const ScheduledOrderRule rule = _list().at(index);
        if (!rule.isEnabled || rule.nextTriggerTime > now)
            continue;
        // A draw from a library still being read would find nothing and the
        // rule would count as fired: it stays due until the library is in.
        if (_waitsForPacks(rule)) {
            anyWaiting = true;
            continue;
        }
        anyFired = true;
        _executeRule(rule);
        // The rule counts as fired whether or not its action found anything to do.
        const std::optional<QDateTime> next = rule.computeNextRecurrence(now, _random);
        _replaceFiredRule(index, next ? rule.copyWith({.lastTriggeredAt = now, .nextTriggerTime = *next})
                                      : rule.copyWith({.isEnabled = false, .lastTriggeredAt = now}));
    }
    _checking = false;
    if (anyWaiting && !_recheckAfterPacks && _engine) {
        _recheckAfterPacks = true;
        _engine->afterPacksLoaded(this, [this] {
            _recheckAfterPacks = false;
            checkDueRules();
        });
    }
    if (anyFired) {
        _saveToStorage();
        emit changed();
    }
}

bool ScheduleService::_waitsForPacks(const ScheduledOrderRule& rule) const {
    if (!_engine || _engine->isPacksLoaded())
        return false;
    // A dispatch of a directive the rule carries needs no library.
    return rule.targetType == ScheduleTargetType::playerSelfDraw || !(rule.isSpecificOrder && rule.specificOrder);
}

void ScheduleService::dispose() { _ticker.stop(); }

void ScheduleService::_replaceFiredRule(qsizetype index, const ScheduledOrderRule& fired) {
    if (index < _list().size() && _list().at(index).id == fired.id) {
        _list()[index] = fired;
        return;
    }
    // The action moved the rule; a rule deleted meanwhile stays deleted.
    for (ScheduledOrderRule& rule : _list()) {
        if (rule.id == fired.id) {
            rule = fired;
            return;
        }
    }
}

// The stored rules are read the first time anything asks for them, as of
// when the service was made: nothing on the first frame does, and a long list
// would cost its decoding there.
QList<ScheduledOrderRule>& ScheduleService::_list() const {
    if (!_rulesRead) {
        _rulesRead = true;
        _readStoredRules();
    }
    return _rules;
}

void ScheduleService::_readStoredRules() const {
    if (!_store)
        return;
    try {
        const QDateTime now = _readAt;
        // Entry by entry: one unreadable rule costs only itself, and the raw
        // text is kept aside before the next save replaces it.
        StoredList<ScheduledOrderRule> stored = storedlist::read<ScheduledOrderRule>(
            *_store, kStorageKey, [&now](const Json& entry) { return ScheduledOrderRule::fromJson(entry, now); });
        if (stored.present)
            _rules = std::move(stored.entries);
    } catch (const std::exception&) {
        // A store that cannot be read leaves the list empty.
    }
}

void ScheduleService::_saveToStorage() {
    if (!_store)
        return;
    // Encoded and committed on the store's writer where it has one: a check
    // that fires rules at start-up would otherwise encode the whole list
    // while the window is being built. A failed write is reported to no one;
    // the list in memory stays as changed.
    _store->queueString(kStorageKey, storedlist::encoder(_list()), this);
}

void ScheduleService::_startTicker() {
    _ticker.stop();
    _ticker.setInterval(_checkIntervalMs);
    _ticker.start();
}

void ScheduleService::_executeRule(const ScheduledOrderRule& rule) {
    try {
        if (rule.targetType == ScheduleTargetType::directorDispatch)
            _executeDirectorDispatch(rule);
        else
            _executePlayerSelfDraw(rule);
    } catch (const std::exception&) {
        // One failing rule must not stop the check; it still counts as fired.
    }
}

std::optional<OrderItem> ScheduleService::_drawFor(const ScheduledOrderRule& rule) const {
    if (!_engine)
        return std::nullopt;
    return _engine->drawRandomOrder(rule.categoryFilter, rule.minTier, rule.maxTier);
}

void ScheduleService::_executePlayerSelfDraw(const ScheduledOrderRule& rule) {
    if (!_engine)
        return;
    const std::optional<OrderItem> order = _drawFor(rule);
    if (!order)
        return;
    _engine->assignOrder(*order);
    SoundService::playAlertSound();
    NotificationService::showGenericNotification(
        QStringLiteral("Scheduled Order Assigned"),
        QStringLiteral("New directive: \"%1\" (%2)").arg(order->title, order->formattedTiming()));
    if (_link)
        _link->broadcastPlayerState();
}

std::optional<ScheduleContact> ScheduleService::_dispatchTarget(const ScheduledOrderRule& rule) const {
    if (rule.targetPartnerId == ScheduleContact::kSelfId || rule.targetPartnerName == ScheduleContact::kSelfName)
        return ScheduleContact::self();
    const QString targetId = rule.targetPartnerId.value_or(QString());
    if (targetId.isEmpty())
        return _contacts ? _contacts->activePartner() : ScheduleContact::self();
    // A rule addressed to one partner reaches that partner or no one.
    if (!_contacts)
        return std::nullopt;
    const QString targetCode = rule.targetPartnerCode.value_or(QString());
    for (const ScheduleContact& contact : _contacts->unblockedContacts()) {
        if (contact.isBlocked)
            continue;
        if (contact.id == targetId || (!targetCode.isEmpty() && contact.pairingCode == targetCode))
            return contact;
    }
    return std::nullopt;
}

void ScheduleService::_executeDirectorDispatch(const ScheduledOrderRule& rule) {
    if (!_link)
        return;
    const std::optional<OrderItem> directive =
        rule.isSpecificOrder && rule.specificOrder ? rule.specificOrder : _drawFor(rule);
    if (!directive)
        return;

    const std::optional<ScheduleContact> target = _dispatchTarget(rule);
    if (!target) {
        showDispatchNotSent(*directive, QStringLiteral("%1 is blocked or no longer a partner.").arg(rule.targetName()));
        return;
    }
    const bool started = _link->dispatchOrderToPlayer(*directive, *target);
    if (target->isSelf()) {
        NotificationService::showGenericNotification(
            QStringLiteral("Scheduled Directive Triggered"),
            QStringLiteral("Automated directive \"%1\" assigned to yourself!").arg(directive->title));
    } else if (started) {
        NotificationService::showGenericNotification(
            QStringLiteral("Scheduled Directive Dispatched"),
            QStringLiteral("Automated dispatch \"%1\" sent to %2").arg(directive->title, target->displayName));
    } else {
        showDispatchNotSent(*directive, QStringLiteral("%1 could not be reached.").arg(target->displayName));
    }
}
