/*
 * Turns the JSON of an imported pack or quest into a record with bounded figures, or throws. A
 * reader checks the kind, counts the list while it is still JSON, lets the record's own fromJson
 * read it and hands the result to bounded. That counts again, because it also takes records that
 * did not come through these readers, then replaces unusable ids and bounds each record in the
 * list. For a quest pack this goes on down through the quests to their steps.
 */
#include "models/imported_records.h"

#include "core/utils/json_read.h"
#include "core/utils/uuid.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

namespace importedrecords {

namespace {

// The locale is fixed so that the English notices group digits alike on every system: 1000 reads
// "1,000".
QString count(qsizetype n) { return QLocale(QLocale::English).toString(qint64(n)); }

// A key whose value is not an array counts as absent, so "orders": 5 does not make an order pack.
bool holdsList(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_array();
}

// The kind a file must be, or a refusal that names what it is.
void requireKind(const Json& object, const char* key, const QString& wanted) {
    jsonread::requireObject(object, "pack");
    // The wanted list is enough, whatever else the object holds: one with both "orders" and
    // "rewards" passes as an order pack, although kindOf would call it a reward pack.
    if (holdsList(object, key))
        return;
    const QString found = kindOf(object);
    if (!found.isEmpty() && found != wanted)
        throw ImportRefused(QStringLiteral("This is %1, not %2.").arg(found, wanted).toStdString());
    throw ImportRefused(
        QStringLiteral("This is not %1: it holds no \"%2\" list.").arg(wanted, QString::fromLatin1(key)).toStdString());
}

// The first holder of an id keeps it. Of "a", "a" and an empty id, the first stays and the other
// two get new ones.
template <typename Record>
void makeIdsUnique(QList<Record>& records) {
    QSet<QString> seen;
    seen.reserve(records.size());
    for (Record& record : records) {
        if (record.id.isEmpty() || seen.contains(record.id))
            record.id = newUuid();
        seen.insert(record.id);
    }
}

qint64 atLeast(qint64 value, qint64 lowest) { return std::max(value, lowest); }

// The limit itself is allowed: 1,000 directives pass and 1,001 are refused.
void refuseAbove(qsizetype size, qsizetype limit, const char* kind, const char* noun) {
    if (size <= limit)
        return;
    throw ImportRefused(QStringLiteral("%1 holds at most %2 %3; this one has %4.")
                            .arg(QLatin1String(kind), count(limit), QLatin1String(noun), count(size))
                            .toStdString());
}

// Counted before anything is read, so a file of 200,000 directives costs a
// glance at its length and not the reading of every record.
void requireAtMost(const Json& object, const char* key, qsizetype limit, const char* kind, const char* noun) {
    // An absent list, or a value that is no array, passes here and is left to the record's reader.
    const auto it = object.find(key);
    if (it != object.end() && it->is_array())
        refuseAbove(qsizetype(it->size()), limit, kind, noun);
}

// The limit, a fresh id for the pack and for each repeated or empty id of
// its records, and each record bounded.
template <typename Pack, typename Record>
void boundRecords(Pack& pack, QList<Record>& records, qsizetype limit, const char* kind, const char* noun) {
    // Checked before any id is drawn or record bounded, so a refused pack costs no such work.
    refuseAbove(records.size(), limit, kind, noun);
    if (pack.id.isEmpty())
        pack.id = newUuid();
    makeIdsUnique(records);
    // The overload follows the record type. For a quest pack it is bounded(Quest), which applies
    // the step limit in turn, so one quest with too many steps refuses the whole pack.
    for (Record& record : records)
        record = bounded(std::move(record));
}

}  // namespace

QString kindOf(const Json& object) {
    if (!object.is_object())
        return {};
    // The order decides when an object holds several lists: rewards win over quests, quests over
    // steps, and steps over orders.
    if (holdsList(object, "rewards"))
        return QStringLiteral("a reward pack");
    if (holdsList(object, "quests"))
        return QStringLiteral("a quest pack");
    if (holdsList(object, "steps"))
        return QStringLiteral("a quest");
    if (holdsList(object, "orders"))
        return QStringLiteral("an order pack");
    return {};
}

OrderItem bounded(OrderItem item) {
    // A tier of 0 becomes 1 and a tier of 9 becomes 5.
    item.tier = std::clamp<qint64>(item.tier, 1, 5);
    item.rewardTokens = atLeast(item.rewardTokens, 0);
    item.penaltyTokens = atLeast(item.penaltyTokens, 0);
    // Only the durations the timing runs: an instant directive keeps its figures as written.
    if (item.durationType == DurationType::actionTimer || item.durationType == DurationType::actionWithDeadline)
        item.actionDurationSeconds = atLeast(item.actionDurationSeconds, kShortestActionSeconds);
    if (item.durationType == DurationType::deadlineCountdown || item.durationType == DurationType::actionWithDeadline)
        item.durationMinutes = atLeast(item.durationMinutes, kShortestMinutes);
    return item;
}

RewardItem bounded(RewardItem item) {
    item.cost = atLeast(item.cost, 0);
    return item;
}

QuestStep bounded(QuestStep step) {
    step.rewardTokens = atLeast(step.rewardTokens, 0);
    // Every other type gets at least one minute, even when the step also gives seconds, so its
    // minutes are usable if the seconds are 0.
    if (step.durationType != DurationType::instant && step.durationType != DurationType::dailyWindow) {
        step.durationMinutes = atLeast(step.durationMinutes, kShortestMinutes);
        // 0 is the step's "timed by its minutes".
        step.actionDurationSeconds = atLeast(step.actionDurationSeconds, 0);
    }
    return step;
}

OrderPack bounded(OrderPack pack) {
    boundRecords(pack, pack.orders, kMaxDirectives, "An order pack", "directives");
    return pack;
}

RewardPack bounded(RewardPack pack) {
    boundRecords(pack, pack.rewards, kMaxRewards, "A reward pack", "rewards");
    return pack;
}

Quest bounded(Quest quest) {
    // Only the quest's own figure is handled here; the rewards and durations of its steps are
    // bounded through boundRecords.
    quest.bonusTokensOnComplete = atLeast(quest.bonusTokensOnComplete, 0);
    boundRecords(quest, quest.steps, kMaxSteps, "A quest", "steps");
    return quest;
}

QuestPack bounded(QuestPack pack) {
    boundRecords(pack, pack.quests, kMaxQuests, "A quest pack", "quests");
    return pack;
}

OrderPack orderPack(const Json& object) {
    const QString kind = QStringLiteral("an order pack");
    requireKind(object, "orders", kind);
    requireAtMost(object, "orders", kMaxDirectives, "An order pack", "directives");
    return bounded(OrderPack::fromJson(object));
}

RewardPack rewardPack(const Json& object) {
    requireKind(object, "rewards", QStringLiteral("a reward pack"));
    requireAtMost(object, "rewards", kMaxRewards, "A reward pack", "rewards");
    return bounded(RewardPack::fromJson(object));
}

Quest quest(const Json& object, const QDateTime& now) {
    jsonread::requireObject(object, "quest");
    // An order pack stays a quest of no steps, which cannot be started; a
    // file of rewards is no quest at all.
    if (!holdsList(object, "steps") && holdsList(object, "rewards"))
        throw ImportRefused(QStringLiteral("This is %1, not a quest.").arg(kindOf(object)).toStdString());
    requireAtMost(object, "steps", kMaxSteps, "A quest", "steps");
    return bounded(Quest::fromJson(object, now));
}

QuestPack questPack(const Json& object, const QDateTime& now) {
    requireKind(object, "quests", QStringLiteral("a quest pack"));
    requireAtMost(object, "quests", kMaxQuests, "A quest pack", "quests");
    // Steps are counted before any quest is read, so a few quests with enormous step lists are
    // refused early. The check above keeps this loop to 500 rounds; entries that are not objects
    // are left to the reader.
    for (const Json& entry : object.at("quests"))
        if (entry.is_object())
            requireAtMost(entry, "steps", kMaxSteps, "A quest", "steps");
    return bounded(QuestPack::fromJson(object, now));
}

}  // namespace importedrecords
