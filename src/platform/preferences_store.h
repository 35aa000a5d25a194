#pragma once

#include <QString>
#include <QStringList>
#include <optional>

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

    virtual bool remove(const QString& key) = 0;
    virtual bool contains(const QString& key) const = 0;
    virtual QStringList keys() const = 0;
};
