/*
 * Sets up one installation whose link publishes to a recording relay, then lets a test inject
 * messages and read back what was published. LinkRigRelay is the first base class, so the relay
 * and loader already exist when the ServiceRig constructor starts using them. Stored orders are
 * written by a separate, earlier engine and stay held on the loader until releaseStoredOrders().
 * The publication readers build on each other and decrypt the relay's record afresh on every call.
 */
#include "support/link_rig.h"

#include "core/security/encryption_helper.h"
#include "core/utils/json.h"
#include "domain/order_engine.h"
#include "domain/storage_service.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/order_link_access.h"
#include "support/record_time.h"

#include <QTest>

#include <QCoro/QCoroTask>

namespace {

// Writes `count` running orders through an engine of an earlier run.
void storeRunningOrders(PreferencesStore* store, Clock* clock, int count) {
    StorageService writing(store, clock);
    OrderEngine earlier(&writing, clock);
    earlier.init();
    // Counts down, so order 0 is assigned last: with a count of 3 the calls go 2, 1, 0.
    for (int i = count - 1; i >= 0; --i)
        earlier.assignOrder(LinkRig::storedDirective(i), {.assignedByDirector = true, .id = LinkRig::storedOrderId(i)});
    // Disposing comes before the wait, so writes queued up to and during dispose() are in the
    // store before another engine reads it.
    earlier.dispose();
    store->waitForQueuedWrites();
}

ServiceRig::EngineStart engineStartWith(int storedOrders, BackgroundLoader* loader) {
    if (storedOrders <= 0)
        return {};
    // Held before the engine gets the loader, so the load cannot finish ahead of
    // releaseStoredOrders().
    loader->hold();
    return {.storedBefore =
                [storedOrders](ServiceRig& rig) {
                    storeRunningOrders(rig.store.get(), &rig.clock, storedOrders);
                    rig.storage.activeOrdersReadAtOnceBytes = 0;
                },
            .loader = loader};
}

}  // namespace

LinkRig::LinkRig(int storedOrders)
    : ServiceRig(
          [this](SyncService& link) {
              relay.start();
              link.setRelayHostNames(relay.host(), LinkStack::kClosedHost);
          },
          engineStartWith(storedOrders, &loader)) {
    sync.attachServices(&partners, nullptr, nullptr);
}

// The loader outlives the services it reads for: its work ends first.
LinkRig::~LinkRig() { loader.stop(); }

// Built from the index alone, so a test can name an order without asking the engine: index 2 gives
// "AO-stored-2".
QString LinkRig::storedOrderId(int i) { return QStringLiteral("AO-stored-%1").arg(i); }

OrderItem LinkRig::storedDirective(int i) {
    return OrderItem{.id = QStringLiteral("stored-directive-%1").arg(i),
                     .title = QStringLiteral("Stored %1").arg(i),
                     .description = QStringLiteral("Do it.")};
}

void LinkRig::releaseStoredOrders() {
    // Waits for the read to be handed over first, so that the release applies to it. The last step
    // runs the event loop until nothing is unfinished.
    loader.waitForWork();
    loader.release();
    QTRY_COMPARE(loader.unfinished(), 0);
}

QStringList LinkRig::storedOrderIds() {
    // Queued writes must land first, because the fresh StorageService below reads the store and
    // not the running engine's memory.
    store->waitForQueuedWrites();
    StorageService reread(store.get(), &clock);
    QStringList ids;
    for (const ActiveOrder& order : reread.loadActiveOrders())
        ids.append(order.id);
    return ids;
}

// Contacts given the same name also share a secret, so publications() can tell theirs apart by
// topic but not by key.
PartnerContact LinkRig::addContact(const QString& name, PartnerRole role, const QString& code) {
    PartnerContact contact{.displayName = name,
                           .pairingCode = code,
                           .pairingSecret = QStringLiteral("secret-") + name,
                           .role = role,
                           .customRelayHost = relay.host()};
    partners.addContact(contact);
    return contact;
}

QList<LinkRig::Publication> LinkRig::publications() const {
    QStringList keys = {sync.pairingSecret()};
    for (const PartnerContact& contact : partners.contacts())
        keys.append(contact.pairingSecret);
    QList<Publication> opened;
    for (const TestRelay::Published& published : relay.published()) {
        // Keys are tried in turn, this device's own first. A failed decryption or parse moves on
        // to the next key, and a publication that none opens is left out, so the result can be
        // shorter than publishedCount().
        for (const QString& key : keys) {
            try {
                const QString text = EncryptionHelper::decryptString(QString::fromUtf8(published.body), key);
                opened.append({published.topic, key, SyncMessage::fromJson(parseJson(text), recordTime())});
                break;
            } catch (const std::exception&) {
            }
        }
    }
    return opened;
}

QList<LinkRig::Publication> LinkRig::publicationsOf(SyncMessageType type) const {
    QList<Publication> result;
    for (const Publication& publication : publications())
        if (publication.message.type == type)
            result.append(publication);
    return result;
}

QStringList LinkRig::topicsOf(SyncMessageType type) const {
    QStringList topics;
    for (const Publication& publication : publicationsOf(type))
        topics.append(publication.topic);
    return topics;
}

int LinkRig::publishedCount() const { return relay.published().size(); }

// `expected` is the relay's whole count, not the increase: after 2 publications, one more means
// settle(3). It returns as soon as the count matches, so later extras go unnoticed; on a timeout
// the test is marked failed but the caller carries on.
void LinkRig::settle(int expected) { QTRY_COMPARE_WITH_TIMEOUT(publishedCount(), expected, 5000); }

// Neither encryption nor the relay is involved: the message is built in memory and handed straight
// to the order link's handler.
void LinkRig::receive(SyncMessageType type, Json payload, const QString& senderId, MessageOrigin origin) {
    OrderLinkTestAccess::handleOrderLinkMessage(
        sync, SyncMessage{.type = type, .senderId = senderId, .timestamp = recordTime(), .payload = std::move(payload)},
        origin);
}

QString LinkRig::ownTopic() const { return SyncService::getHashedTopic(sync.pairingCode()); }
