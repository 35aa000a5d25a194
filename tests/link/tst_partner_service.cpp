#include "core/utils/json_read.h"
#include "link/partner_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/counting_store.h"
#include "support/record_time.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kList = QString::fromLatin1(PartnerService::kContactsKey);
const QString kCopy = QString::fromLatin1(PartnerService::kContactsCopyKey);
const QString kActive = QString::fromLatin1(PartnerService::kActivePartnerKey);
const QString kUnreadable = QString::fromLatin1(PartnerService::kUnreadableContactsKey);
const QString kSelf = QString::fromLatin1(PartnerContact::kSelfId);

PartnerContact contact(const QString& id, const QString& code, const QString& name = QStringLiteral("Alex")) {
    PartnerContact result;
    result.id = id;
    result.displayName = name;
    result.pairingCode = code;
    result.pairingSecret = QStringLiteral("secret-") + id;
    result.role = PartnerRole::submissive;
    return result;
}

QStringList ids(const QList<PartnerContact>& contacts) {
    QStringList result;
    for (const PartnerContact& c : contacts)
        result.append(c.id);
    return result;
}

}  // namespace

class TestPartnerService : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void contactReadsDefaults();
    void contactRejectsWrongKinds_data();
    void contactRejectsWrongKinds();
    void contactWritesKeysInOrderAndReadsBack();
    void selfContact();

    void emptyServiceFallsBackToSelf();
    void activePartnerFallbacks();
    void setActivePartnerAcceptsOnlyKnownIds();
    void deletingContactsMovesTheActiveId();
    void addContactReplacesBySameIdOrExactCode();
    void lookupsFollowTheirCaseRules();
    void bothKeysHoldTheSameText();
    void blockingAndBlockedSenders();
    void pairingRequestsFromBlockedSendersAreDropped();
    void unreadCounts();
    void partnerIdentityChange();

    void badContactDoesNotEmptyTheList();
    void unreadableStoredListIsKeptBeforeOverwrite_data();
    void unreadableStoredListIsKeptBeforeOverwrite();

private:
    PartnerService* makeService();
    std::unique_ptr<CountingStore> _store;
    std::unique_ptr<ManualClock> _clock;
    std::vector<std::unique_ptr<PartnerService>> _services;
};

void TestPartnerService::init() {
    _store = std::make_unique<CountingStore>();
    _clock = std::make_unique<ManualClock>(QDateTime(QDate(2025, 5, 4), QTime(10, 30), Qt::LocalTime));
}

void TestPartnerService::cleanup() {
    _services.clear();
    _store.reset();
}

PartnerService* TestPartnerService::makeService() {
    _services.push_back(std::make_unique<PartnerService>(_store.get(), _clock.get()));
    _services.back()->init();
    return _services.back().get();
}

void TestPartnerService::contactReadsDefaults() {
    const QDateTime now = _clock->now();
    const PartnerContact read = PartnerContact::fromJson(
        parseJson(QStringLiteral(R"({"role":"overlord","lastSeen":"never","createdAt":"soon","unreadCount":2.9})")),
        now);
    QVERIFY(!read.id.isEmpty());
    QCOMPARE(read.displayName, QStringLiteral("Partner"));
    QCOMPARE(read.pairingCode, QString());
    QCOMPARE(read.pairingSecret, QString());
    QCOMPARE(read.role, PartnerRole::submissive);
    QCOMPARE(read.isBlocked, false);
    QCOMPARE(read.customRelayHost, relayconfig::defaultRelayHost());
    QCOMPARE(read.lastSeen, std::nullopt);
    QCOMPARE(read.unreadCount, 2);
    QCOMPARE(read.avatarColorIndex, 0);
    QCOMPARE(read.notes, std::nullopt);
    QCOMPARE(read.createdAt, now);

    const PartnerContact nulls = PartnerContact::fromJson(
        parseJson(QStringLiteral(R"({"id":null,"displayName":null,"role":"dominant","notes":null,"lastSeen":null})")),
        now);
    QVERIFY(!nulls.id.isEmpty());
    QCOMPARE(nulls.displayName, QStringLiteral("Partner"));
    QCOMPARE(nulls.role, PartnerRole::dominant);
}

void TestPartnerService::contactRejectsWrongKinds_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("id number") << R"({"id":1})";
    QTest::newRow("name number") << R"({"displayName":5})";
    QTest::newRow("code list") << R"({"pairingCode":["A"]})";
    QTest::newRow("secret flag") << R"({"pairingSecret":true})";
    QTest::newRow("role number") << R"({"role":1})";
    QTest::newRow("blocked text") << R"({"isBlocked":"yes"})";
    QTest::newRow("relay number") << R"({"customRelayHost":443})";
    QTest::newRow("lastSeen number") << R"({"lastSeen":1735689612})";
    QTest::newRow("unread text") << R"({"unreadCount":"3"})";
    QTest::newRow("colour text") << R"({"avatarColorIndex":"red"})";
    QTest::newRow("notes number") << R"({"notes":7})";
    QTest::newRow("createdAt number") << R"({"createdAt":0})";
    QTest::newRow("not an object") << R"(["id"])";
}

void TestPartnerService::contactRejectsWrongKinds() {
    QFETCH(QString, json);
    QVERIFY_THROWS_EXCEPTION(JsonReadError, PartnerContact::fromJson(parseJson(json), recordTime()));
}

void TestPartnerService::contactWritesKeysInOrderAndReadsBack() {
    PartnerContact original = contact(QStringLiteral("c1"), QStringLiteral("ABCD-EFGH"));
    original.role = PartnerRole::peer;
    original.isBlocked = true;
    original.customRelayHost = QStringLiteral("relay.example:8443");
    original.lastSeen = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6), Qt::LocalTime);
    original.unreadCount = 4;
    original.avatarColorIndex = 3;
    original.notes = QStringLiteral("likes tea");
    original.createdAt = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime);

    const Json json = original.toJson();
    QStringList keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    QCOMPARE(keys,
             (QStringList{"id", "displayName", "pairingCode", "pairingSecret", "role", "isBlocked", "customRelayHost",
                          "lastSeen", "unreadCount", "avatarColorIndex", "notes", "createdAt"}));
    QVERIFY(json.at("role") == Json("peer"));
    QVERIFY(json.at("lastSeen") == Json("2025-01-02T03:04:05.006"));
    QCOMPARE(PartnerContact::fromJson(json, recordTime()), original);

    original.lastSeen.reset();
    original.notes.reset();
    QVERIFY(original.toJson().at("lastSeen").is_null());
    QVERIFY(original.toJson().at("notes").is_null());
    QCOMPARE(PartnerContact::fromJson(original.toJson(), recordTime()), original);
}

void TestPartnerService::selfContact() {
    const PartnerContact self = PartnerContact::self(_clock->now());
    QCOMPARE(self.id, kSelf);
    QVERIFY(self.isSelf());
    QCOMPARE(self.displayName, QStringLiteral("Myself (This Device)"));
    QVERIFY(self.pairingCode.isEmpty() && self.pairingSecret.isEmpty());
    QCOMPARE(self.role, PartnerRole::submissive);
    QCOMPARE(self.createdAt, _clock->now());
    QVERIFY(!contact(QStringLiteral("x"), QStringLiteral("ABCD-EFGH")).isSelf());
}

void TestPartnerService::emptyServiceFallsBackToSelf() {
    PartnerService* service = makeService();
    QVERIFY(service->isLoaded());
    QCOMPARE(service->activePartnerId(), kSelf);
    const PartnerContact active = service->activePartner();
    QVERIFY(active.isSelf());
    QCOMPARE(active.displayName, QStringLiteral("Myself (This Device)"));
    QCOMPARE(service->findContactById(kSelf)->displayName, QStringLiteral("Myself (This Device)"));

    // The self id is never stored as a contact.
    QSignalSpy changed(service, &PartnerService::changed);
    service->addContact(PartnerContact::self(recordTime()));
    QVERIFY(service->contacts().isEmpty());
    QCOMPARE(changed.count(), 0);
    QVERIFY(!_store->contains(kList));
}

void TestPartnerService::activePartnerFallbacks() {
    {
        PartnerService* service = makeService();
        service->addContact(contact(QStringLiteral("a"), QStringLiteral("AAAA-AAAA")));
        service->addContact(contact(QStringLiteral("b"), QStringLiteral("BBBB-BBBB")));
        QCOMPARE(service->activePartnerId(), QStringLiteral("a"));  // the first contact added became active
    }
    // An id that names no contact is reported as stored, but the partner falls back to the first contact.
    _store->setString(kActive, QStringLiteral("gone"));
    PartnerService* service = makeService();
    QCOMPARE(service->activePartnerId(), QStringLiteral("gone"));
    QCOMPARE(service->activePartner().id, QStringLiteral("a"));

    // Without a stored id, the first contact is active in memory only.
    _store->remove(kActive);
    PartnerService* fresh = makeService();
    QCOMPARE(fresh->activePartnerId(), QStringLiteral("a"));
    QCOMPARE(fresh->activePartner().id, QStringLiteral("a"));
    QVERIFY(!_store->contains(kActive));
}

void TestPartnerService::setActivePartnerAcceptsOnlyKnownIds() {
    PartnerService* service = makeService();
    PartnerContact blocked = contact(QStringLiteral("b"), QStringLiteral("BBBB-BBBB"));
    blocked.isBlocked = true;
    service->addContact(contact(QStringLiteral("a"), QStringLiteral("AAAA-AAAA")));
    service->addContact(blocked);

    QSignalSpy changed(service, &PartnerService::changed);
    const int writes = _store->totalWrites();
    service->setActivePartner(QStringLiteral("nobody"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(_store->totalWrites(), writes);
    QCOMPARE(service->activePartnerId(), QStringLiteral("a"));

    service->setActivePartner(QStringLiteral("b"));  // a blocked contact is no recipient
    QCOMPARE(service->activePartnerId(), QStringLiteral("a"));
    QCOMPARE(changed.count(), 0);
    service->setActivePartner(kSelf);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(_store->getString(kActive), std::optional<QString>(kSelf));

    PartnerService* restarted = makeService();
    QCOMPARE(restarted->activePartnerId(), kSelf);
    QVERIFY(restarted->activePartner().isSelf());

    // Blocking the active partner clears the choice, here and after a restart.
    restarted->setActivePartner(QStringLiteral("a"));
    restarted->setBlocked(QStringLiteral("a"), true);
    QVERIFY(restarted->activePartner().isSelf());
    QVERIFY(!_store->contains(kActive));
    restarted->setBlocked(QStringLiteral("b"), false);
    QCOMPARE(restarted->activePartnerId(), QStringLiteral("b"));
    QCOMPARE(makeService()->activePartnerId(), QStringLiteral("b"));
}

void TestPartnerService::deletingContactsMovesTheActiveId() {
    PartnerService* service = makeService();
    service->addContact(contact(QStringLiteral("a"), QStringLiteral("AAAA-AAAA")));
    service->addContact(contact(QStringLiteral("b"), QStringLiteral("BBBB-BBBB")));
    service->addContact(contact(QStringLiteral("c"), QStringLiteral("CCCC-CCCC")));
    service->setActivePartner(QStringLiteral("b"));

    service->deleteContact(QStringLiteral("c"));  // not the active one
    QCOMPARE(service->activePartnerId(), QStringLiteral("b"));
    service->deleteContact(QStringLiteral("b"));  // the active one: the first remaining takes over
    QCOMPARE(service->activePartnerId(), QStringLiteral("a"));
    QCOMPARE(_store->getString(kActive), std::optional<QString>(QStringLiteral("a")));

    QSignalSpy changed(service, &PartnerService::changed);
    service->deleteContact(QStringLiteral("nobody"));  // announces all the same
    QCOMPARE(changed.count(), 1);

    service->deleteContact(QStringLiteral("a"));  // the only one: no active id is left
    QVERIFY(!_store->contains(kActive));
    QCOMPARE(service->activePartnerId(), kSelf);
    QCOMPARE(_store->getString(kList), std::optional<QString>(QStringLiteral("[]")));

    // A self active id survives deleting another contact.
    service->addContact(contact(QStringLiteral("d"), QStringLiteral("DDDD-DDDD")));
    service->setActivePartner(kSelf);
    service->deleteContact(QStringLiteral("d"));
    QCOMPARE(service->activePartnerId(), kSelf);
    QCOMPARE(_store->getString(kActive), std::optional<QString>(kSelf));
}

void TestPartnerService::addContactReplacesBySameIdOrExactCode() {
    PartnerService* service = makeService();
    service->addContact(contact(QStringLiteral("a"), QStringLiteral("AAAA-AAAA")));
    service->addContact(contact(QStringLiteral("b"), QStringLiteral("BBBB-BBBB")));

    service->addContact(contact(QStringLiteral("new"), QStringLiteral("AAAA-AAAA"), QStringLiteral("Renamed")));
    QCOMPARE(ids(service->contacts()), (QStringList{"new", "b"}));
    QCOMPARE(service->contacts().first().displayName, QStringLiteral("Renamed"));
    // Replacing by code does not move the active id to the newcomer.
    QCOMPARE(service->activePartnerId(), QStringLiteral("a"));

    service->addContact(contact(QStringLiteral("b"), QStringLiteral("CCCC-CCCC")));  // same id
    QCOMPARE(ids(service->contacts()), (QStringList{"new", "b"}));
    QCOMPARE(service->contacts().at(1).pairingCode, QStringLiteral("CCCC-CCCC"));

    service->addContact(contact(QStringLiteral("lower"), QStringLiteral("cccc-cccc")));  // other case: a new contact
    service->addContact(contact(QStringLiteral("e1"), QString()));
    service->addContact(contact(QStringLiteral("e2"), QString()));  // empty codes never match
    QCOMPARE(ids(service->contacts()), (QStringList{"new", "b", "lower", "e1", "e2"}));

    PartnerService* restarted = makeService();
    QCOMPARE(ids(restarted->contacts()), (QStringList{"new", "b", "lower", "e1", "e2"}));
    QCOMPARE(restarted->contacts(), service->contacts());
}

void TestPartnerService::lookupsFollowTheirCaseRules() {
    PartnerService* service = makeService();
    PartnerContact blocked = contact(QStringLiteral("dev-B"), QStringLiteral("BBBB-BBBB"));
    blocked.isBlocked = true;
    service->addContact(contact(QStringLiteral("dev-A"), QStringLiteral("AAAA-AAAA")));
    service->addContact(blocked);

    QCOMPARE(service->findContactByCode(QStringLiteral("aaaa-aaaa"))->id, QStringLiteral("dev-A"));
    QCOMPARE(service->findContactByCode(QStringLiteral(" AAAA-AAAA")), std::nullopt);  // not trimmed
    QCOMPARE(service->findContactByCode(QString()), std::nullopt);
    QCOMPARE(service->findContactById(QStringLiteral("dev-A"))->pairingCode, QStringLiteral("AAAA-AAAA"));
    QCOMPARE(service->findContactById(QStringLiteral("DEV-A")), std::nullopt);  // ids are exact
    QCOMPARE(service->findContactById(QString()), std::nullopt);

    QVERIFY(service->isSenderBlocked(QStringLiteral("dev-B")));
    QVERIFY(service->isSenderBlocked(QStringLiteral("BBBB-BBBB")));
    QVERIFY(!service->isSenderBlocked(QStringLiteral("bbbb-bbbb")));  // codes are exact here
    QVERIFY(!service->isSenderBlocked(QStringLiteral("dev-b")));
    QVERIFY(!service->isSenderBlocked(QStringLiteral("dev-A")));
    QVERIFY(!service->isSenderBlocked(QStringLiteral("AAAA-AAAA")));

    QCOMPARE(ids(service->unblockedContacts()), QStringList{"dev-A"});
    QCOMPARE(ids(service->blockedContacts()), QStringList{"dev-B"});
}

void TestPartnerService::bothKeysHoldTheSameText() {
    PartnerService* service = makeService();
    auto keysAgree = [this] {
        const auto list = _store->getString(kList);
        return list && !list->isEmpty() && _store->getString(kCopy) == list;
    };
    service->addContact(contact(QStringLiteral("a"), QStringLiteral("AAAA-AAAA")));
    QVERIFY(keysAgree());
    service->addContact(contact(QStringLiteral("b"), QStringLiteral("BBBB-BBBB")));
    service->toggleBlock(QStringLiteral("b"));
    QVERIFY(keysAgree());
    service->incrementUnread(QStringLiteral("a"));
    QVERIFY(keysAgree());
    service->deleteContact(QStringLiteral("a"));
    QVERIFY(keysAgree());
    const Json stored = parseJson(*_store->getString(kList));
    QVERIFY(stored.is_array() && stored.size() == 1);
    QVERIFY(stored.at(0).at("isBlocked") == Json(true));
}

void TestPartnerService::blockingAndBlockedSenders() {
    PartnerService* service = makeService();
    service->addContact(contact(QStringLiteral("a"), QStringLiteral("AAAA-AAAA")));
    QSignalSpy changed(service, &PartnerService::changed);

    service->toggleBlock(QStringLiteral("a"));
    QVERIFY(service->isSenderBlocked(QStringLiteral("a")));
    service->toggleBlock(QStringLiteral("a"));
    QVERIFY(!service->isSenderBlocked(QStringLiteral("a")));
    service->setBlocked(QStringLiteral("a"), true);
    service->setBlocked(QStringLiteral("a"), true);
    QVERIFY(service->isSenderBlocked(QStringLiteral("AAAA-AAAA")));
    QCOMPARE(changed.count(), 4);

    const int writes = _store->totalWrites();
    service->toggleBlock(QStringLiteral("nobody"));
    service->setBlocked(QStringLiteral("nobody"), true);
    service->updateContact(contact(QStringLiteral("nobody"), QStringLiteral("NNNN-NNNN")));
    QCOMPARE(changed.count(), 4);
    QCOMPARE(_store->totalWrites(), writes);
    QVERIFY(service->findContactById(QStringLiteral("nobody")) == std::nullopt);

    // A blocked contact with an empty code does not block the empty code.
    PartnerContact noCode = contact(QStringLiteral("z"), QString());
    noCode.isBlocked = true;
    service->addContact(noCode);
    QVERIFY(!service->isSenderBlocked(QString()));
}

void TestPartnerService::pairingRequestsFromBlockedSendersAreDropped() {
    PartnerService* service = makeService();
    PartnerContact blocked = contact(QStringLiteral("dev-B"), QStringLiteral("BBBB-BBBB"));
    blocked.isBlocked = true;
    service->addContact(blocked);
    QSignalSpy changed(service, &PartnerService::changed);

    service->addIncomingRequest({.senderId = "dev-B", .senderCode = "XXXX-XXXX", .senderName = "B"});
    service->addIncomingRequest({.senderId = "other", .senderCode = "BBBB-BBBB", .senderName = "B"});
    QVERIFY(service->pendingRequests().isEmpty());
    QCOMPARE(changed.count(), 0);

    service->addIncomingRequest({.senderId = "d1", .senderCode = "CCCC-CCCC", .senderName = "first"});
    service->addIncomingRequest({.senderId = "d2", .senderCode = "DDDD-DDDD", .senderName = "second"});
    service->addIncomingRequest({.senderId = "d3", .senderCode = "CCCC-CCCC", .senderName = "again by code"});
    service->addIncomingRequest({.senderId = "d2", .senderCode = "EEEE-EEEE", .senderName = "again by id"});
    QCOMPARE(changed.count(), 4);
    const QList<IncomingPairingRequest> pending = service->pendingRequests();
    QCOMPARE(pending.size(), 2);
    QCOMPARE(pending.at(0).senderName, QStringLiteral("again by code"));
    QCOMPARE(pending.at(1).senderName, QStringLiteral("again by id"));
    QVERIFY(!_store->contains(QStringLiteral("pending_requests")));  // memory only

    service->removeIncomingRequest(QStringLiteral("EEEE-EEEE"));
    service->removeIncomingRequest(QStringLiteral("nothing"));
    QCOMPARE(changed.count(), 6);
    QCOMPARE(service->pendingRequests().size(), 1);
    service->removeIncomingRequest(QStringLiteral("d3"));
    QVERIFY(service->pendingRequests().isEmpty());
    QVERIFY(makeService()->pendingRequests().isEmpty());
}

void TestPartnerService::unreadCounts() {
    PartnerService* service = makeService();
    service->addContact(contact(QStringLiteral("a"), QStringLiteral("AAAA-AAAA")));
    service->addContact(contact(QStringLiteral("b"), QStringLiteral("BBBB-BBBB")));

    _clock->advanceSeconds(90);
    service->incrementUnread(QStringLiteral("a"));
    service->incrementUnread(QStringLiteral("a"));
    service->incrementUnread(QStringLiteral("b"));
    QCOMPARE(service->findContactById(QStringLiteral("a"))->unreadCount, 2);
    QCOMPARE(service->findContactById(QStringLiteral("a"))->lastSeen, std::optional<QDateTime>(_clock->now()));
    QCOMPARE(service->totalUnreadCount(), 3);
    service->setBlocked(QStringLiteral("b"), true);
    QCOMPARE(service->totalUnreadCount(), 2);

    QSignalSpy changed(service, &PartnerService::changed);
    _clock->advanceSeconds(60);
    service->resetUnread(QStringLiteral("a"));
    QCOMPARE(service->findContactById(QStringLiteral("a"))->unreadCount, 0);
    QCOMPARE(service->findContactById(QStringLiteral("a"))->lastSeen,
             std::optional<QDateTime>(_clock->now().addSecs(-60)));
    QCOMPARE(changed.count(), 1);

    const int writes = _store->totalWrites();
    service->resetUnread(QStringLiteral("a"));  // already 0
    service->resetUnread(QStringLiteral("nobody"));
    service->incrementUnread(QStringLiteral("nobody"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(_store->totalWrites(), writes);
}

void TestPartnerService::partnerIdentityChange() {
    PartnerService* service = makeService();
    service->addContact(contact(QStringLiteral("dev-A"), QStringLiteral("AAAA-AAAA"), QStringLiteral("Alex")));
    service->addContact(contact(QStringLiteral("dev-B"), QStringLiteral("BBBB-BBBB"), QStringLiteral("Bo")));
    QSignalSpy changed(service, &PartnerService::changed);

    // Found by the old code, ignoring case and surrounding spaces.
    QVERIFY(service->updateContactPairingIdentity(QStringLiteral("unrelated"), QStringLiteral(" nnnn-nnnn "),
                                                  QStringLiteral("  Alexa "), QStringLiteral(" pass2 "),
                                                  QStringLiteral(" aaaa-aaaa")));
    PartnerContact a = *service->findContactById(QStringLiteral("dev-A"));
    QCOMPARE(a.pairingCode, QStringLiteral("NNNN-NNNN"));
    QCOMPARE(a.pairingSecret, QStringLiteral("pass2"));
    QCOMPARE(a.displayName, QStringLiteral("Alexa"));
    QCOMPARE(a.lastSeen, std::optional<QDateTime>(_clock->now()));

    // Found by the device id when no contact holds the old code; blanks keep the old values.
    QVERIFY(service->updateContactPairingIdentity(QStringLiteral(" dev-B "), QStringLiteral("MMMM-MMMM"), QString(),
                                                  QStringLiteral("  "), QStringLiteral("ZZZZ-ZZZZ")));
    const PartnerContact b = *service->findContactById(QStringLiteral("dev-B"));
    QCOMPARE(b.pairingCode, QStringLiteral("MMMM-MMMM"));
    QCOMPARE(b.pairingSecret, QStringLiteral("secret-dev-B"));
    QCOMPARE(b.displayName, QStringLiteral("Bo"));
    QCOMPARE(changed.count(), 2);

    QVERIFY(!service->updateContactPairingIdentity(QStringLiteral("nobody"), QStringLiteral("QQQQ-QQQQ"), QString(),
                                                   QString(), QStringLiteral("YYYY-YYYY")));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(makeService()->contacts(), service->contacts());
}

void TestPartnerService::badContactDoesNotEmptyTheList() {
    const QString stored =
        QStringLiteral(R"([{"id":"a","displayName":"Alex","pairingCode":"AAAA-AAAA"},)"
                       R"({"id":"bad","displayName":42},)"
                       R"("not even an object",)"
                       R"({"id":"c","displayName":"Cy","pairingCode":"CCCC-CCCC","isBlocked":true}])");
    _store->setString(kList, stored);
    PartnerService* service = makeService();
    QCOMPARE(ids(service->contacts()), (QStringList{"a", "c"}));
    QCOMPARE(service->activePartnerId(), QStringLiteral("a"));
    QVERIFY(service->isSenderBlocked(QStringLiteral("CCCC-CCCC")));
    // Reading alone changes nothing in the store.
    QCOMPARE(_store->getString(kList), std::optional<QString>(stored));
    QVERIFY(!_store->contains(kUnreadable));

    service->resetUnread(QStringLiteral("a"));  // no change, so no save
    QVERIFY(!_store->contains(kUnreadable));
    service->incrementUnread(QStringLiteral("a"));
    QCOMPARE(_store->getString(kUnreadable), std::optional<QString>(stored));
    QCOMPARE(ids(makeService()->contacts()), (QStringList{"a", "c"}));

    // Set aside once: later saves leave the copy alone.
    _store->setString(kUnreadable, QStringLiteral("marker"));
    service->incrementUnread(QStringLiteral("c"));
    QCOMPARE(_store->getString(kUnreadable), std::optional<QString>(QStringLiteral("marker")));
}

void TestPartnerService::unreadableStoredListIsKeptBeforeOverwrite_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expectedCopy");
    QTest::newRow("not JSON") << "string"
                              << "[{\"id\":"
                              << "[{\"id\":";
    QTest::newRow("not a list") << "string"
                                << R"({"id":"a"})"
                                << R"({"id":"a"})";
    QTest::newRow("stored as a list of texts") << "stringList"
                                               << "x"
                                               << R"(["x"])";
    QTest::newRow("stored as a number") << "int"
                                        << "17"
                                        << "17";
}

void TestPartnerService::unreadableStoredListIsKeptBeforeOverwrite() {
    QFETCH(QString, kind);
    QFETCH(QString, raw);
    QFETCH(QString, expectedCopy);
    if (kind == QLatin1String("string"))
        _store->setString(kList, raw);
    else if (kind == QLatin1String("stringList"))
        _store->setStringList(kList, {raw});
    else
        _store->setInt(kList, raw.toLongLong());

    PartnerService* service = makeService();
    QVERIFY(service->isLoaded());
    QVERIFY(service->contacts().isEmpty());
    QVERIFY(!_store->contains(kUnreadable));

    service->addContact(contact(QStringLiteral("a"), QStringLiteral("AAAA-AAAA")));
    QCOMPARE(_store->getString(kUnreadable), std::optional<QString>(expectedCopy));
    QCOMPARE(ids(makeService()->contacts()), QStringList{"a"});
}

QTEST_GUILESS_MAIN(TestPartnerService)
#include "tst_partner_service.moc"
