// The engine's life, the order lifecycle and the ticker. Tokens and rewards
// live in order_engine_rewards.cpp, packs, equipment and the draw in
// order_engine_library.cpp.
#include "domain/order_engine.h"

#include "core/sound/sound_service.h"
#include "core/utils/dates.h"
#include "core/utils/saturating.h"
#include "core/utils/uuid.h"
#include "domain/storage_service.h"

#include <QPointer>
#include <QRandomGenerator>

namespace {

bool isDecided(OrderStatus status) {
    return status == OrderStatus::completed || status == OrderStatus::failed || status == OrderStatus::cancelled;
}

// A deadline further away than this is as good as none; the bound keeps
// absurd durations from a pack or a partner from overflowing the date.
constexpr qint64 kLongestDeadlineMinutes = qint64(1000) * 366 * 24 * 60;

std::optional<QDateTime> deadlineFor(const OrderItem& order, const QDateTime& now) {
    switch (order.durationType) {
    case DurationType::deadlineCountdown:
    case DurationType::actionWithDeadline:
        if (order.durationMinutes >= 1)
            return now.addSecs(std::min(order.durationMinutes, kLongestDeadlineMinutes) * 60);
        return std::nullopt;
    case DurationType::dailyWindow: {
        const QDateTime local = now.toLocalTime();
        return QDateTime(local.date(), QTime(23, 59, 59, 0), Qt::LocalTime);
    }
    case DurationType::instant:
    case DurationType::actionTimer:
        break;
    }
    return std::nullopt;
}

// Streak days: whole calendar days from the earlier of the two dates to the
// later, never negative, so a completion dated ahead of the clock (the clock
// was set back since) still counts the days that lie between.
qint64 streakDaysApart(const QDateTime& a, const QDateTime& b) {
    const qint64 days = dates::calendarDaysBetween(a, b);
    return days < 0 ? -days : days;
}

const QString kCompletedReason = QStringLiteral("Order completed successfully");

}  // namespace

OrderEngine::OrderEngine(StorageService* storage, Clock* clock, QObject* parent)
    : QObject(parent),
      randomSource([](quint32 bound) { return QRandomGenerator::global()->bounded(bound); }),
      _storage(storage),
      _clock(clock ? clock : Clock::system()) {
    connect(&_ticker, &QTimer::timeout, this, &OrderEngine::tick);
    if (_storage)
        _saver.shareTurnOf(_storage->store());
}

OrderEngine::~OrderEngine() {
    _ticker.stop();
    _settlePacks();
    _settleHistory();
}

void OrderEngine::init(BackgroundLoader* loader) {
    if (loader) {
        std::optional<QList<OrderPack>> packs = _storage->loadPacksInBackground(
            loader, this, [this](QList<OrderPack> stored) { _packsArrived(std::move(stored)); });
        if (packs)
            _packs = std::move(*packs);
        else
            _packsLoad.begin();
    } else {
        _packs = _storage->loadPacks();
    }
    _rewardPacks = _storage->loadRewardPacks();
    std::optional<QList<ActiveOrder>> orders = _storage->loadActiveOrdersInBackground(
        loader, this,
        [this](QList<ActiveOrder> stored) { _ordersArrived(std::move(stored), OrdersAnnouncement::now); });
    if (orders) {
        _activeOrders = std::move(*orders);
        _index.rebuild(_activeOrders);
    } else {
        _ordersLoad.begin();
    }
    if (loader) {
        StorageService::StatsAtStart start = _storage->loadUserStatsInBackground(
            loader, this, [this](std::optional<UserStats> stored) { _historyArrived(std::move(stored)); });
        _stats = std::move(start.stats);
        if (start.historyPending) {
            _historyLoad.begin();
            _statsAtStart = _stats;
        }
    } else {
        _stats = _storage->loadUserStats();
    }
    _ownedEquipment = _storage->loadOwnedEquipment();
    _packsChanged();
    _redemptions = _storage->loadRedemptions();
    _checkDailyStreak();
    if (isActiveOrdersLoaded())
        _startTicker();
    emit changed();
}

void OrderEngine::_ordersArrived(QList<ActiveOrder> stored, OrdersAnnouncement announcement) {
    const std::optional<PendingLoad<>::Arrival> arrival = _ordersLoad.arrive(
        [&] {
            _activeOrders = std::move(stored);
            _index.rebuild(_activeOrders);
        },
        [](const auto&) {});
    if (!arrival)
        return;
    _startTicker();
    const auto announce = [this] {
        emit activeOrdersLoaded();
        emit changed();
    };
    if (announcement == OrdersAnnouncement::now)
        announce();
    else
        QTimer::singleShot(0, this, announce);
}

void OrderEngine::_settleOrders() const {
    if (!_ordersLoad.isLoading())
        return;
    // Reading the orders is what makes them be there: the engine's state, as
    // every caller sees it, is the same before and after.
    auto* self = const_cast<OrderEngine*>(this);
    self->_ordersArrived(self->_storage->finishActiveOrdersLoadNow(), OrdersAnnouncement::nextTurn);
}

void OrderEngine::_historyArrived(std::optional<UserStats> stored) {
    const bool changedMeanwhile = _historyLoad.isOwed();
    const std::optional<PendingLoad<>::Arrival> arrival = _historyLoad.arrive(
        [&] {
            if (stored)
                _mergeStoredStats(std::move(*stored), changedMeanwhile);
        },
        [](const auto&) {});
    if (!arrival)
        return;
    _statsAtStart = {};
    if (arrival->saveHeld)
        _saveStats();
    emit historyLoaded();
    emit changed();
    _runAfterHeldSaves();
}

void OrderEngine::_mergeStoredStats(UserStats stored, bool changedMeanwhile) {
    // Entries added meanwhile are newer than every stored one; nothing was
    // saved meanwhile, so none of them is among the stored ones.
    const DisciplineHistory added = std::exchange(_stats.history, {});
    UserStats base = _statsAtStart;
    base.history = {};
    UserStats storedHead = stored;
    storedHead.history = {};
    // The start of the text said one thing and the whole text another (a
    // text not written by this program): the whole text wins, unless the
    // statistics changed meanwhile on the strength of what was shown.
    if (storedHead != base && !changedMeanwhile) {
        qWarning("The stored statistics differ from their start; taking the whole record");
        _stats = std::move(stored);
    } else {
        _stats.history = std::move(stored.history);
    }
    // The few entries of meanwhile go on top; the long stored history is
    // neither copied nor moved.
    _stats.history.prependAll(added);
}

void OrderEngine::_settleHistory() {
    // Quitting before the history arrived: it is read here, so what was
    // added meanwhile is saved with it rather than over it.
    if (!_historyLoad.isOwed()) {
        _historyLoad.abandon();
        return;
    }
    _historyArrived(_storage->finishUserStatsLoadNow());
    _saver.flush();
}

void OrderEngine::_packsArrived(QList<OrderPack> stored) {
    // Every change made meanwhile is made again on the stored library, in the
    // order it was made, as if it had come after the load; nothing was saved
    // meanwhile, so none of them is in the stored text already. A change of a
    // pack that was not there meanwhile (an edit of a stored one) changed
    // nothing then and owes its save now.
    bool changedByReplay = false;
    const std::optional<PendingLoad<PackChange>::Arrival> arrival =
        _packsLoad.arrive([&] { _packs = std::move(stored); },
                          [&](const PackChange& change) { changedByReplay = change(_packs) || changedByReplay; });
    if (!arrival)
        return;
    _packsChanged();
    if (arrival->saveHeld || changedByReplay)
        _savePacks();
    emit packsLoaded();
    emit changed();
    // What waited for the library; each may change the engine again.
    for (AfterPacks& waiting : std::exchange(_afterPacks, {}))
        if (!waiting.hasContext || waiting.context)
            waiting.action();
    _runAfterHeldSaves();
}

void OrderEngine::_settlePacks() {
    // Quitting before the library arrived: nothing waits any more, and what
    // was changed meanwhile is saved with the stored packs rather than over them.
    _afterPacks.clear();
    if (!_packsLoad.isOwed()) {
        _packsLoad.abandon();
        return;
    }
    _packsArrived(_storage->finishPacksLoadNow());
    _saver.flush();
}

void OrderEngine::afterPacksLoaded(QObject* context, std::function<void()> action) {
    if (!_packsLoad.isLoading()) {
        action();
        return;
    }
    _afterPacks.push_back(
        AfterPacks{.context = context, .hasContext = context != nullptr, .action = std::move(action)});
}

void OrderEngine::afterHeldSaves(QObject* context, std::function<void()> action) {
    if (!holdsSaves()) {
        action();
        return;
    }
    _afterHeldSaves.push_back(
        AfterPacks{.context = context, .hasContext = context != nullptr, .action = std::move(action)});
}

void OrderEngine::_runAfterHeldSaves() {
    if (holdsSaves())
        return;
    for (AfterPacks& waiting : std::exchange(_afterHeldSaves, {}))
        if (!waiting.hasContext || waiting.context)
            waiting.action();
}

void OrderEngine::dispose() {
    _ticker.stop();
    // Nothing changed the orders while they were read: nothing is owed to them.
    _ordersLoad.abandon();
    _settlePacks();
    _settleHistory();
    _runAfterHeldSaves();
    _saver.flush();
    // Listeners are released, as at the end of the application.
    disconnect(this, &OrderEngine::changed, nullptr, nullptr);
}

void OrderEngine::_startTicker() {
    _ticker.stop();
    _ticker.setInterval(tickerIntervalMs);
    _ticker.start();
}

// ---- Saves: each writes the whole collection as it stands when the write runs.

void OrderEngine::_savePacks() {
    if (_packsLoad.holdSave())
        return;
    _saver.schedule(StorageService::kOrderPacksKey, [this] { _storage->savePacks(_packs); });
}

void OrderEngine::whenActiveOrdersStored(QObject* context, std::function<void(bool stored)> done) {
    _settleOrders();
    _saveActiveOrders();
    // The save of this turn carries every change made in it: a burst of
    // received orders is one write, each told once that write is committed.
    QPointer<QObject> guard(context);
    _saver.afterWrite(StorageService::kActiveOrdersKey, [this, guard, context, done = std::move(done)]() mutable {
        if (guard)
            _storage->whenStored(StorageService::kActiveOrdersKey, context, std::move(done));
    });
}

void OrderEngine::_saveRewardPacks() {
    _saver.schedule(StorageService::kRewardPacksKey, [this] { _storage->saveRewardPacks(_rewardPacks); });
}

void OrderEngine::_saveActiveOrders() {
    _saver.schedule(StorageService::kActiveOrdersKey, [this] { _storage->saveActiveOrders(_activeOrders); });
}

void OrderEngine::_saveStats() {
    if (_historyLoad.holdSave())
        return;
    _saver.schedule(StorageService::kUserStatsKey, [this] { _storage->saveUserStats(_stats); });
}

void OrderEngine::_saveOwnedEquipment() {
    _saver.schedule(StorageService::kOwnedEquipmentKey, [this] { _storage->saveOwnedEquipment(_ownedEquipment); });
}

void OrderEngine::_saveRedemptions() {
    _saver.schedule(StorageService::kRedemptionsKey, [this] { _storage->saveRedemptions(_redemptions); });
}

// ---- Changes from outside

void OrderEngine::prependHistoryEntry(const DisciplineLogEntry& entry) {
    _stats.history.prepend(entry);
    _saveStats();
    emit changed();
}

bool OrderEngine::replaceActiveOrder(const ActiveOrder& order) {
    _settleOrders();
    const qsizetype index = _indexOfOrder(order.id);
    if (index < 0)
        return false;
    _replaceOrderAt(index, order);
    _saveActiveOrders();
    emit changed();
    return true;
}

// ---- Order lifecycle

qsizetype OrderEngine::_indexOfOrder(const QString& id) const { return _index.indexOf(_activeOrders, id); }

void OrderEngine::_replaceOrderAt(qsizetype index, const ActiveOrder& order) {
    _index.forget(_activeOrders, index);
    _activeOrders[index] = order;
    _index.learn(_activeOrders, index);
}

ActiveOrder OrderEngine::assignOrder(const OrderItem& order, const Assignment& assignment) {
    _settleOrders();
    const QDateTime now = _clock->now();
    ActiveOrder assigned{
        .id = assignment.id.value_or(newUuid()),
        .order = order,
        .assignedAt = now,
        .expiresAt = deadlineFor(order, now),
        .status = OrderStatus::active,
        .actionSecondsRemaining = order.actionDurationSeconds,
        .assignedByDirector = assignment.assignedByDirector,
        .assignedByPartnerCode = assignment.assignedByPartnerCode,
        .assignedByPartnerId = assignment.assignedByPartnerId,
        .assignedByPartnerName = assignment.assignedByPartnerName,
    };
    _activeOrders.prepend(assigned);
    _index.prepended(_activeOrders);
    _saveActiveOrders();
    emit changed();
    return assigned;
}

void OrderEngine::submitOrCompleteOrder(const QString& id, const std::optional<QString>& proofText,
                                        const std::optional<QString>& proofImageBase64) {
    _settleOrders();
    const qsizetype index = _indexOfOrder(id);
    if (index < 0)
        return;
    const ActiveOrder& order = _activeOrders.at(index);
    // A decided order going back under review could be approved and paid twice.
    if (isDecided(order.status))
        return;
    const bool hasPhoto = proofImageBase64 && !proofImageBase64->isEmpty();
    const VerificationType verification = order.order.verificationType;
    const bool needsProof = verification == VerificationType::noteProof || verification == VerificationType::photoProof;
    if (!order.assignedByDirector && !needsProof && !hasPhoto) {
        _completeOrderAt(index, proofText, _clock->now());
        return;
    }
    _replaceOrderAt(index, order.copyWith({
                               .status = OrderStatus::underReview,
                               .submissionProof = proofText,
                               .proofImageBase64 = proofImageBase64,
                           }));
    _saveActiveOrders();
    emit changed();
}

void OrderEngine::completeOrder(const QString& id, const std::optional<QString>& proofNote) {
    _settleOrders();
    const qsizetype index = _indexOfOrder(id);
    if (index < 0)
        return;
    _completeOrderAt(index, proofNote, _clock->now());
}

void OrderEngine::_completeOrderAt(qsizetype index, const std::optional<QString>& proofNote, const QDateTime& now) {
    const ActiveOrder& order = _activeOrders.at(index);
    if (isDecided(order.status))
        return;
    const OrderItem directive = order.order;
    const QString orderId = order.id;
    _replaceOrderAt(index, order.copyWith({
                               .status = OrderStatus::completed,
                               .completedAt = now,
                               .submissionProof = proofNote,
                           }));

    // Streak days are calendar days, so a daylight-saving night is one day.
    const bool newDay = !_stats.lastActiveDate || streakDaysApart(*_stats.lastActiveDate, now) > 0;
    const qint64 streak = newDay ? saturatingAdd(_stats.currentStreakDays, 1) : _stats.currentStreakDays;
    _stats.currentStreakDays = streak;
    _stats.bestStreakDays = std::max(_stats.bestStreakDays, streak);
    _stats.history.prepend(DisciplineLogEntry{
        .id = orderId,
        .orderTitle = directive.title,
        .category = directive.category,
        .tier = directive.tier,
        .tokenDelta = directive.rewardTokens,
        .isSuccess = true,
        .reason = kCompletedReason,
        .timestamp = now,
    });
    // A completion adds its reward unbounded: a negative reward may take the balance below 0.
    _stats.tokens = saturatingAdd(_stats.tokens, directive.rewardTokens);
    _stats.totalCompleted = saturatingAdd(_stats.totalCompleted, 1);
    _stats.lastActiveDate = now;

    _saveActiveOrders();
    _saveStats();
    emit changed();
}

void OrderEngine::approveProof(const QString& id, const std::optional<QString>& directorNote) {
    _settleOrders();
    const qsizetype index = _indexOfOrder(id);
    if (index < 0 || isDecided(_activeOrders.at(index).status))
        return;
    if (directorNote)
        _replaceOrderAt(index, _activeOrders.at(index).copyWith({.directorNote = directorNote}));
    const ActiveOrder approved = _activeOrders.at(index);
    _completeOrderAt(index, std::nullopt, _clock->now());
    emit proofApproved(approved);
}

void OrderEngine::returnProofToQueue(const QString& id, const QString& note) {
    _settleOrders();
    const qsizetype index = _indexOfOrder(id);
    if (index < 0 || isDecided(_activeOrders.at(index).status))
        return;
    _replaceOrderAt(index, _activeOrders.at(index).returnedToQueue(note));
    _saveActiveOrders();
    emit changed();
}

void OrderEngine::failOrder(const QString& id, const QString& reason) {
    _settleOrders();
    const qsizetype index = _indexOfOrder(id);
    if (index < 0)
        return;
    _failOrderAt(index, reason, _clock->now());
}

void OrderEngine::_failOrderAt(qsizetype index, const QString& reason, const QDateTime& now) {
    const ActiveOrder& order = _activeOrders.at(index);
    if (isDecided(order.status))
        return;
    const OrderItem directive = order.order;
    const QString orderId = order.id;
    _replaceOrderAt(index, order.copyWith({
                               .status = OrderStatus::failed,
                               .completedAt = now,
                               .directorNote = reason,
                           }));

    const qint64 delta = saturatingNegate(directive.penaltyTokens);
    _stats.history.prepend(DisciplineLogEntry{
        .id = orderId,
        .orderTitle = directive.title,
        .category = directive.category,
        .tier = directive.tier,
        .tokenDelta = delta,
        .isSuccess = false,
        .reason = reason,
        .timestamp = now,
    });
    _stats.tokens = std::max<qint64>(0, saturatingAdd(_stats.tokens, delta));
    _stats.totalFailed = saturatingAdd(_stats.totalFailed, 1);

    _saveActiveOrders();
    _saveStats();
    emit changed();
}

void OrderEngine::_removeOrdersWhere(const std::function<bool(const ActiveOrder&)>& matches) {
    // Rare, and it moves every entry behind a removed one.
    if (_activeOrders.removeIf(matches) > 0)
        _index.rebuild(_activeOrders);
    _saveActiveOrders();
    emit changed();
}

void OrderEngine::removeActiveOrder(const QString& id) {
    _settleOrders();
    _removeOrdersWhere([&id](const ActiveOrder& order) { return order.id == id; });
}

void OrderEngine::dismissOrDeleteOrder(const QString& id) { removeActiveOrder(id); }

void OrderEngine::clearAllActiveOrders() {
    _settleOrders();
    _removeOrdersWhere([](const ActiveOrder&) { return true; });
}

void OrderEngine::clearAllFinishedAndFailedOrders() {
    _settleOrders();
    _removeOrdersWhere([](const ActiveOrder& order) { return isDecided(order.status); });
}

// ---- Action timer

void OrderEngine::startActionTimer(const QString& id) {
    _settleOrders();
    const qsizetype index = _indexOfOrder(id);
    if (index < 0)
        return;
    _replaceOrderAt(index, _activeOrders.at(index).copyWith({
                               .isActionTimerRunning = true,
                               .isActionTimerFinished = false,
                           }));
    SoundService::playTick();
    _saveActiveOrders();
    emit changed();
}

void OrderEngine::pauseActionTimer(const QString& id) {
    _settleOrders();
    const qsizetype index = _indexOfOrder(id);
    if (index < 0)
        return;
    _replaceOrderAt(index, _activeOrders.at(index).copyWith({.isActionTimerRunning = false}));
    _saveActiveOrders();
    emit changed();
}

void OrderEngine::resetActionTimer(const QString& id) {
    _settleOrders();
    const qsizetype index = _indexOfOrder(id);
    if (index < 0)
        return;
    const ActiveOrder& order = _activeOrders.at(index);
    _replaceOrderAt(index, order.copyWith({
                               .actionSecondsRemaining = order.order.actionDurationSeconds,
                               .isActionTimerRunning = false,
                               .isActionTimerFinished = false,
                           }));
    _saveActiveOrders();
    emit changed();
}

// ---- Views

namespace {
QList<ActiveOrder> ordersWhere(const QList<ActiveOrder>& orders, bool (*matches)(OrderStatus)) {
    QList<ActiveOrder> result;
    for (const ActiveOrder& order : orders)
        if (matches(order.status))
            result.append(order);
    return result;
}
}  // namespace

const QList<ActiveOrder>& OrderEngine::activeOrders() const {
    _settleOrders();
    return _activeOrders;
}

qsizetype OrderEngine::runningOrderCount() const {
    _settleOrders();
    return _index.runningCount();
}

QList<ActiveOrder> OrderEngine::currentRunningOrders() const {
    _settleOrders();
    return ordersWhere(_activeOrders, &ActiveOrderIndex::isRunning);
}

const ActiveOrder* OrderEngine::activeOrder(const QString& id) const {
    _settleOrders();
    const qsizetype index = _indexOfOrder(id);
    return index < 0 ? nullptr : &_activeOrders.at(index);
}

bool OrderEngine::anyOrderWithId(const QString& id, const std::function<bool(const ActiveOrder&)>& matches) const {
    _settleOrders();
    return _index.anyWithId(_activeOrders, id, matches);
}

bool OrderEngine::isDirectiveRunningSince(const OrderItem& directive, qint64 seconds, const QDateTime& now) const {
    _settleOrders();
    return _index.anyRunningOfDirective(
        _activeOrders, directive, [&](const ActiveOrder& running) { return running.assignedAt.secsTo(now) < seconds; });
}

QList<ActiveOrder> OrderEngine::underReviewOrders() const {
    _settleOrders();
    return ordersWhere(_activeOrders, [](OrderStatus s) { return s == OrderStatus::underReview; });
}

QList<ActiveOrder> OrderEngine::completedOrders() const {
    _settleOrders();
    return ordersWhere(_activeOrders, [](OrderStatus s) { return s == OrderStatus::completed; });
}

// ---- The ticker

void OrderEngine::tick() {
    _settleOrders();
    const QDateTime now = _clock->now();
    bool sawActive = false;
    bool timerRanOut = false;
    // The length is read afresh at every step: a completion or failure below
    // announces, and a listener may change the list.
    for (qsizetype i = 0; i < _activeOrders.size(); ++i) {
        if (_activeOrders.at(i).status != OrderStatus::active)
            continue;
        sawActive = true;

        // Counters change in place: a tick is not a change worth saving, the
        // next operation that saves the list carries them along.
        ActiveOrder& order = _activeOrders[i];
        if (order.isActionTimerRunning && order.actionSecondsRemaining > 0) {
            if (order.actionSecondsRemaining == 1) {
                order.actionSecondsRemaining = 0;
                order.isActionTimerRunning = false;
                order.isActionTimerFinished = true;
                timerRanOut = true;
                SoundService::playCompletionAlarm();
            } else {
                --order.actionSecondsRemaining;
            }
        }
        order.timeSpentSeconds = saturatingAdd(order.timeSpentSeconds, 1);

        if (order.expiresAt && *order.expiresAt < now) {
            // Acts on this very entry, even when an earlier one shares its id.
            if (order.order.verificationType == VerificationType::timerOnly && order.isActionTimerFinished)
                _completeOrderAt(i, std::nullopt, now);
            else
                _failOrderAt(i, kDeadlineExpiredReason, now);
        }
    }
    if (sawActive)
        emit ticked();
    // A timer that ran out changes what the order offers (and what its Director sees).
    if (timerRanOut)
        emit changed();
}

// ---- Start-up streak check

void OrderEngine::_checkDailyStreak() {
    if (!_stats.lastActiveDate)
        return;
    // Only a gap behind the clock breaks the streak: a last completion dated
    // ahead of today (the clock was set back) is no missed day.
    const QDateTime now = _clock->now();
    if (*_stats.lastActiveDate < now && streakDaysApart(*_stats.lastActiveDate, now) > 1) {
        _stats.currentStreakDays = 0;
        _saveStats();
    }
}
