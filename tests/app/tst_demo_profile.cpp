/*
 * Writes a demo profile to disk once, then checks it through the application's own services, one
 * copy of the database per test. Each copy is opened as a store, the services are started on it,
 * and what they expose is compared with the writer's constants and with fixed counts. Working on a
 * copy lets a test change the active partner or apply the live report without affecting the next
 * one. The heavy profile and the refused store are built inside their own tests, and the last test
 * runs the demo tool as a separate process. Services borrow the store by raw pointer, so they have
 * to be destroyed before it, and the store before its folder.
 */
#include "app/app_services.h"
#include "core/utils/json.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "domain/schedule_service.h"
#include "link/chat_service.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "models/order_pack.h"
#include "models/quest_pack.h"
#include "platform/sqlite_preferences_store.h"
#include "support/closed_port.h"
#include "support/demo_profile.h"
#include "support/record_time.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

// The demo profile as the screens will find it: written once through the
// services, then opened by a fresh start of the application's services, as
// `quenvix --profile DIR` would open it.
class TestDemoProfile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each test function and around each data row, so the
    // seven rows of ordersByStatus mean seven copies and seven starts.
    void init();
    void cleanup();

    void identityContactsAndPairingRequest();
    void librariesRewardsAndRedemptions();
    void ordersByStatus_data();
    void ordersByStatus();
    void runningOrdersShowTimersDeadlinesAndProof();
    void statisticsAndHistory();
    void directorMirrorAndLiveReport();
    void questsAndSchedules();
    void chatWithPhotosPacksAndUnreadCounts();
    void heavyProfileIsLargeAndWrittenInBoundedTime();
    void refusesAStoreThatAlreadyHoldsData();
    void toolExitCodes_data();
    void toolExitCodes();

private:
    // A fresh copy of the written profile, opened with the services started.
    void openCopy();

    // Filled by initTestCase() and afterwards only the source of copies; no test opens a store on
    // it.
    QTemporaryDir _written;
    // Declared in the order folder, store, services, because members are destroyed in reverse: the
    // services go before the store they point to, and the store closes before its folder is
    // deleted.
    std::unique_ptr<QTemporaryDir> _copy;
    std::unique_ptr<SqlitePreferencesStore> _store;
    std::unique_ptr<AppServices> _services;
};

namespace {

// True only for data that decodes as a JPEG of at least 100 by 100 pixels; a missing or empty
// string gives false. Invalid Base64 characters are skipped by the decoding, so damaged text shows
// up as an image that fails to load.
bool decodesAsImage(const std::optional<QString>& base64) {
    if (!base64 || base64->isEmpty())
        return false;
    QImage image;
    return image.loadFromData(QByteArray::fromBase64(base64->toLatin1()), "JPEG") && image.width() >= 100 &&
           image.height() >= 100;
}

// Returns a copy of the first contact with this display name, so the result stays valid when the
// service's list changes later. Callers must check it before dereferencing.
std::optional<PartnerContact> contactNamed(const PartnerService* partners, const QString& name) {
    for (const PartnerContact& contact : partners->contacts())
        if (contact.displayName == name)
            return contact;
    return std::nullopt;
}

// Waits in the event loop until the asynchronous write is done. The store is local and closes on
// return, so the caller can open or copy the folder straight away. If the store can't be opened,
// nothing is written and the result is false.
bool writeProfile(const QString& dir, const DemoProfileOptions& options) {
    auto store = SqlitePreferencesStore::openProfile(dir);
    return store && QCoro::waitFor(DemoProfileWriter::write(store.get(), options));
}

int totalMessages(const ChatService* chat) {
    int total = 0;
    for (const QString& id : chat->conversationIds())
        total += chat->getMessages(id).size();
    return total;
}

}  // namespace

void TestDemoProfile::initTestCase() {
    // Nothing here may reach a relay; the writer points its link at a closed port too.
    qputenv("QUENVIX_DEFAULT_RELAY", closedLocalHost().toUtf8());
    // Both variables are set before any services exist in this process, and the tool started by
    // toolExitCodes() inherits them.
    qputenv("QUENVIX_FALLBACK_RELAY", closedLocalHost().toUtf8());
    QVERIFY(_written.isValid());
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(writeProfile(_written.path(), {}));
    qInfo("ordinary demo profile written in %lld ms", elapsed.elapsed());

    // As written, before a start has touched it: automatic connection off, the
    // offline relay, and nothing queued but the pairing request.
    auto store = SqlitePreferencesStore::openProfile(_written.path());
    // This second store closes when the function returns, before init() copies the database files
    // for the first test.
    QVERIFY(store);
    QVERIFY(store->getBool(QStringLiteral("pairing_auto_connect")) == false);
    QVERIFY(store->getString(QStringLiteral("pairing_custom_relay")) == DemoProfileWriter::kOfflineRelay);
    // The keys must be absent altogether; a queue stored as an empty list would fail here too.
    for (const char* queue :
         {SyncService::kPendingOrdersKey, SyncService::kPendingChatsKey, SyncService::kPendingReviewsKey})
        QVERIFY(!store->contains(QString::fromLatin1(queue)));
    const QString requests = QString::fromLatin1(SyncService::kPendingPairingsKey);
    // A missing key counts as an empty list, so it fails as 0 against 1.
    QCOMPARE(store->getStringList(requests).value_or(QStringList()).size(), 1);
}

void TestDemoProfile::init() { openCopy(); }

// Releases in dependency order: the services use the store, and the store has files open in the
// folder. Resetting a pointer that is already null does nothing, so this also works after
// toolExitCodes() has closed the first two itself.
void TestDemoProfile::cleanup() {
    _services.reset();
    _store.reset();
    _copy.reset();
}

// A failed check returns only from this function, but as it runs within init(), Qt Test then skips
// the test function. That is why the tests use _services without a null check.
void TestDemoProfile::openCopy() {
    _copy = std::make_unique<QTemporaryDir>();
    QVERIFY(_copy->isValid());
    const QDir from(_written.path());
    // The wildcard also takes SQLite's side files, such as a write-ahead log, if there are any.
    // Committed data can still be in the log alone, so copying just the main file could lose it.
    for (const QString& name : from.entryList({QStringLiteral("preferences.sqlite3*")}, QDir::Files))
        QVERIFY(QFile::copy(from.filePath(name), QDir(_copy->path()).filePath(name)));
    _store = SqlitePreferencesStore::openProfile(_copy->path());
    QVERIFY(_store);
    _services = std::make_unique<AppServices>(_store.get());
    QCoro::waitFor(_services->start());
}

void TestDemoProfile::identityContactsAndPairingRequest() {
    const SyncService* sync = _services->sync();
    QCOMPARE(sync->nickname(), DemoProfileWriter::kNickname);
    QVERIFY(!sync->pairingCode().isEmpty());
    QVERIFY(!sync->pairingSecret().isEmpty());
    QCOMPARE(sync->role(), ConnectionRole::player);
    QCOMPARE(sync->relayHost(), DemoProfileWriter::kOfflineRelay);

    const PartnerService* partners = _services->partners();
    QCOMPARE(partners->contacts().size(), 3);
    const std::optional<PartnerContact> vale = contactNamed(partners, DemoProfileWriter::kDirectorName);
    const std::optional<PartnerContact> sam = contactNamed(partners, DemoProfileWriter::kPlayerName);
    const std::optional<PartnerContact> jordan = contactNamed(partners, DemoProfileWriter::kBlockedName);
    // Ends the test if a contact is missing, before the optionals are dereferenced below.
    QVERIFY(vale && sam && jordan);
    QCOMPARE(vale->role, PartnerRole::dominant);
    QCOMPARE(sam->role, PartnerRole::submissive);
    QVERIFY(!vale->isBlocked && !sam->isBlocked && jordan->isBlocked);
    QCOMPARE(partners->blockedContacts().size(), 1);
    QCOMPARE(partners->activePartnerId(), vale->id);
    // Every contact can be written to: a code and a secret of its own, none this device's.
    QSet<QString> codes{sync->pairingCode()};
    // The set starts with this device's own code and grows with each contact, so a code fails if
    // it equals this one or that of an earlier contact.
    for (const PartnerContact& contact : partners->contacts()) {
        QVERIFY(!contact.pairingSecret.isEmpty());
        QVERIFY(!codes.contains(contact.pairingCode));
        codes.insert(contact.pairingCode);
    }

    // Requests live in memory only: the written one arrives with the start.
    QCOMPARE(partners->pendingRequests().size(), 1);
    QCOMPARE(partners->pendingRequests().first().senderName, DemoProfileWriter::kRequesterName);
    // By now the set holds this device's code and those of the three contacts, so the requester
    // has to be somebody new.
    QVERIFY(!codes.contains(partners->pendingRequests().first().senderCode));
}

void TestDemoProfile::librariesRewardsAndRedemptions() {
    const OrderEngine* engine = _services->engine();
    QCOMPARE(engine->packs().size(), 3);
    QCOMPARE(engine->packs().at(0).id, QStringLiteral("starter-discipline"));
    QCOMPARE(engine->packs().at(1).id, QStringLiteral("starter-wellness"));
    const OrderPack& custom = engine->packs().at(2);
    QCOMPARE(custom.title, DemoProfileWriter::kCustomPackTitle);
    QVERIFY(custom.orders.size() >= 8);
    // Sets count distinct values, however many orders share one. The custom pack must span exactly
    // five tiers and five duration types, and at least five categories.
    QSet<QString> categories;
    QSet<qint64> tiers;
    QSet<DurationType> timings;
    for (const OrderItem& order : custom.orders) {
        categories.insert(order.category);
        tiers.insert(order.tier);
        timings.insert(order.durationType);
    }
    QVERIFY(categories.size() >= 5);
    QCOMPARE(tiers.size(), 5);
    QCOMPARE(timings.size(), 5);

    QCOMPARE(engine->rewardPacks().size(), 4);
    QCOMPARE(engine->rewardPacks().last().title, DemoProfileWriter::kCustomRewardPackTitle);
    QVERIFY(engine->rewards().size() > 10);

    // Newest first: the massage waits, the outfit was turned down, dinner was approved.
    const QList<ActiveRedemption>& redemptions = engine->redemptions();
    // The size is checked first because a failed comparison leaves the test, so the indexes 0 to 2
    // below are always in range.
    QCOMPARE(redemptions.size(), 3);
    QCOMPARE(redemptions.at(0).status, RedemptionStatus::pending);
    QCOMPARE(redemptions.at(1).status, RedemptionStatus::rejected);
    QCOMPARE(redemptions.at(2).status, RedemptionStatus::approved);
    for (const ActiveRedemption& redemption : redemptions)
        QVERIFY(redemption.note && !redemption.note->isEmpty());
    QVERIFY(redemptions.at(1).directorNote && !redemptions.at(1).directorNote->isEmpty());
    // A resolution time belongs to a decided redemption: the pending one has none, the approved
    // one has it.
    QVERIFY(!redemptions.at(0).resolvedAt && redemptions.at(2).resolvedAt);

    QVERIFY(engine->isEquipmentOwned(QStringLiteral("Yoga mat")));
    QVERIFY(engine->ownedEquipment().size() >= 3);
}

// The counts add up to seven orders: 2 + 1 + 1 + 2 + 1. The two rows with zero make sure that no
// paused or cancelled order is among them.
void TestDemoProfile::ordersByStatus_data() {
    QTest::addColumn<OrderStatus>("status");
    QTest::addColumn<int>("count");
    QTest::newRow("active") << OrderStatus::active << 2;
    QTest::newRow("pending") << OrderStatus::pending << 1;
    QTest::newRow("under review") << OrderStatus::underReview << 1;
    QTest::newRow("completed") << OrderStatus::completed << 2;
    QTest::newRow("failed") << OrderStatus::failed << 1;
    QTest::newRow("paused") << OrderStatus::paused << 0;
    QTest::newRow("cancelled") << OrderStatus::cancelled << 0;
}

void TestDemoProfile::ordersByStatus() {
    QFETCH(OrderStatus, status);
    QFETCH(int, count);
    int found = 0;
    for (const ActiveOrder& order : _services->engine()->activeOrders())
        found += order.status == status ? 1 : 0;
    QCOMPARE(found, count);
}

void TestDemoProfile::runningOrdersShowTimersDeadlinesAndProof() {
    const OrderEngine* engine = _services->engine();
    const QDateTime now = QDateTime::currentDateTime();
    const QList<ActiveOrder> running = engine->currentRunningOrders();
    // Matches the table above: two active orders and one pending.
    QCOMPARE(running.size(), 3);
    // Newest first, as the list shows them.
    for (qsizetype i = 1; i < engine->activeOrders().size(); ++i)
        QVERIFY(engine->activeOrders().at(i - 1).assignedAt >= engine->activeOrders().at(i).assignedAt);

    int timers = 0;
    int deadlines = 0;
    for (const ActiveOrder& order : running) {
        // One order can count both as a timer and as a deadline, so the two tallies are
        // independent.
        if (order.isActionTimerRunning) {
            ++timers;
            // The remaining time lies strictly between zero and the full duration: the timer is
            // shown partly run down, neither fresh nor finished.
            QVERIFY(order.actionSecondsRemaining > 0);
            QVERIFY(order.actionSecondsRemaining < order.order.actionDurationSeconds);
            QVERIFY(order.timeSpentSeconds > 0);
        }
        if (order.expiresAt) {
            ++deadlines;
            QVERIFY(*order.expiresAt > now);
            // Among the running orders, a deadline appears only on one that the Director assigned.
            QVERIFY(order.assignedByDirector);
        }
    }
    QCOMPARE(timers, 1);
    QVERIFY(deadlines >= 1);

    const QList<ActiveOrder> review = engine->underReviewOrders();
    QCOMPARE(review.size(), 1);
    QVERIFY(review.first().submissionProof && !review.first().submissionProof->isEmpty());
    QVERIFY(decodesAsImage(review.first().proofImageBase64));
    QVERIFY(review.first().assignedByPartnerName == DemoProfileWriter::kDirectorName);

    // This loop would pass with no failed order at all; the "failed" row of ordersByStatus is what
    // ensures there is one.
    for (const ActiveOrder& order : engine->activeOrders())
        if (order.status == OrderStatus::failed)
            QVERIFY(order.directorNote == OrderEngine::kDeadlineExpiredReason);
}

void TestDemoProfile::statisticsAndHistory() {
    const UserStats& stats = _services->engine()->stats();
    QCOMPARE(stats.tokens, DemoProfileWriter::kTokens);
    QCOMPARE(stats.currentStreakDays, DemoProfileWriter::kStreakDays);
    QVERIFY(stats.bestStreakDays >= stats.currentStreakDays);
    QVERIFY(stats.totalCompleted > stats.totalFailed && stats.totalFailed > 0);
    QCOMPARE(stats.history.size(), DemoProfileWriter::kHistoryEntries);

    // Read after the profile was written and opened, so an entry later than this would lie in the
    // future.
    const QDateTime now = QDateTime::currentDateTime();
    // Today's events lie in the part of the day that had passed when the profile was written.
    QVERIFY(stats.history.first().timestamp.secsTo(now) < 6 * 3600);
    // The list runs from newest to oldest, so checking the last entry bounds them all: nothing is
    // older than 35 days.
    QVERIFY(stats.history.last().timestamp > now.addDays(-35));
    QSet<QDate> days;
    int failures = 0;
    // Each entry is compared with the one before it. Equal times are allowed; only a step forward
    // in time fails.
    for (qsizetype i = 0; i < stats.history.size(); ++i) {
        const DisciplineLogEntry& entry = stats.history.at(i);
        QVERIFY(entry.timestamp <= now);
        if (i > 0)
            QVERIFY2(stats.history.at(i - 1).timestamp >= entry.timestamp, qPrintable(entry.orderTitle));
        days.insert(entry.timestamp.date());
        failures += entry.isSuccess ? 0 : 1;
    }
    // The history must spread over at least 14 different dates, not merely be long.
    QVERIFY(days.size() >= 14);
    QVERIFY(failures >= 3);
}

void TestDemoProfile::directorMirrorAndLiveReport() {
    SyncService* sync = _services->sync();
    const std::optional<PartnerContact> sam = contactNamed(_services->partners(), DemoProfileWriter::kPlayerName);
    QVERIFY(sam);
    // The Director's view is the active Player's.
    _services->partners()->setActivePartner(sam->id);
    QCOMPARE(sync->orderLink()->remoteActiveOrders().size(), 2);
    for (const ActiveOrder& order : sync->orderLink()->remoteActiveOrders()) {
        // In the mirrored orders this field holds the id of the Player's contact, here Sam's,
        // which ties an order to the Player it belongs to.
        QVERIFY(order.assignedByPartnerId == sam->id);
        QCOMPARE(order.status, OrderStatus::active);
        QVERIFY(sync->orderLink()->isOrderConfirmedOnPlayer(order));
    }
    QCOMPARE(sync->orderLink()->remoteReviewOrders().size(), 1);
    const ActiveOrder proof = sync->orderLink()->remoteReviewOrders().first();
    QCOMPARE(proof.status, OrderStatus::underReview);
    QVERIFY(proof.submissionProof && !proof.submissionProof->isEmpty());
    QVERIFY(decodesAsImage(proof.proofImageBase64));

    // The Player's last figures are kept with its mirror: shown before any report; the live
    // report brings them again and changes no list.
    QCOMPARE(sync->orderLink()->remoteTokens(), DemoProfileWriter::kPlayerTokens);
    QCOMPARE(sync->orderLink()->remoteStreak(), DemoProfileWriter::kPlayerStreakDays);
    // Applied only after the checks above, so those prove what the stored mirror gives by itself.
    // The pending redemption is checked only from here on.
    QCoro::waitFor(DemoProfileWriter::applyLiveState(_services.get()));
    QCOMPARE(sync->orderLink()->remoteTokens(), DemoProfileWriter::kPlayerTokens);
    QCOMPARE(sync->orderLink()->remoteStreak(), DemoProfileWriter::kPlayerStreakDays);
    QCOMPARE(sync->orderLink()->pendingRedemptions().size(), 1);
    QCOMPARE(sync->orderLink()->pendingRedemptions().first().status, RedemptionStatus::pending);
    QCOMPARE(sync->orderLink()->remoteActiveOrders().size(), 2);
    QCOMPARE(sync->orderLink()->remoteReviewOrders().size(), 1);
    // The pairing request from the start is still the only one: the live state neither repeats nor
    // removes it.
    QCOMPARE(_services->partners()->pendingRequests().size(), 1);
}

void TestDemoProfile::questsAndSchedules() {
    const QuestService* quests = _services->quests();
    // Quests may still be loading when start() has finished, so this keeps the event loop running
    // until they are there or the macro's timeout passes.
    QTRY_VERIFY(quests->hasLoaded());
    QCOMPARE(quests->questPacks().size(), 1);
    QCOMPARE(quests->questPacks().first().title, DemoProfileWriter::kQuestPackTitle);
    // The custom quests are one standalone quest plus those of the pack; a pack of three, for
    // instance, would make four.
    QCOMPARE(quests->customQuests().size(), 1 + quests->questPacks().first().quests.size());
    QCOMPARE(quests->allQuests().size(), quests->presetQuests().size() + quests->customQuests().size());

    QVERIFY(quests->activeQuest());
    const ActiveQuest& run = *quests->activeQuest();
    QCOMPARE(run.quest.title, DemoProfileWriter::kCustomQuestTitle);
    QVERIFY(!run.isCompleted);
    QCOMPARE(run.completedStepsCount(), 2);
    // The index counts from zero: with two steps done, the run stands at the third.
    QCOMPARE(run.currentStepIndex, 2);
    QVERIFY(run.progressFraction() > 0.0 && run.progressFraction() < 1.0);
    QVERIFY(run.assignedByPartnerName == DemoProfileWriter::kDirectorName);

    const ScheduleService* schedule = _services->schedule();
    QCOMPARE(schedule->rules().size(), 3);
    QCOMPARE(schedule->playerRules().size(), 1);
    QCOMPARE(schedule->directorRules().size(), 2);
    int paused = 0;
    for (const ScheduledOrderRule& rule : schedule->rules()) {
        paused += rule.isEnabled ? 0 : 1;
        // Only an enabled rule needs a trigger time in the future; a paused one is merely counted.
        if (rule.isEnabled)
            QVERIFY(rule.nextTriggerTime > QDateTime::currentDateTime());
    }
    QCOMPARE(paused, 1);
}

void TestDemoProfile::chatWithPhotosPacksAndUnreadCounts() {
    const ChatService* chat = _services->chat();
    const PartnerService* partners = _services->partners();
    QCOMPARE(chat->conversationIds().size(), 3);
    QCOMPARE(totalMessages(chat), DemoProfileWriter::kChatMessages);

    QSet<QDate> days;
    int photos = 0;
    int packs = 0;
    for (const QString& id : chat->conversationIds()) {
        // A conversation's id is the id of its contact, which is how messages and unread counts
        // are matched here.
        const std::optional<PartnerContact> contact = partners->findContactById(id);
        QVERIFY2(contact, "every conversation belongs to a contact");
        const QList<ChatMessage> messages = chat->getMessages(id);
        qint64 unread = 0;
        for (qsizetype i = 0; i < messages.size(); ++i) {
            const ChatMessage& message = messages.at(i);
            if (i > 0)
                QVERIFY(messages.at(i - 1).timestamp <= message.timestamp);
            days.insert(message.timestamp.date());
            // Only incoming messages can be unread; an outgoing one is never counted, whatever its
            // flag says.
            unread += !message.isOutgoing && !message.isRead ? 1 : 0;
            if (message.imageBase64) {
                QVERIFY(decodesAsImage(message.imageBase64));
                ++photos;
            }
            if (message.isPackTransfer()) {
                ++packs;
                QVERIFY(message.packData);
                // The pack is parsed as a receiver would need it, and its real number of entries
                // must equal the count announced in the message. A type other than "orderPack" is
                // read as a quest pack.
                const Json data = parseJson(*message.packData);
                if (message.packType == QLatin1String("orderPack"))
                    QCOMPARE(qint64(OrderPack::fromJson(data).orders.size()), *message.packItemCount);
                else
                    QCOMPARE(qint64(QuestPack::fromJson(data, recordTime()).quests.size()), *message.packItemCount);
            }
        }
        // The contact's counter is compared with a fresh count of its messages, so the two can't
        // drift apart unnoticed.
        QCOMPARE(contact->unreadCount, unread);
    }
    QVERIFY(days.size() >= 5);
    QCOMPARE(photos, 2);
    QCOMPARE(packs, 2);
    QCOMPARE(partners->totalUnreadCount(), 4);
}

// Uses a folder of its own; the copy that init() opened plays no part here.
void TestDemoProfile::heavyProfileIsLargeAndWrittenInBoundedTime() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(writeProfile(dir.path(), {.heavy = true}));
    // Read before the profile is opened again, so the limit covers writing and closing the store
    // but not starting the services.
    const qint64 ms = elapsed.elapsed();
    qInfo("heavy demo profile written in %lld ms", ms);
    QVERIFY2(ms < 20'000, qPrintable(QStringLiteral("took %1 ms").arg(ms)));

    auto store = SqlitePreferencesStore::openProfile(dir.path());
    QVERIFY(store);
    // Declared after the store and the folder, so it is destroyed before both.
    AppServices services(store.get());
    QCoro::waitFor(services.start());
    QCOMPARE(services.engine()->stats().history.size(),
             DemoProfileWriter::kHistoryEntries + DemoProfileWriter::kHeavyHistoryEntries);
    // The heavy profile adds history, but the token balance and the streak stay those of the
    // ordinary one.
    QCOMPARE(services.engine()->stats().tokens, DemoProfileWriter::kTokens);
    QCOMPARE(services.engine()->stats().currentStreakDays, DemoProfileWriter::kStreakDays);
    // This constant is the total number of contacts, while the history and chat constants are
    // added to the ordinary amounts.
    QCOMPARE(services.partners()->contacts().size(), DemoProfileWriter::kHeavyContacts);
    QCOMPARE(services.chat()->conversationIds().size(), DemoProfileWriter::kHeavyContacts);
    QCOMPARE(totalMessages(services.chat()), DemoProfileWriter::kChatMessages + DemoProfileWriter::kHeavyChatMessages);
    // The messages must be spread over all conversations instead of piling up in one. The division
    // drops the remainder: 100 messages over 30 contacts would ask for at least 3 in each.
    for (const QString& id : services.chat()->conversationIds())
        QVERIFY(services.chat()->getMessages(id).size() >=
                DemoProfileWriter::kHeavyChatMessages / DemoProfileWriter::kHeavyContacts);
}

void TestDemoProfile::refusesAStoreThatAlreadyHoldsData() {
    auto store = SqlitePreferencesStore::openInMemory();
    QVERIFY(store->setString(QStringLiteral("pairing_nickname"), QStringLiteral("Someone")));
    QVERIFY(!QCoro::waitFor(DemoProfileWriter::write(store.get(), {})));
    // Comparing the whole key list shows that the refused write left nothing behind, not even part
    // of a profile.
    QCOMPARE(store->keys(), QStringList{QStringLiteral("pairing_nickname")});
    QVERIFY(store->getString(QStringLiteral("pairing_nickname")) == QStringLiteral("Someone"));
}

void TestDemoProfile::toolExitCodes_data() {
    // The codes expected of the tool are 2 for wrong arguments, 1 for a folder it can't write a
    // profile to, and 0 for success.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // "%1" is a fresh empty folder, "%2" a file, "%3" the written profile.
    QTest::newRow("no folder") << QStringList{} << 2;
    QTest::newRow("only the option") << QStringList{QStringLiteral("--heavy")} << 2;
    QTest::newRow("two folders") << QStringList{QStringLiteral("%1/a"), QStringLiteral("%1/b")} << 2;
    QTest::newRow("unknown option") << QStringList{QStringLiteral("%1"), QStringLiteral("--light")} << 2;
    QTest::newRow("folder is a file") << QStringList{QStringLiteral("%2")} << 1;
    QTest::newRow("profile holds data") << QStringList{QStringLiteral("%3")} << 1;
    // The subfolder doesn't exist yet, so the tool has to create it.
    QTest::newRow("new folder") << QStringList{QStringLiteral("%1/profile")} << 0;
}

void TestDemoProfile::toolExitCodes() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/quenvix-demo-profile");
    if (!QFileInfo(tool).isExecutable())
        QSKIP("quenvix-demo-profile is not built next to this test");

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString file = QDir(scratch.path()).filePath(QStringLiteral("plain-file"));
    QFile plain(file);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Plain replacement keeps each number bound to its value. QString::arg() fills the lowest
    // marker present, so a lone "%3" would receive the first value. With it "%1/a" becomes the
    // scratch folder's path followed by "/a".
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%1"), scratch.path())
            .replace(QStringLiteral("%2"), file)
            .replace(QStringLiteral("%3"), _copy->path());
    // The copy opened for this test is in use; close it so the tool sees it whole.
    _services.reset();
    // Only the store closes; the folder stays until cleanup(), because the "%3" row hands its path
    // to the tool.
    _store.reset();

    QProcess process;
    process.start(tool, arguments);
    // Also false when the tool could not be started, so the exit code below is never read from a
    // process that didn't run.
    QVERIFY(process.waitForFinished(30'000));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    if (exitCode == 2)
        QVERIFY(process.readAllStandardError().contains("usage: quenvix-demo-profile DIR [--heavy]"));
    // The one row expecting 0 has the folder as its first argument, already replaced by the real
    // path.
    if (exitCode == 0)
        QVERIFY(QFileInfo::exists(QDir(arguments.first()).filePath(QStringLiteral("preferences.sqlite3"))));
}

// Supplies main() with the application object that applicationDirPath() and the event loop need.
QTEST_MAIN(TestDemoProfile)
#include "tst_demo_profile.moc"
