#pragma once

// One installation whose link is never started: only the drain of the
// background task's queues runs. Its services are a ServiceRig's, the chat
// loaded too and the link attached to the contacts and the chat.

#include "core/utils/json.h"
#include "support/service_rig.h"

#include <QList>
#include <QStringList>

#include <optional>

class DrainRig : public ServiceRig {
public:
    DrainRig();

    // The queue stored under `key`, as the background task left it.
    std::optional<QStringList> queued(const char* key) const;
    void setQueue(const char* key, const QStringList& entries);
    // The queue of these payloads, as texts, after the raw entries.
    void queuePayloads(const char* key, const QList<Json>& payloads, const QStringList& raw = {});
    // Takes in every queue, as a start or a resume does.
    void drain();
    // Whether the link has sent a state report since it was built.
    bool reported() const;
};
