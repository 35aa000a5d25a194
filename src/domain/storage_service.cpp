#include "domain/storage_service.h"

#include "core/utils/bounded_json.h"
#include "core/utils/json_read.h"
#include "core/utils/json_streamed_list.h"
#include "core/utils/stored_list.h"
#include "platform/background_loader.h"
#include "platform/sqlite_preferences_store.h"
#include "platform/store_health.h"

#include <QPointer>
#include <QtDebug>

#include <exception>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace {

using storedlist::utf8Text;

template <typename T>
QByteArray listText(const QList<T>& records) {
    return utf8Text(jsonwrite::records(records));
}

OrderItem directive(QString title, QString description, QString category, qint64 tier, DurationType durationType,
                    qint64 actionDurationSeconds, qint64 durationMinutes, VerificationType verificationType,
                    qint64 rewardTokens, qint64 penaltyTokens) {
    return OrderItem{
        .title = std::move(title),
        .description = std::move(description),
        .category = std::move(category),
        .tier = tier,
        .durationType = durationType,
        .actionDurationSeconds = actionDurationSeconds,
        .durationMinutes = durationMinutes,
        .verificationType = verificationType,
        .rewardTokens = rewardTokens,
        .penaltyTokens = penaltyTokens,
    };
}

RewardItem reward(QString id, QString title, QString description, qint64 cost, QString category,
                  bool requiresDirectorApproval) {
    return RewardItem{
        .id = std::move(id),
        .title = std::move(title),
        .description = std::move(description),
        .cost = cost,
        .category = std::move(category),
        .requiresDirectorApproval = requiresDirectorApproval,
    };
}

const QString kSystemAuthor = QStringLiteral("System");

}  // namespace

StorageService::StorageService(PreferencesStore* store, Clock* clock, QObject* parent)
    : QObject(parent), _store(store), _clock(clock ? clock : Clock::system()) {}

QString StorageService::equipmentKey(const QString& name) { return name.trimmed().toLower(); }

// ---- Loads

QList<OrderPack> StorageService::loadPacks() {
    const std::optional<QByteArray> raw = storedlist::readUtf8(*_store, kOrderPacksKey);
    StoredList<OrderPack> stored;
    if (raw)
        stored = storedlist::parseUtf8<OrderPack>(std::string_view(raw->constData(), std::size_t(raw->size())),
                                                  OrderPack::fromJson);
    return packsFrom(stored, raw);
}

QList<OrderPack> StorageService::packsFrom(const StoredList<OrderPack>& stored, const std::optional<QByteArray>& raw) {
    if (!stored.present) {
        QList<OrderPack> defaults = builtInOrderPacks(_clock->now());
        writeNow(kOrderPacksKey, listText(defaults));
        return defaults;
    }
    if (stored.unreadable || stored.droppedEntries > 0)
        guardUnreadable(kOrderPacksKey,
                        raw && storedlist::keepUnreadableCopy(*_store, kOrderPacksKey, QString::fromUtf8(*raw)));
    if (stored.nothingReadable())
        return builtInOrderPacks(_clock->now());
    return stored.entries;
}

// Reads the list under `key` on `loader` when its text is longer than
// `readAtOnceBytes`: false (nothing started) when it is missing, empty, short
// or of another kind, so the caller reads it at once. Otherwise `arrived`
// gets what was read on the main thread, unless `context` or this service is
// gone or the load was finished by hand meanwhile; a text that could not be
// read at all arrives as failed, and the key is then not saved over.
template <typename T, typename Read>
bool StorageService::loadListInBackground(const QString& key, qsizetype readAtOnceBytes, BackgroundLoader* loader,
                                          QObject* context, Read readEntry,
                                          std::function<void(ListArrival<T> arrival)> arrived) {
    qsizetype total = 0;
    std::optional<QByteArray> prefix;
    try {
        prefix = _store->getStringUtf8Prefix(key, readAtOnceBytes, &total);
    } catch (const std::exception&) {
        prefix.reset();  // reading it at once finds the same
    }
    if (!loader || !prefix || total <= prefix->size())
        return false;

    // A store that can only be read here is read now; the decoding still
    // goes to the loader.
    const bool readThere = _store->readsOnAnyThread();
    std::optional<QByteArray> readHere;
    bool failedHere = false;
    if (!readThere) {
        try {
            readHere = _store->getStringUtf8(key);
        } catch (const std::exception&) {
            failedHere = true;
        }
    }

    listLoad(key).begin();
    QPointer<StorageService> self(this);
    PreferencesStore* store = _store;
    loader->start(context,
                  [self, store, key, readThere, failedHere, readEntry, readHere = std::move(readHere),
                   arrived = std::move(arrived)]() mutable -> BackgroundLoader::Apply {
                      ListArrival<T> arrival;
                      arrival.failed = failedHere;
                      if (!arrival.failed) {
                          try {
                              arrival.raw = readThere ? store->getStringUtf8(key) : std::move(readHere);
                              if (arrival.raw && !arrival.raw->isEmpty())
                                  arrival.stored = storedlist::parseUtf8<T>(
                                      std::string_view(arrival.raw->constData(), std::size_t(arrival.raw->size())),
                                      readEntry);
                          } catch (...) {
                              arrival.failed = true;
                          }
                      }
                      // Only a damaged text is needed on the main thread, to be kept aside.
                      if (!(arrival.stored.unreadable || arrival.stored.droppedEntries > 0))
                          arrival.raw.reset();
                      return [self, key, arrival = std::move(arrival), arrived = std::move(arrived)]() mutable {
                          // Finished by hand meanwhile, or the store is gone.
                          if (!self || !self->listLoad(key).isLoading())
                              return;
                          if (arrival.failed) {
                              self->listLoad(key).fail(key);
                              self->_protectedKeys.insert(key);
                          } else {
                              // In: saves of the key may run again (its owner keeps and replays the changes).
                              self->listLoad(key).arrive([] {}, [](const auto&) {});
                          }
                          arrived(std::move(arrival));
                      };
                  });
    return true;
}

// The list under `key` read now on this thread, ending a background load of
// it (whose result is then dropped). A text that cannot be read now arrives
// as failed and is not saved over.
template <typename T, typename Read>
StorageService::ListArrival<T> StorageService::finishListLoadNow(const QString& key, Read readEntry) {
    listLoad(key).abandon();
    ListArrival<T> arrival;
    try {
        arrival.raw = _store->getStringUtf8(key);
    } catch (const std::exception&) {
        _protectedKeys.insert(key);
        arrival.failed = true;
        return arrival;
    }
    if (arrival.raw && !arrival.raw->isEmpty())
        arrival.stored = storedlist::parseUtf8<T>(
            std::string_view(arrival.raw->constData(), std::size_t(arrival.raw->size())), readEntry);
    return arrival;
}

std::optional<QList<OrderPack>> StorageService::loadPacksInBackground(BackgroundLoader* loader, QObject* context,
                                                                      PacksArrived arrived) {
    const bool started =
        loadListInBackground<OrderPack>(kOrderPacksKey, packsReadAtOnceBytes, loader, context, OrderPack::fromJson,
                                        [self = QPointer<StorageService>(this), arrived = std::move(arrived)](
                                            ListArrival<OrderPack> arrival) { arrived(self->packsFrom(arrival)); });
    if (!started)
        return loadPacks();
    return std::nullopt;
}

QList<OrderPack> StorageService::finishPacksLoadNow() {
    // Runs while quitting: what cannot be read now stays as it is.
    return packsFrom(finishListLoadNow<OrderPack>(kOrderPacksKey, OrderPack::fromJson));
}

QList<OrderPack> StorageService::packsFrom(const ListArrival<OrderPack>& arrival) {
    if (arrival.failed)
        return builtInOrderPacks(_clock->now());
    return packsFrom(arrival.stored, arrival.raw);
}

QList<RewardPack> StorageService::loadRewardPacks() {
    const StoredList<RewardPack> stored = storedlist::read<RewardPack>(*_store, kRewardPacksKey, RewardPack::fromJson);
    if (stored.unreadable || stored.droppedEntries > 0)
        guardUnreadable(kRewardPacksKey, stored.keptAside);
    if (stored.present) {
        if (stored.nothingReadable())
            return builtInRewardPacks(_clock->now());
        return stored.entries;
    }
    // Writing the packs here is what makes the legacy migration run only once.
    QList<RewardPack> packs = migratedLegacyRewards().value_or(QList<RewardPack>{});
    packs.append(builtInRewardPacks(_clock->now()));
    writeNow(kRewardPacksKey, listText(packs));
    return packs;
}

std::optional<QList<RewardPack>> StorageService::migratedLegacyRewards() {
    const std::optional<QString> raw = storedlist::readText(*_store, kLegacyRewardsKey);
    if (!raw)
        return std::nullopt;
    // The legacy key is never written, so an entry it cannot give is not lost:
    // the readable ones are migrated, the text stays where it is.
    const StoredList<RewardItem> legacy = storedlist::parse<RewardItem>(*raw, RewardItem::fromJson);
    if (legacy.entries.isEmpty())
        return std::nullopt;
    return QList<RewardPack>{RewardPack{
        .id = QStringLiteral("custom-privileges-pack"),
        .title = QStringLiteral("Custom Privileges Pack"),
        .description = QStringLiteral("Imported from existing custom reward list."),
        .author = QStringLiteral("Director"),
        .createdAt = _clock->now(),
        .rewards = legacy.entries,
    }};
}

QList<ActiveOrder> StorageService::loadActiveOrders() {
    const StoredList<ActiveOrder> stored =
        storedlist::read<ActiveOrder>(*_store, kActiveOrdersKey, ActiveOrder::fromJson);
    if (stored.unreadable || stored.droppedEntries > 0)
        guardUnreadable(kActiveOrdersKey, stored.keptAside);
    return stored.entries;
}

std::optional<QList<ActiveOrder>> StorageService::loadActiveOrdersInBackground(BackgroundLoader* loader,
                                                                               QObject* context,
                                                                               ActiveOrdersArrived arrived) {
    const bool started = loadListInBackground<ActiveOrder>(
        kActiveOrdersKey, activeOrdersReadAtOnceBytes, loader, context, ActiveOrder::fromJson,
        [self = QPointer<StorageService>(this), arrived = std::move(arrived)](ListArrival<ActiveOrder> arrival) {
            arrived(self->activeOrdersFrom(arrival));
        });
    if (!started)
        return loadActiveOrders();
    return std::nullopt;
}

QList<ActiveOrder> StorageService::finishActiveOrdersLoadNow() {
    return activeOrdersFrom(finishListLoadNow<ActiveOrder>(kActiveOrdersKey, ActiveOrder::fromJson));
}

QList<ActiveOrder> StorageService::activeOrdersFrom(const ListArrival<ActiveOrder>& arrival) {
    const StoredList<ActiveOrder>& stored = arrival.stored;
    if (stored.unreadable || stored.droppedEntries > 0)
        guardUnreadable(
            kActiveOrdersKey,
            arrival.raw && storedlist::keepUnreadableCopy(*_store, kActiveOrdersKey, QString::fromUtf8(*arrival.raw)));
    return stored.entries;
}

QList<ActiveRedemption> StorageService::loadRedemptions() {
    const StoredList<ActiveRedemption> stored =
        storedlist::read<ActiveRedemption>(*_store, kRedemptionsKey, ActiveRedemption::fromJson);
    if (stored.unreadable || stored.droppedEntries > 0)
        guardUnreadable(kRedemptionsKey, stored.keptAside);
    return stored.entries;
}

namespace {

// What a stored statistics text gives: the record with every readable history
// entry, and whether anything was left out. Touches nothing but its argument,
// so it runs on any thread.
struct DecodedStats {
    UserStats stats;
    bool damaged = false;
};

// Every history entry is written beginning with its id: counting those
// beginnings sizes the list once (a miscount only costs a regrowth).
constexpr std::string_view kEntryStart = R"({"id":)";

// `parse` reads the stats object, handing each history entry to the sink.
DecodedStats decodeUserStatsWith(const std::function<Json(const jsonstream::ElementSink&)>& parse,
                                 qsizetype expectedEntries) {
    // The history grows without bound: its entries are read one at a time, so
    // the tree of the whole list never exists beside the records; and one
    // entry that fails to read must not take the balance, the streaks and
    // every other entry with it.
    // Grown in fixed chunks, the list never exists twice while it is read;
    // sizing it only sizes its table of chunks.
    DisciplineHistory history;
    history.reserve(expectedEntries);
    bool historyDamaged = false;
    const auto readEntry = [&](Json&& element) {
        try {
            jsonread::requireObject(element, "history entry");
            history.append(DisciplineLogEntry::fromJson(element));
        } catch (const std::exception&) {
            historyDamaged = true;
        }
    };
    Json object;
    try {
        object = parse(readEntry);
    } catch (const std::exception&) {
        return {UserStats{}, true};
    }
    if (!object.is_object())
        return {UserStats{}, true};
    // A history that is there but no list is left in the object by the reader.
    if (const auto it = object.find("history"); it != object.end()) {
        if (!it->is_null())
            historyDamaged = true;
        object.erase("history");
    }

    DecodedStats decoded;
    try {
        decoded.stats = UserStats::fromJson(object);
    } catch (const std::exception&) {
        return {UserStats{}, true};
    }
    decoded.stats.history = std::move(history);
    decoded.damaged = historyDamaged;
    return decoded;
}

DecodedStats decodeUserStats(const QByteArray& raw) {
    const std::string_view text(raw.constData(), static_cast<size_t>(raw.size()));
    return decodeUserStatsWith(
        [text](const jsonstream::ElementSink& sink) {
            return jsonstream::parseObjectStreamingList(text, "history", sink);
        },
        raw.count(QByteArrayView(kEntryStart.data(), qsizetype(kEntryStart.size()))));
}

// The entry beginnings in a stream, read to its end.
qsizetype countEntryStarts(std::streambuf& stream) {
    std::vector<char> piece(64 * 1024);
    std::string carried;  // the end of the piece before, for a beginning split between two
    qsizetype count = 0;
    for (;;) {
        const std::streamsize got = stream.sgetn(piece.data(), std::streamsize(piece.size()));
        if (got <= 0)
            break;
        std::string window = carried;
        window.append(piece.data(), std::size_t(got));
        for (std::size_t at = window.find(kEntryStart); at != std::string::npos;
             at = window.find(kEntryStart, at + kEntryStart.size()))
            ++count;
        const std::size_t keep = std::min(window.size(), kEntryStart.size() - 1);
        carried = window.substr(window.size() - keep);
    }
    return count;
}

// Reads the stats from the store as a stream, off the main thread, so the
// text never exists whole beside the records; none when the key holds no text.
// Throws std::runtime_error when the store cannot be read.
std::optional<DecodedStats> decodeUserStatsStreamed(const SqlitePreferencesStore& store) {
    qsizetype total = 0;
    std::unique_ptr<Utf8Stream> counting = store.openStringUtf8(StorageService::kUserStatsKey, &total);
    if (!counting || total == 0)
        return std::nullopt;
    const qsizetype expected = countEntryStarts(*counting);
    if (counting->failed())
        throw std::runtime_error("the statistics could not be read");
    counting.reset();
    std::unique_ptr<Utf8Stream> stream = store.openStringUtf8(StorageService::kUserStatsKey, &total);
    if (!stream)
        return std::nullopt;
    std::istream in(stream.get());
    DecodedStats decoded = decodeUserStatsWith(
        [&in, total](const jsonstream::ElementSink& sink) {
            return jsonstream::parseObjectStreamingList(in, std::size_t(total), "history", sink);
        },
        expected);
    if (stream->failed())
        throw std::runtime_error("the statistics could not be read");
    return decoded;
}

// The statistics without their history from the start of a stored text whose
// history comes last (as saveUserStats writes it): everything before the
// history key, closed with an empty history. None when the start does not
// read that way.
std::optional<UserStats> statsBeforeHistory(const QByteArray& prefix) {
    static const QByteArray kHistoryKey = QByteArrayLiteral("\"history\"");
    for (qsizetype at = prefix.indexOf(kHistoryKey); at > 0; at = prefix.indexOf(kHistoryKey, at + 1)) {
        const QByteArray head = prefix.left(at) + QByteArrayLiteral("\"history\":[]}");
        try {
            const Json object =
                boundedjson::parse(std::string_view(head.constData(), static_cast<size_t>(head.size())));
            if (object.is_object())
                return UserStats::fromJson(object);
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

}  // namespace

UserStats StorageService::userStatsFrom(const std::optional<QByteArray>& raw) {
    if (!raw || raw->isEmpty())
        return UserStats{};
    DecodedStats decoded = decodeUserStats(*raw);
    if (decoded.damaged) {
        guardUnreadable(kUserStatsKey, storedlist::keepUnreadableCopy(*_store, kUserStatsKey, QString::fromUtf8(*raw)));
    }
    return std::move(decoded.stats);
}

UserStats StorageService::loadUserStats() {
    // An error of the store itself goes to the caller, as with every load.
    return userStatsFrom(_store->getStringUtf8(kUserStatsKey));
}

StorageService::StatsAtStart StorageService::loadUserStatsInBackground(BackgroundLoader* loader, QObject* context,
                                                                       StatsArrived arrived) {
    qsizetype total = 0;
    const std::optional<QByteArray> prefix = _store->getStringUtf8Prefix(kUserStatsKey, statsReadAtOnceBytes, &total);
    if (!loader || !prefix || total <= prefix->size())
        return {loadUserStats(), false};
    std::optional<UserStats> head = statsBeforeHistory(*prefix);
    if (!head)
        return {loadUserStats(), false};

    // A store that can only be read here is read now; the decoding still
    // goes to the loader.
    std::optional<QByteArray> readHere;
    const bool readThere = _store->readsOnAnyThread();
    if (!readThere)
        readHere = _store->getStringUtf8(kUserStatsKey);

    _statsLoad.begin();
    QPointer<StorageService> self(this);
    PreferencesStore* store = _store;
    loader->start(context,
                  [self, store, readThere, readHere = std::move(readHere),
                   arrived = std::move(arrived)]() mutable -> BackgroundLoader::Apply {
                      bool failed = false;
                      std::optional<QByteArray> raw;
                      DecodedStats decoded;
                      try {
                          const auto* file = readThere ? dynamic_cast<const SqlitePreferencesStore*>(store) : nullptr;
                          if (file) {
                              if (std::optional<DecodedStats> streamed = decodeUserStatsStreamed(*file)) {
                                  decoded = std::move(*streamed);
                                  // Only a damaged text is kept aside, whole.
                                  if (decoded.damaged)
                                      raw = store->getStringUtf8(kUserStatsKey);
                              }
                          } else {
                              raw = readThere ? store->getStringUtf8(kUserStatsKey) : std::move(readHere);
                              if (raw && !raw->isEmpty())
                                  decoded = decodeUserStats(*raw);
                          }
                      } catch (...) {
                          failed = true;
                      }
                      if (!decoded.damaged)
                          raw.reset();  // only a damaged text is needed on the main thread
                      return [self, failed, raw = std::move(raw), decoded = std::move(decoded),
                              arrived = std::move(arrived)]() mutable {
                          // Finished by hand meanwhile, or the store is gone.
                          if (!self || !self->_statsLoad.isLoading())
                              return;
                          if (failed) {
                              self->_statsLoad.fail(kUserStatsKey);
                              self->_protectedKeys.insert(kUserStatsKey);
                              arrived(std::nullopt);
                              return;
                          }
                          // In: saves of the key may run again (the engine merges what came meanwhile).
                          self->_statsLoad.arrive([] {}, [](const auto&) {});
                          if (decoded.damaged && raw) {
                              self->guardUnreadable(kUserStatsKey,
                                                    storedlist::keepUnreadableCopy(*self->_store, kUserStatsKey,
                                                                                   QString::fromUtf8(*raw)));
                          }
                          arrived(std::move(decoded.stats));
                      };
                  });
    return {std::move(*head), true};
}

UserStats StorageService::finishUserStatsLoadNow() {
    _statsLoad.abandon();
    try {
        return loadUserStats();
    } catch (const std::exception&) {
        // Runs while quitting: what cannot be read now stays as it is.
        _protectedKeys.insert(kUserStatsKey);
        return UserStats{};
    }
}

QStringList StorageService::loadOwnedEquipment() {
    QStringList owned;
    for (const QString& entry : _store->getStringList(kOwnedEquipmentKey).value_or(QStringList{})) {
        const QString key = equipmentKey(entry);
        if (!key.isEmpty() && !owned.contains(key))
            owned.append(key);
    }
    return owned;
}

// ---- Saves

bool StorageService::isLoading(const QString& key) const {
    if (key == kUserStatsKey)
        return _statsLoad.isLoading();
    const auto load = _listLoads.constFind(key);
    return load != _listLoads.constEnd() && load->isLoading();
}

PendingLoad<>& StorageService::listLoad(const QString& key) { return _listLoads[key]; }

void StorageService::guardUnreadable(const QString& key, bool keptAside) {
    if (!keptAside)
        _protectedKeys.insert(key);
}

bool StorageService::writeNow(const QString& key, const QByteArray& utf8) {
    // Built-in packs take the place of a value of another kind only once it is kept aside.
    storedlist::keepWrongKindAside(*_store, key);
    return _store->setString(key, QString::fromUtf8(utf8));
}

bool StorageService::queueSave(const QString& key, PreferencesStore::Utf8Encoder encode) {
    if (isLoading(key)) {
        qWarning("Not saving %s: it is still being read", qUtf8Printable(key));
        return false;
    }
    if (_protectedKeys.contains(key)) {
        holdBack(key);
        return false;
    }
    _store->queueString(key, std::move(encode), this, [this, key](bool written) {
        if (written)
            return;
        qWarning("Saving %s failed", qUtf8Printable(key));
        emit saveFailed(key);
    });
    return true;
}

void StorageService::holdBack(const QString& key) {
    qWarning("Not saving %s: its stored text could not be kept aside", qUtf8Printable(key));
    // The change stays in memory only: the window says so, as for a write
    // the disk refused.
    if (StoreHealth* health = _store->health())
        health->noteHeldBack(key, QStringLiteral("damaged saved data could not be kept aside"));
    emit saveFailed(key);
}

void StorageService::whenStored(const QString& key, QObject* context, std::function<void(bool stored)> done) {
    // A save held back wrote nothing, whatever the key's last write came to.
    if (_protectedKeys.contains(key)) {
        done(false);
        return;
    }
    _store->whenWritten(key, context, std::move(done));
}

bool StorageService::savePacks(const QList<OrderPack>& packs) {
    return queueSave(kOrderPacksKey, storedlist::encoder(packs));
}

bool StorageService::saveRewardPacks(const QList<RewardPack>& packs) {
    return queueSave(kRewardPacksKey, storedlist::encoder(packs));
}

bool StorageService::saveActiveOrders(const QList<ActiveOrder>& orders) {
    return queueSave(kActiveOrdersKey, storedlist::encoder(orders));
}

bool StorageService::saveUserStats(const UserStats& stats) {
    return queueSave(kUserStatsKey, [snapshot = stats]() mutable {
        const Json tree = snapshot.toJson();
        snapshot = {};
        return utf8Text(tree);
    });
}

bool StorageService::saveOwnedEquipment(const QStringList& equipment) {
    if (_protectedKeys.contains(kOwnedEquipmentKey)) {
        holdBack(kOwnedEquipmentKey);
        return false;
    }
    _store->queueStringList(kOwnedEquipmentKey, equipment, this, [this](bool written) {
        if (!written)
            emit saveFailed(kOwnedEquipmentKey);
    });
    return true;
}

bool StorageService::saveRedemptions(const QList<ActiveRedemption>& redemptions) {
    return queueSave(kRedemptionsKey, storedlist::encoder(redemptions));
}

// ---- Built-in content

QList<OrderPack> StorageService::builtInOrderPacks(const QDateTime& now) {
    using enum DurationType;
    using enum VerificationType;
    return {
        OrderPack{
            .id = QStringLiteral("starter-discipline"),
            .title = QStringLiteral("Focus & Daily Discipline"),
            .description = QStringLiteral("Structured tasks for focus, cleanliness, and time management."),
            .author = kSystemAuthor,
            .createdAt = now,
            .tags = {QStringLiteral("Discipline"), QStringLiteral("Focus"), QStringLiteral("Productivity")},
            .orders =
                {
                    directive(QStringLiteral("Immediate Workspace Reset"),
                              QStringLiteral("Clear all clutter from your immediate desk, put away loose cups/trash, "
                                             "and wipe down your surface."),
                              QStringLiteral("Discipline"), 1, deadlineCountdown, 0, 10, honorCheck, 15, 25),
                    directive(QStringLiteral("Focused Deep Work Sprint"),
                              QStringLiteral("Work on your primary task with zero phone checks or tab switching."),
                              QStringLiteral("Focus"), 3, actionTimer, 1800, 0, honorCheck, 35, 50),
                    directive(QStringLiteral("End of Day Accountability Report"),
                              QStringLiteral("Write a brief summary of completed accomplishments, tasks deferred, and "
                                             "tomorrow's focus."),
                              QStringLiteral("Accountability"), 2, dailyWindow, 0, 0, noteProof, 25, 30),
                },
        },
        OrderPack{
            .id = QStringLiteral("starter-wellness"),
            .title = QStringLiteral("Physical Posture & Wellness"),
            .description = QStringLiteral("Posture checks, hydration, and stretching routines."),
            .author = kSystemAuthor,
            .createdAt = now,
            .tags = {QStringLiteral("Posture"), QStringLiteral("Wellness"), QStringLiteral("Health")},
            .orders =
                {
                    directive(QStringLiteral("Posture Correction & Wall Stand"),
                              QStringLiteral("Stand flat against a wall with heels, buttocks, shoulders, and head "
                                             "touching. Hold with composed posture."),
                              QStringLiteral("Posture"), 2, actionTimer, 300, 0, honorCheck, 10, 20),
                    directive(QStringLiteral("Hydration & Mobility Drill"),
                              QStringLiteral("Drink a full 500ml glass of water and perform 20 bodyweight squats or "
                                             "shoulder mobility stretches."),
                              QStringLiteral("Wellness"), 1, instant, 0, 0, honorCheck, 10, 15),
                },
        },
    };
}

QList<RewardPack> StorageService::builtInRewardPacks(const QDateTime& now) {
    return {
        RewardPack{
            .id = QStringLiteral("pack-core-privileges"),
            .title = QStringLiteral("Core Privileges & Passes"),
            .description = QStringLiteral("Standard daily breaks, meal selections, and task skip coupons."),
            .author = kSystemAuthor,
            .createdAt = now,
            .tags = {QStringLiteral("Daily"), QStringLiteral("Breaks"), QStringLiteral("Privileges")},
            .rewards =
                {
                    reward(QStringLiteral("reward-break-15"), QStringLiteral("15-Minute Free Rest Break"),
                           QStringLiteral("Take 15 minutes of uninterrupted relaxation or leisure time."), 40,
                           QStringLiteral("Break"), false),
                    reward(QStringLiteral("reward-dinner-pick"), QStringLiteral("Choose Dinner / Meal Selection"),
                           QStringLiteral("Pick what is prepared or ordered for dinner tonight."), 75,
                           QStringLiteral("Privilege"), true),
                    reward(QStringLiteral("reward-skip-task"), QStringLiteral("Task Pass / Skip Coupon"),
                           QStringLiteral("Skip one active Tier 1 or Tier 2 order without penalty."), 60,
                           QStringLiteral("Privilege"), false),
                    reward(QStringLiteral("reward-special-request"), QStringLiteral("Special Director Request"),
                           QStringLiteral("Submit a custom personal request or privilege to your Director for "
                                          "review."),
                           100, QStringLiteral("Custom"), true),
                },
        },
        RewardPack{
            .id = QStringLiteral("pack-sensory-intimacy"),
            .title = QStringLiteral("Sensory & Intimacy Passes"),
            .description = QStringLiteral("Physical touch, massage requests, and specialized attire privileges."),
            .author = kSystemAuthor,
            .createdAt = now,
            .tags = {QStringLiteral("Intimacy"), QStringLiteral("Touch"), QStringLiteral("Pampering")},
            .rewards =
                {
                    reward(QStringLiteral("reward-massage-20"), QStringLiteral("20-Minute Full Massage"),
                           QStringLiteral("Claim a dedicated 20-minute shoulder, back, or foot massage from your "
                                          "partner."),
                           90, QStringLiteral("Intimacy"), true),
                    reward(QStringLiteral("reward-outfit-pick"), QStringLiteral("Wardrobe / Attire Choice"),
                           QStringLiteral("Select what you or your partner wears for the evening."), 50,
                           QStringLiteral("Privilege"), true),
                    reward(QStringLiteral("reward-morning-cuddle"), QStringLiteral("Morning Snooze & Cuddle Pass"),
                           QStringLiteral("Grant an extra 20 minutes of cuddle time before starting morning "
                                          "routines."),
                           65, QStringLiteral("Intimacy"), false),
                },
        },
        RewardPack{
            .id = QStringLiteral("pack-leisure-media"),
            .title = QStringLiteral("Leisure & Screen Time"),
            .description = QStringLiteral("Guilt-free gaming, movie picks, and uninterrupted free time."),
            .author = kSystemAuthor,
            .createdAt = now,
            .tags = {QStringLiteral("Entertainment"), QStringLiteral("Gaming"), QStringLiteral("Leisure")},
            .rewards =
                {
                    reward(QStringLiteral("reward-movie-pick"), QStringLiteral("Movie / Show Choice Pass"),
                           QStringLiteral("Full control over what you watch together for tonight\u2019s media "
                                          "session."),
                           50, QStringLiteral("Entertainment"), false),
                    reward(QStringLiteral("reward-gaming-hour"),
                           QStringLiteral("1-Hour Uninterrupted Gaming / Hobby Pass"),
                           QStringLiteral("60 minutes of uninterrupted hobby, reading, or video game time."), 80,
                           QStringLiteral("Leisure"), true),
                },
        },
    };
}
