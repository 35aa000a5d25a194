#pragma once

// One installation's services (a ServiceRig) with the link attached to the
// contacts alone and publishing to a loopback relay that only records; the
// toasts and alarms are recorded too. For tests that drive the order link's
// operations and received messages directly and read what reached the relay.

#include "link/incoming_pipeline.h"
#include "models/order_item.h"
#include "models/partner_contact.h"
#include "models/sync_message.h"
#include "platform/background_loader.h"
#include "support/link_stack.h"
#include "support/service_rig.h"
#include "support/test_relay.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a LinkRig has before its services are built.
struct LinkRigRelay {
    LinkEffects effects;
    TestRelay relay;
    // Where the engine reads the stored running orders, when there are any.
    BackgroundLoader loader;
};

class LinkRig : public LinkRigRelay, public ServiceRig {
public:
    // A publication the relay took, opened with one of the known keys.
    struct Publication {
        QString topic;
        QString passphrase;  // the key that opened it
        SyncMessage message;
    };

    // With `storedOrders`, on a profile that already holds that many running
    // orders, which are read on a loader that keeps them until
    // releaseStoredOrders(): a load slower than what arrives meanwhile.
    explicit LinkRig(int storedOrders = 0);
    ~LinkRig();

    static QString storedOrderId(int i);
    static OrderItem storedDirective(int i);
    void releaseStoredOrders();
    // The running orders the next start reads.
    QStringList storedOrderIds();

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
};
