#pragma once

#include "platform/preferences_store.h"
#include "platform/sqlite_preferences_store.h"

#include <memory>
#include <utility>

// A store that hands every call on to the store underneath, the queued writes
// included, so the services under test save the way they do in the
// application. A test store derives from it and changes only what it is
// about: every write (set, remove, queue) asks allowWrite() first, so a store
// that counts, logs or refuses writes overrides that one function.
class ForwardingStore : public PreferencesStore {
public:
    // On a fresh in-memory store of its own.
    ForwardingStore() : ForwardingStore(SqlitePreferencesStore::openInMemory()) {}
    explicit ForwardingStore(std::unique_ptr<PreferencesStore> owned)
        : _owned(std::move(owned)), _inner(_owned.get()) {}
    // On a store that someone else keeps.
    explicit ForwardingStore(PreferencesStore* inner) : _inner(inner) {}

    std::optional<QString> getString(const QString& key) const override { return _inner->getString(key); }
    std::optional<bool> getBool(const QString& key) const override { return _inner->getBool(key); }
    std::optional<qint64> getInt(const QString& key) const override { return _inner->getInt(key); }
    std::optional<QStringList> getStringList(const QString& key) const override { return _inner->getStringList(key); }
    std::optional<QString> rawText(const QString& key) const override { return _inner->rawText(key); }
    bool contains(const QString& key) const override { return _inner->contains(key); }
    QStringList keys() const override { return _inner->keys(); }

    bool setString(const QString& key, const QString& value) override {
        return allowWrite(key) && _inner->setString(key, value);
    }
    bool setBool(const QString& key, bool value) override { return allowWrite(key) && _inner->setBool(key, value); }
    bool setInt(const QString& key, qint64 value) override { return allowWrite(key) && _inner->setInt(key, value); }
    bool setStringList(const QString& key, const QStringList& value) override {
        return allowWrite(key) && _inner->setStringList(key, value);
    }
    bool remove(const QString& key) override { return allowWrite(key) && _inner->remove(key); }

    void queueString(const QString& key, Utf8Encoder encode, QObject* context = nullptr,
                     WriteReport report = {}) override {
        if (allowWrite(key))
            _inner->queueString(key, std::move(encode), context, std::move(report));
        else if (report)
            report(false);
    }
    void queueStringList(const QString& key, const QStringList& value, QObject* context = nullptr,
                         WriteReport report = {}) override {
        if (allowWrite(key))
            _inner->queueStringList(key, value, context, std::move(report));
        else if (report)
            report(false);
    }
    void queueMadeStringList(const QString& key, StringListMaker make, QObject* context = nullptr,
                             WriteReport report = {}) override {
        if (allowWrite(key))
            _inner->queueMadeStringList(key, std::move(make), context, std::move(report));
        else if (report)
            report(false);
    }
    void queueTogether(const std::function<void()>& queueing) override { _inner->queueTogether(queueing); }
    void waitForQueuedWrites() override { _inner->waitForQueuedWrites(); }
    void whenWritten(const QString& key, QObject* context, WriteReport report) override {
        _inner->whenWritten(key, context, std::move(report));
    }
    StoreHealth* health() const override { return _inner->health(); }

    bool readsOnAnyThread() const override { return _inner->readsOnAnyThread(); }
    std::optional<QByteArray> getStringUtf8(const QString& key) const override { return _inner->getStringUtf8(key); }
    std::optional<QByteArray> getStringUtf8Prefix(const QString& key, qsizetype maxBytes,
                                                  qsizetype* totalBytes) const override {
        return _inner->getStringUtf8Prefix(key, maxBytes, totalBytes);
    }

protected:
    // Asked before every write of `key`; false refuses it (a set or remove
    // gives false, a queued write reports false and writes nothing).
    virtual bool allowWrite(const QString& key) {
        (void)key;
        return true;
    }
    PreferencesStore* inner() const { return _inner; }

private:
    std::unique_ptr<PreferencesStore> _owned;
    PreferencesStore* _inner;
};
