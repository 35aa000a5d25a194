// The incoming path as the link wires it: IncomingPipeline decodes and
// de-duplicates; here it learns the own keys and topics, and hands what it
// decoded to message processing, with what it read ahead for the order link.

#include "link/incoming_pipeline.h"
#include "link/link_pairing.h"
#include "link/order_link.h"
#include "link/sync_service.h"

void SyncService::_setUpIncoming() {
    IncomingPipeline::Seams seams{
        .ownKeys =
            [this] {
                return IncomingPipeline::OwnKeys{_pairing->previousPairingSecret(), _pairing->ownSecretHolderIds(),
                                                 _pairing->previousSecretHolderIds()};
            },
        .contactsHoldingSecret = [this](const QString& secret) { return _pairing->contactsHoldingSecret(secret); },
        .ownTopics = [this] { return _ownTopics(); },
        .readAhead =
            [](const SyncMessage& message) {
                IncomingPipeline::ReadAhead read;
                // A report of many orders is read here too, where it costs the UI thread nothing.
                if (message.type == SyncMessageType::sendState)
                    read.state =
                        std::make_shared<const DirectorMirror::ReadState>(DirectorMirror::readState(message.payload));
                // So is a directive's order, whose description may run to megabytes.
                if (message.type == SyncMessageType::dispatchOrder)
                    read.order = OrderLink::readDispatchedOrder(message.payload);
                return read;
            },
        .handOver =
            [this](IncomingEnvelope envelope, const IncomingPipeline::ReadAhead& readAhead) {
                _orderLink->acceptPrepared({envelope.message.id, readAhead.state, readAhead.order});
                QCoro::Task<void> processing = _processDecoded(std::move(envelope));
                _orderLink->acceptPrepared({});
                return processing;
            },
        .drained = [this] { _orderLink->releaseHeldMirrorSave(); },
    };
    _incoming =
        new IncomingPipeline(&_identity, _store, _clock, _orderLink->stateBroadcastPacer(), std::move(seams), this);
    _incoming->listenTo(_relay);
}

QCoro::Task<void> SyncService::_processDecoded(IncomingEnvelope envelope) {
    try {
        auto handling = _handleSyncMessage(std::move(envelope.message), std::move(envelope.origin));
        co_await handling;
    } catch (const std::exception&) {
        // One message that fails to act leaves the link as it was.
    }
}
