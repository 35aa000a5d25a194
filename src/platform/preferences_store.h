#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;
class StoreHealth;

// The persistent per-user key-value store every service keeps its state in.
// Each key holds one value of one kind; reading a key with another kind than
// it was written with gives "missing", exactly like a key that was never set.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual std::optional<qint64> getInt(const QString& key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString& key) const = 0;

    // Writers return false when the value could not be made durable.
    virtual bool setString(const QString& key, const QString& value) = 0;
    virtual bool setBool(const QString& key, bool value) = 0;
    virtual bool setInt(const QString& key, qint64 value) = 0;
    virtual bool setStringList(const QString& key, const QStringList& value) = 0;

    // The stored text of a value whatever its kind (here a list of texts
    // gives its entries one a line; a store may give its own form); none
    // when the key is missing. For keeping aside a value
    // that is about to be replaced because it is of the wrong kind.
    virtual std::optional<QString> rawText(const QString& key) const {
        if (std::optional<QString> text = getString(key))
            return text;
        if (const std::optional<qint64> number = getInt(key))
            return QString::number(*number);
        if (const std::optional<bool> flag = getBool(key))
            return *flag ? QStringLiteral("true") : QStringLiteral("false");
        if (const std::optional<QStringList> list = getStringList(key))
            return list->join(QLatin1Char('\n'));
        return std::nullopt;
    }

    virtual bool remove(const QString& key) = 0;
    virtual bool contains(const QString& key) const = 0;
    virtual QStringList keys() const = 0;

    // Gives the UTF-8 text of a value. It may run on another thread, so it
    // reads only what it captured (copies of values, never live objects).
    using Utf8Encoder = std::function<QByteArray()>;
    // Whether a queued write became durable.
    using WriteReport = std::function<void(bool written)>;

    // Queues a write of a text value that `encode` produces. A store with a
    // writer thread encodes and commits there, in the order queued per key, and
    // the caller does not wait; a queued key that is queued again before its
    // write started is written once, with the newer value. Reads see the queued
    // value at once. `report` runs on the main thread once the commit returned,
    // and not at all once `context` is gone. This default writes at once.
    virtual void queueString(const QString& key, Utf8Encoder encode, QObject* context = nullptr,
                             WriteReport report = {}) {
        (void)context;
        bool written = false;
        try {
            written = setString(key, QString::fromUtf8(encode()));
        } catch (...) {
            written = false;
        }
        if (report)
            report(written);
    }
    // The same for a list of texts.
    virtual void queueStringList(const QString& key, const QStringList& value, QObject* context = nullptr,
                                 WriteReport report = {}) {
        (void)context;
        const bool written = setStringList(key, value);
        if (report)
            report(written);
    }
    // The same for a list that `make` builds from what it captured, on the
    // writer thread when the store has one. This default builds it at once.
    using StringListMaker = std::function<QStringList()>;
    virtual void queueMadeStringList(const QString& key, StringListMaker make, QObject* context = nullptr,
                                     WriteReport report = {}) {
        queueStringList(key, make(), context, std::move(report));
    }
    // The writes `queueing` queues are made durable together: in one commit,
    // or none of them (a store that writes at once writes them one by one).
    // The several services one envelope or one turn changed reach the disk
    // as one change, so a crash never keeps half of it.
    virtual void queueTogether(const std::function<void()>& queueing) { queueing(); }
    // Returns once every queued write has been committed.
    virtual void waitForQueuedWrites() {}
    // Tells, on the main thread, whether what is queued for `key` now reached
    // the disk: once its last queued write was committed, or at once with the
    // outcome of the key's last write when nothing is queued. Not at all once
    // `context` is gone. This default writes at once, so it has nothing queued.
    virtual void whenWritten(const QString& key, QObject* context, WriteReport report) {
        (void)key;
        (void)context;
        if (report)
            report(true);
    }
    // Whether the store's writes reach the disk; none when it does not tell.
    virtual StoreHealth* health() const { return nullptr; }

    // ---- Reading long values without the main thread.
    // Whether getStringUtf8 may run on another thread while the main thread
    // goes on using the store.
    virtual bool readsOnAnyThread() const { return false; }
    // The UTF-8 text of a text value, without a detour through QString; none
    // when the key is missing or holds another kind. Throws
    // std::runtime_error when the store could not be read at all.
    virtual std::optional<QByteArray> getStringUtf8(const QString& key) const {
        const std::optional<QString> text = getString(key);
        if (!text)
            return std::nullopt;
        return text->toUtf8();
    }
    // At most `maxBytes` of that text from its start, and in `totalBytes` the
    // size of the whole; a store that can reads no more than it gives.
    virtual std::optional<QByteArray> getStringUtf8Prefix(const QString& key, qsizetype maxBytes,
                                                          qsizetype* totalBytes) const {
        std::optional<QByteArray> text = getStringUtf8(key);
        if (!text)
            return std::nullopt;
        if (totalBytes)
            *totalBytes = text->size();
        if (text->size() > maxBytes)
            text->truncate(maxBytes);
        return text;
    }
};
