#pragma once

#include "support/forwarding_store.h"

#include <QHash>
#include <QString>

// An in-memory store that counts every write per key, so a test can tell
// which keys a change wrote and how often ("saved" from "left alone").
class CountingStore final : public ForwardingStore {
public:
    QHash<QString, int> writes;

    int writesTo(const QString& key) const { return writes.value(key); }
    int totalWrites() const {
        int total = 0;
        for (int count : writes)
            total += count;
        return total;
    }

protected:
    bool allowWrite(const QString& key) override {
        ++writes[key];
        return true;
    }
};
