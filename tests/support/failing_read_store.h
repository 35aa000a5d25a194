#pragma once

#include "platform/preferences_store.h"

#include <stdexcept>
#include <thread>

// A store whose reads of one key fail away from the main thread, as a disk
// error in the middle of a background load would; everything else is the
// in-memory store underneath.
class FailingReadStore final : public PreferencesStore {
public:
    explicit FailingReadStore(PreferencesStore* inner) : _inner(inner), _main(std::this_thread::get_id()) {}
    QString failingKey;

    std::optional<QString> getString(const QString& key) const override { return _inner->getString(key); }
    std::optional<bool> getBool(const QString& key) const override { return _inner->getBool(key); }
    std::optional<qint64> getInt(const QString& key) const override { return _inner->getInt(key); }
    std::optional<QStringList> getStringList(const QString& key) const override { return _inner->getStringList(key); }
    bool setString(const QString& key, const QString& value) override { return _inner->setString(key, value); }
    bool setBool(const QString& key, bool value) override { return _inner->setBool(key, value); }
    bool setInt(const QString& key, qint64 value) override { return _inner->setInt(key, value); }
    bool setStringList(const QString& key, const QStringList& value) override {
        return _inner->setStringList(key, value);
    }
    bool remove(const QString& key) override { return _inner->remove(key); }
    bool contains(const QString& key) const override { return _inner->contains(key); }
    QStringList keys() const override { return _inner->keys(); }
    void queueString(const QString& key, Utf8Encoder encode, QObject* context, WriteReport report) override {
        _inner->queueString(key, std::move(encode), context, std::move(report));
    }
    void queueStringList(const QString& key, const QStringList& value, QObject* context,
                         WriteReport report) override {
        _inner->queueStringList(key, value, context, std::move(report));
    }
    void waitForQueuedWrites() override { _inner->waitForQueuedWrites(); }
    bool readsOnAnyThread() const override { return true; }
    std::optional<QByteArray> getStringUtf8(const QString& key) const override {
        if (key == failingKey && std::this_thread::get_id() != _main)
            throw std::runtime_error("disk I/O error");
        return _inner->getStringUtf8(key);
    }
    std::optional<QByteArray> getStringUtf8Prefix(const QString& key, qsizetype maxBytes,
                                                  qsizetype* totalBytes) const override {
        return _inner->getStringUtf8Prefix(key, maxBytes, totalBytes);
    }

private:
    PreferencesStore* _inner;
    std::thread::id _main;
};
