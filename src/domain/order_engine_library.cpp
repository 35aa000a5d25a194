// The engine's library side: order and reward packs, the owned-equipment
// checklist and the random draw with its cooldown and failure reasons.
#include "core/utils/json_read.h"
#include "domain/order_engine.h"
#include "domain/storage_service.h"

#include <QMap>
#include <QSet>

#include <exception>
#include <limits>

namespace {

// ---- Shared by order packs and reward packs, which have the same shape.

template <typename Pack>
qsizetype indexOfPack(const QList<Pack>& packs, const QString& id) {
    // The first match counts. Lists may hold two packs with one id, because packs can be appended
    // without a lookup, and an edit by id then reaches the earlier one only.
    for (qsizetype i = 0; i < packs.size(); ++i)
        if (packs.at(i).id == id)
            return i;
    return -1;
}

// An import replaces the pack it is a new version of: same id, or same title ignoring case.
template <typename Pack>
qsizetype indexOfImportTarget(const QList<Pack>& packs, const Pack& imported) {
    // Both tests run in one pass, so the position in the list decides, not the kind of match: a
    // pack that shares only the title is taken if it stands before the one that shares the id.
    const QString title = imported.title.toLower();
    for (qsizetype i = 0; i < packs.size(); ++i)
        if (packs.at(i).id == imported.id || packs.at(i).title.toLower() == title)
            return i;
    return -1;
}

// The id is asked first and the title, ignoring case, only when the id finds nothing. A null title
// leaves the id as the sole test.
template <typename Pack>
bool isPackInstalled(const QList<Pack>& packs, const std::optional<QString>& title, const QString& id) {
    // An empty id is what a pack without one carries; it names no pack.
    if (!id.isEmpty() && indexOfPack(packs, id) >= 0)
        return true;
    if (!title)
        return false;
    const QString wanted = title->toLower();
    for (const Pack& pack : packs)
        if (pack.title.toLower() == wanted)
            return true;
    return false;
}

// Turns text into a pack or throws JsonReadError, whatever went wrong inside. The import functions
// call it before they touch a list, so text that cannot be read leaves the library as it was.
template <typename Pack>
Pack readPack(const QString& text) {
    try {
        const Json json = parseJson(text.trimmed());
        if (!json.is_object())
            throw JsonReadError("the pack is not a JSON object");
        return Pack::fromJson(json);
    } catch (const JsonReadError&) {
        // An error that already has the promised type passes on untouched. This handler has to
        // stay above the general one, which would build a new error from its message.
        throw;
    } catch (const std::exception& error) {
        throw JsonReadError(error.what());
    }
}

// ---- Equipment display names

bool isUpperCaseLetter(QChar c) { return c.toUpper() == c && c.toLower() != c; }

// Counts A to Z only. An accented capital such as "É" adds nothing here, though it does count as
// upper case in the first-letter test.
qsizetype asciiCapitals(const QString& name) {
    qsizetype count = 0;
    for (QChar c : name)
        if (c >= u'A' && c <= u'Z')
            ++count;
    return count;
}

// Whether `candidate` is the better spelling to show than `current`.
bool shouldPreferCapitalization(const QString& candidate, const QString& current) {
    // The tests run from strongest to weakest: a capital first letter, then more capitals, then
    // the shorter text. "LED Strip" with four capitals beats "Led strip" with one. A full tie
    // returns false, so the spelling already shown stays and the result does not flicker between
    // equals.
    if (candidate.isEmpty())
        return false;
    if (current.isEmpty())
        return true;
    const bool candidateUpper = isUpperCaseLetter(candidate.front());
    const bool currentUpper = isUpperCaseLetter(current.front());
    if (candidateUpper != currentUpper)
        return candidateUpper;
    const qsizetype candidateCapitals = asciiCapitals(candidate);
    const qsizetype currentCapitals = asciiCapitals(current);
    if (candidateCapitals != currentCapitals)
        return candidateCapitals > currentCapitals;
    return candidate.size() < current.size();
}

// Keeps one display spelling per name, whatever its case or outer blanks. A name seen for the
// first time is stored with its first letter raised, so "leather cuffs" is shown as "Leather
// cuffs"; a later "Leather Cuffs" replaces it, having two capitals against one.
void recordEquipmentName(QMap<QString, QString>& displayByKey, const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    const QString key = trimmed.toLower();
    const QString capitalised = trimmed.left(1).toUpper() + trimmed.mid(1);
    const auto known = displayByKey.find(key);
    if (known == displayByKey.end()) {
        displayByKey.insert(key, capitalised);
        return;
    }
    // The spelling as written is tried first, then the one with a raised first letter. The second
    // try matters for a name like "leather CUFFS": its small first letter loses against "Leather
    // Cuffs", but "Leather CUFFS" wins with six capitals against two.
    if (shouldPreferCapitalization(trimmed, *known))
        *known = trimmed;
    else if (shouldPreferCapitalization(capitalised, *known))
        *known = capitalised;
}

// ---- Draw failure texts

QString tierRangeText(qint64 minTier, qint64 maxTier) {
    // Equal bounds give one tier, so 2 and 2 read "Tier 2", while 1 and 3 read "Tier 1–Tier 3".
    if (minTier == maxTier)
        return QStringLiteral("Tier %1").arg(minTier);
    return QStringLiteral("Tier %1\u2013Tier %2").arg(minTier).arg(maxTier);
}

// An empty category means the same as none: no filter. The draw and its failure reason both ask
// here, so they agree on when the category counts.
bool categoryGiven(const std::optional<QString>& category) { return category && !category->isEmpty(); }

}  // namespace

// ---- Order packs
//
// While the stored library is still being read, `_packs` holds only what was
// changed meanwhile, and each change is kept to be made again on the stored
// library when it arrives (see _packsArrived). What that join means, per change:
// - an added or received pack replaces a stored one with its id, in its place,
//   or comes after the stored ones: the same pack is never there twice;
// - an import replaces the pack with its id or title, stored ones included,
//   as it does once the library is in;
// - an edit, an enable toggle or a random-draw toggle of an id not yet known
//   is remembered and applied to the stored pack with that id, if there is one;
// - a delete is remembered: the stored pack with that id stays deleted.

void OrderEngine::_changePacks(PackChange change, bool announceAlways) {
    // The change runs on the list in memory at once and is then handed over to be repeated on the
    // stored library. It therefore has to own what it captures, look its target up anew on each
    // run and hold no index or reference from outside.
    const bool changedNow = change(_packs);
    _packsLoad.keep(std::move(change));
    // By now the change has been handed to `_packsLoad`, even if it found nothing: its pack may be
    // among the stored ones still to come. Only the save and the announcement are skipped.
    if (!changedNow && !announceAlways)
        return;
    // The revision and the cached summary are renewed before the signal goes out. A listener that
    // asks for the equipment summary in its slot would otherwise get the one from before the
    // change.
    _packsChanged();
    _savePacks();
    emit changed();
}

void OrderEngine::addPack(const OrderPack& pack) {
    // Once the library is in, a pack is added as it comes, even beside one with its id.
    const bool joining = _packsLoad.isLoading();
    // `joining` is captured as it was at the call. The lambda may run again once loading has
    // ended, and asking for the state at that time could append a second copy of the pack.
    _changePacks([pack, joining](QList<OrderPack>& packs) {
        const qsizetype index = joining ? indexOfPack(packs, pack.id) : -1;
        if (index >= 0)
            packs[index] = pack;
        else
            packs.append(pack);
        return true;
    });
}

// Replaces the whole pack at its present place. With an id that is not in the list nothing is
// written or announced.
void OrderEngine::updatePack(const OrderPack& pack) {
    _changePacks([pack](QList<OrderPack>& packs) {
        const qsizetype index = indexOfPack(packs, pack.id);
        if (index < 0)
            return false;
        packs[index] = pack;
        return true;
    });
}

// Removes every pack with the id, where the edits stop at the first. It is the one change here
// that passes true for `announceAlways`, so it saves and announces even when no pack matched.
void OrderEngine::deletePack(const QString& packId) {
    _changePacks(
        [packId](QList<OrderPack>& packs) {
            return packs.removeIf([&packId](const OrderPack& pack) { return pack.id == packId; }) > 0;
        },
        true);
}

// Flips the state it finds rather than setting a given one, so each call counts. Two toggles made
// during loading are both repeated on the stored pack: enabled becomes disabled and then enabled
// again.
void OrderEngine::togglePackEnabled(const QString& packId) {
    _changePacks([packId](QList<OrderPack>& packs) {
        const qsizetype index = indexOfPack(packs, packId);
        if (index < 0)
            return false;
        packs[index] = packs.at(index).copyWith({.isEnabled = !packs.at(index).isEnabled});
        return true;
    });
}

void OrderEngine::toggleOrderRandomDraw(const QString& packId, const QString& orderId) {
    _changePacks([packId, orderId](QList<OrderPack>& packs) {
        const qsizetype packIndex = indexOfPack(packs, packId);
        if (packIndex < 0)
            return false;
        // The edit is made on a copy of the order list, which then goes into a new pack value. The
        // stored pack stays untouched until the order has been found.
        QList<OrderItem> orders = packs.at(packIndex).orders;
        for (OrderItem& order : orders) {
            if (order.id != orderId)
                continue;
            order = order.copyWith(!order.allowRandomDraw);
            // `orders` is moved away here while the loop still walks over it, so the return must
            // follow directly. This also means that only the first order with the id is flipped.
            packs[packIndex] = packs.at(packIndex).copyWith({.orders = std::move(orders)});
            return true;
        }
        return false;
    });
}

// Reads the pack before any change is made and returns it as it was parsed. The target is looked
// up inside the lambda because the stored library, on which the change may be repeated, can hold
// the pack at another index.
OrderPack OrderEngine::importOrderPackFromJson(const QString& text) {
    const OrderPack pack = readPack<OrderPack>(text);
    _changePacks([pack](QList<OrderPack>& packs) {
        const qsizetype index = indexOfImportTarget(packs, pack);
        if (index >= 0)
            packs[index] = pack;
        else
            packs.append(pack);
        return true;
    });
    return pack;
}

bool OrderEngine::isOrderPackInstalled(const std::optional<QString>& title, const QString& id) const {
    // Answers from the packs in memory, so during loading it knows only those changed meanwhile,
    // and the answer can turn to true once the stored ones arrive.
    return isPackInstalled(_packs, title, id);
}

// ---- Reward packs

void OrderEngine::addRewardPack(const RewardPack& pack) {
    // Reward packs are changed directly, without a kept change to repeat, and they leave the
    // equipment summary alone, since that is built from order packs and owned equipment. No id is
    // looked up here: the pack goes to the end as it comes.
    _rewardPacks.append(pack);
    _saveRewardPacks();
    emit changed();
}

void OrderEngine::updateRewardPack(const RewardPack& pack) {
    const qsizetype index = indexOfPack(_rewardPacks, pack.id);
    if (index < 0)
        return;
    _rewardPacks[index] = pack;
    _saveRewardPacks();
    emit changed();
}

// Saves and announces even if no pack had the id, as deleting an order pack does.
void OrderEngine::deleteRewardPack(const QString& packId) {
    _rewardPacks.removeIf([&packId](const RewardPack& pack) { return pack.id == packId; });
    _saveRewardPacks();
    emit changed();
}

void OrderEngine::toggleRewardPackEnabled(const QString& packId) {
    const qsizetype index = indexOfPack(_rewardPacks, packId);
    if (index < 0)
        return;
    _rewardPacks[index] = _rewardPacks.at(index).copyWith(!_rewardPacks.at(index).isEnabled);
    _saveRewardPacks();
    emit changed();
}

RewardPack OrderEngine::importRewardPackFromJson(const QString& text) {
    // Parsing comes first: if it throws, the list is neither changed nor saved and no signal is
    // sent.
    const RewardPack pack = readPack<RewardPack>(text);
    const qsizetype index = indexOfImportTarget(_rewardPacks, pack);
    if (index >= 0)
        _rewardPacks[index] = pack;
    else
        _rewardPacks.append(pack);
    _saveRewardPacks();
    emit changed();
    return pack;
}

bool OrderEngine::isRewardPackInstalled(const std::optional<QString>& title, const QString& id) const {
    return isPackInstalled(_rewardPacks, title, id);
}

// ---- Equipment checklist

bool OrderEngine::isEquipmentOwned(const QString& name) const {
    // The owned list holds keys, not the names as typed, so each name has to pass through
    // equipmentKey before it is compared.
    return _ownedEquipment.contains(StorageService::equipmentKey(name));
}

// Sets the state to `owned` and does not flip it: a second call with the same value leaves the
// list as it is, though it still saves and announces. The check before appending keeps each key in
// the list once.
void OrderEngine::toggleEquipment(const QString& name, bool owned) {
    const QString key = StorageService::equipmentKey(name);
    // A name without a key stands for no equipment. Storing the empty key would add an entry that
    // the checks elsewhere skip.
    if (key.isEmpty())
        return;
    if (owned) {
        if (!_ownedEquipment.contains(key))
            _ownedEquipment.append(key);
    } else {
        _ownedEquipment.removeAll(key);
    }
    _equipmentChanged();
    _saveOwnedEquipment();
    emit changed();
}

// There is no separate list of custom names. The name becomes visible because the summary also
// walks over the owned list, and as that list holds keys, the spelling shown is derived from the
// key.
void OrderEngine::addCustomEquipment(const QString& name) { toggleEquipment(name, true); }

// Has to run after each change to what the summary is built from. The revision is copied into the
// next summary, so a holder can tell an old one from a new one by comparing numbers.
void OrderEngine::_equipmentChanged() {
    _equipmentSummary.reset();
    ++_equipmentRevision;
}

// Counts and names come from the orders in the packs, so a change of packs outdates the equipment
// summary as well.
void OrderEngine::_packsChanged() {
    ++_packsRevision;
    _equipmentChanged();
}

// Built on the first request after a change and then served from the cache. The reference points
// into that cache and is good only until the next change of packs or equipment resets it; copy
// what has to live longer.
const OrderEngine::EquipmentSummary& OrderEngine::equipmentSummary() const {
    if (_equipmentSummary)
        return *_equipmentSummary;
    // Keyed by the lower-cased name, so the map's order is the display order.
    QMap<QString, QString> displayByKey;
    QHash<QString, int> counts;
    // Disabled packs are included, so the checklist shows what they would need before they are
    // enabled.
    for (const OrderPack& pack : _packs) {
        for (const OrderItem& order : pack.orders) {
            // Collects the keys of one order in a set, so an order that lists two spellings with
            // the same key raises the count by one. The count is thus a number of orders, not of
            // mentions.
            QSet<QString> keys;
            for (const QString& name : order.requiredEquipment) {
                recordEquipmentName(displayByKey, name);
                if (const QString key = StorageService::equipmentKey(name); !key.isEmpty())
                    keys.insert(key);
            }
            for (const QString& key : std::as_const(keys))
                ++counts[key];
        }
    }
    for (const QString& name : _ownedEquipment)
        recordEquipmentName(displayByKey, name);
    _equipmentSummary =
        EquipmentSummary{.names = displayByKey.values(), .requiredCounts = counts, .revision = _equipmentRevision};
    return *_equipmentSummary;
}

// True for an order that asks for nothing. Names without a key are passed over, since they could
// never be ticked as owned and would block the order for good.
bool OrderEngine::hasRequiredEquipment(const OrderItem& order) const {
    for (const QString& name : order.requiredEquipment) {
        const QString key = StorageService::equipmentKey(name);
        if (!key.isEmpty() && !_ownedEquipment.contains(key))
            return false;
    }
    return true;
}

// ---- Random draw

bool OrderEngine::_isOrderInCooldown(const OrderItem& order, const QDateTime& now) const {
    // Zero or a negative number of hours means that the order has no cooldown.
    if (order.cooldownHours <= 0)
        return false;
    _settleOrders();
    constexpr qint64 kMsPerHour = 3'600'000;
    // The limit is tested by division before multiplying, because a signed overflow is undefined.
    // Two hours give 7,200,000 ms; above 2,562,047,788,015 hours the product would not fit, and
    // the largest value takes its place.
    const qint64 cooldownMs = order.cooldownHours > std::numeric_limits<qint64>::max() / kMsPerHour
                                  ? std::numeric_limits<qint64>::max()
                                  : order.cooldownHours * kMsPerHour;
    for (const ActiveOrder& active : _activeOrders) {
        // A run without a completion time does not block a new draw. The search goes on past a run
        // whose cooldown is over, because the same order may have been completed again later. A
        // completion time ahead of `now` gives a negative distance and so counts as cooling down.
        if (active.order.id != order.id || !active.completedAt)
            continue;
        // Strictly less: at exactly the full time the directive is free again.
        if (active.completedAt->msecsTo(now) < cooldownMs)
            return true;
    }
    return false;
}

QList<OrderItem> OrderEngine::_drawCandidates(const std::optional<QString>& category, qint64 minTier, qint64 maxTier,
                                              const QDateTime& now) const {
    // The rules here and those in getDrawRandomOrderFailureReason have to stay the same; otherwise
    // a draw could come back empty with no reason to show. An order that stands in two enabled
    // packs is listed twice and is twice as likely to be drawn.
    QList<OrderItem> candidates;
    for (const OrderPack& pack : _packs) {
        if (!pack.isEnabled)
            continue;
        for (const OrderItem& order : pack.orders) {
            if (!order.allowRandomDraw)
                continue;
            if (categoryGiven(category) && order.category != *category)
                continue;
            // Both bounds are included. A minimum above the maximum matches nothing.
            if (order.tier < minTier || order.tier > maxTier)
                continue;
            if (!hasRequiredEquipment(order) || _isOrderInCooldown(order, now))
                continue;
            candidates.append(order);
        }
    }
    return candidates;
}

std::optional<OrderItem> OrderEngine::drawRandomOrder(const std::optional<QString>& category, qint64 minTier,
                                                      qint64 maxTier) const {
    const QList<OrderItem> candidates = _drawCandidates(category, minTier, maxTier, _clock->now());
    if (candidates.isEmpty())
        return std::nullopt;
    // The random source takes a 32-bit bound, so the size is capped to fit. It is at least 1 here
    // because the empty list has returned already, which keeps the modulo below from dividing by
    // zero. With 5 candidates, a source that answers 7 gives index 2.
    const auto count =
        static_cast<quint32>(std::min<qsizetype>(candidates.size(), std::numeric_limits<quint32>::max()));
    // The modulo keeps a misbehaving source from reaching past the list.
    return candidates.at(randomSource(count) % count);
}

std::optional<QString> OrderEngine::getDrawRandomOrderFailureReason(const std::optional<QString>& category,
                                                                    qint64 minTier, qint64 maxTier) const {
    // Applies the draw's filters one after another and names the first that leaves nothing. A null
    // result means that a draw at this moment would find a candidate. The time is read once, so
    // all orders are judged at the same instant.
    const QDateTime now = _clock->now();
    auto keepWhere = [](QList<OrderItem>& pool, auto&& keep) {
        pool.removeIf([&keep](const OrderItem& order) { return !keep(order); });
    };

    bool anyEnabled = false;
    QList<OrderItem> pool;
    for (const OrderPack& pack : _packs) {
        if (!pack.isEnabled)
            continue;
        anyEnabled = true;
        pool.append(pack.orders);
    }
    if (!anyEnabled)
        return QStringLiteral("No task packs are currently enabled. Enable at least one pack in the Pack Manager.");
    if (pool.isEmpty())
        return QStringLiteral("Enabled task packs do not contain any directives.");

    // From here each step narrows the pool left by the one before. The order of the steps is
    // therefore the order in which causes are reported: an order with the wrong tier that is also
    // cooling down is reported for its tier.
    keepWhere(pool, [](const OrderItem& order) { return order.allowRandomDraw; });
    if (pool.isEmpty())
        return QStringLiteral("All directives in enabled packs have \"Include in Random Draws\" disabled.");

    if (categoryGiven(category)) {
        keepWhere(pool, [&category](const OrderItem& order) { return order.category == *category; });
        if (pool.isEmpty())
            return QStringLiteral("No random-draw directives match category \"%1\".").arg(*category);
    }

    keepWhere(pool,
              [minTier, maxTier](const OrderItem& order) { return order.tier >= minTier && order.tier <= maxTier; });
    if (pool.isEmpty())
        return QStringLiteral("No directives match the selected difficulty (%1).").arg(tierRangeText(minTier, maxTier));

    // The names have to be collected before the next filter, which removes the very orders that
    // lack something. They keep the spelling of the orders, and a repeated spelling is listed
    // once.
    QStringList missing;
    for (const OrderItem& order : pool) {
        for (const QString& name : order.requiredEquipment) {
            const QString key = StorageService::equipmentKey(name);
            if (!key.isEmpty() && !_ownedEquipment.contains(key) && !missing.contains(name))
                missing.append(name);
        }
    }
    keepWhere(pool, [this](const OrderItem& order) { return hasRequiredEquipment(order); });
    if (pool.isEmpty())
        return QStringLiteral("Directives require equipment (%1) that is not enabled in your Equipment Checklist.")
            .arg(missing.join(QStringLiteral(", ")));

    // Comes last, so the cooldown is named only when it alone holds back the orders that passed
    // everything else.
    keepWhere(pool, [this, &now](const OrderItem& order) { return !_isOrderInCooldown(order, now); });
    if (pool.isEmpty())
        return QStringLiteral("All matching directives are currently in cooldown.");
    return std::nullopt;
}
