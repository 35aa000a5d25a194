#pragma once

// One installation's services (AppServices, built but not started) on an
// in-memory store and a manual clock: the order engine and the contacts
// loaded, the link attached to the contacts alone and publishing to a
// loopback relay that only records. For tests that drive the order link's
// operations and received messages directly and read what reached the relay.

#include "app/app_services.h"
#include "link/incoming_pipeline.h"
#include "models/partner_contact.h"
#include "models/sync_message.h"
#include "platform/clock.h"
#include "support/link_stack.h"
#include "support/test_relay.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class OrderEngine;
class PartnerService;
class SqlitePreferencesStore;
class StorageService;
class SyncService;

class LinkRig {
public:
    // A publication the relay took, opened with one of the known keys.
    struct Publication {
        QString topic;
        QString passphrase;  // the key that opened it
        SyncMessage message;
    };

    LinkRig();
    ~LinkRig();
    LinkRig(const LinkRig&) = delete;
    LinkRig& operator=(const LinkRig&) = delete;

    // A contact on this rig's relay, its secret "secret-<name>".
    PartnerContact addContact(const QString& name, PartnerRole role, const QString& code);

    // Every publication so far that this device's or a contact's key opens.
    QList<Publication> publications() const;
    QList<Publication> publicationsOf(SyncMessageType type) const;
    QStringList topicsOf(SyncMessageType type) const;
    int publishedCount() const;
    // Waits until the publications started so far have reached the relay.
    void settle(int expected);

    // A message of the order link's families as received from `senderId`, past the common steps.
    void receive(SyncMessageType type, Json payload, const QString& senderId = QStringLiteral("PEERDEV1"),
                 MessageOrigin origin = {});

    QString ownTopic() const;

    LinkEffects effects;
    TestRelay relay;
    std::unique_ptr<SqlitePreferencesStore> store;
    ManualClock clock;

private:
    std::unique_ptr<AppServices> _services;

public:
    StorageService& storage;
    OrderEngine& engine;
    PartnerService& partners;
    SyncService& sync;
};
