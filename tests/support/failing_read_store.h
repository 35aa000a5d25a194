#pragma once

#include "support/forwarding_store.h"

#include <stdexcept>
#include <thread>

// A store whose reads of one key fail away from the main thread, as a disk
// error in the middle of a background load would; everything else is the
// in-memory store underneath.
class FailingReadStore final : public ForwardingStore {
public:
    explicit FailingReadStore(PreferencesStore* inner) : ForwardingStore(inner), _main(std::this_thread::get_id()) {}
    QString failingKey;

    bool readsOnAnyThread() const override { return true; }
    std::optional<QByteArray> getStringUtf8(const QString& key) const override {
        if (key == failingKey && std::this_thread::get_id() != _main)
            throw std::runtime_error("disk I/O error");
        return inner()->getStringUtf8(key);
    }

private:
    std::thread::id _main;
};
