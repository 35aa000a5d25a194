#pragma once

// One partner-link installation for the link's service tests and benchmarks:
// a store, the contacts and the link alone (no order engine, chat or quests),
// pointed at a loopback relay with short timers. What reaches message
// processing, and every status text announced, is recorded.

#include "core/security/encryption_helper.h"
#include "link/local_network_link.h"
#include "link/partner_service.h"
#include "link/relay_publisher.h"
#include "link/relay_transport.h"
#include "link/sync_service.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"
#include "support/closed_port.h"
#include "support/link_stack.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace syncfixture {

// Nothing listens there: a publication's retry fails at once.
inline const QString kClosedHost = closedLocalHost();

// Shorter still than a stack's, and a heartbeat that runs: these tests watch it.
inline constexpr ShortTimers kNodeTimers{.reconnectWatchdog = 150, .drain = 50, .heartbeat = 120, .open = 1500};

inline QString sealed(const SyncMessage& message, const QString& passphrase) {
    return EncryptionHelper::encryptString(message.encode(), passphrase);
}

struct Received {
    SyncMessage message;
    MessageOrigin origin;
};

// How a node's link is set up, past its relay host.
struct NodeLink {
    // The host a publication falls back to.
    QString fallbackHost = kClosedHost;
    // The link's own intervals and limits when none.
    std::optional<ShortTimers> timers = kNodeTimers;
};

class Node {
public:
    // `store` null: a fresh in-memory store of its own.
    explicit Node(const QString& relayHost, PreferencesStore* store = nullptr, Clock* clock = Clock::system(),
                  const NodeLink& link = {})
        : _ownStore(store ? nullptr : SqlitePreferencesStore::openInMemory()),
          store(store ? store : _ownStore.get()),
          partners(std::make_unique<PartnerService>(this->store, clock)),
          sync(std::make_unique<SyncService>(this->store, nullptr, clock)) {
        partners->init();
        sync->setRelayHostNames(relayHost, link.fallbackHost);
        if (link.timers)
            LinkStack::shortenTimers(*sync, *link.timers);
        sync->attachServices(partners.get(), nullptr, nullptr);
        sync->onMessageForProcessing = [this](const SyncMessage& message, const MessageOrigin& origin) {
            received.append({message, origin});
        };
        QObject::connect(sync.get(), &SyncService::changed, sync.get(), [this] {
            const QString text = sync->statusMessage();
            if (statusTexts.isEmpty() || statusTexts.last() != text)
                statusTexts.append(text);
        });
    }

    // Stops as the application does: the processed ids are written last, once
    // the link has let go of what they stand for.
    ~Node() {
        if (!sync)
            return;
        sync->dispose();
        const std::function<void()> writeProcessedIds = sync->processedIdsWriteAtStop();
        sync.reset();
        writeProcessedIds();
    }

    QStringList receivedIds() const {
        QStringList ids;
        for (const Received& entry : received)
            ids.append(entry.message.id);
        return ids;
    }
    int countReceived(const QString& id) const { return static_cast<int>(receivedIds().count(id)); }

    QString ownTopic() const { return SyncService::getHashedTopic(sync->pairingCode()); }

    PartnerContact addContact(const QString& name, const QString& code, const QString& secret, bool blocked = false) {
        PartnerContact contact;
        contact.displayName = name;
        contact.pairingCode = code;
        contact.pairingSecret = secret;
        contact.isBlocked = blocked;
        partners->addContact(contact);
        return contact;
    }

private:
    std::unique_ptr<SqlitePreferencesStore> _ownStore;

public:
    PreferencesStore* store;
    std::unique_ptr<PartnerService> partners;
    std::unique_ptr<SyncService> sync;
    QList<Received> received;
    QStringList statusTexts;
};

}  // namespace syncfixture
