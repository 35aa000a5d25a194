#pragma once

#include "core/security/security_service.h"
#include "platform/preferences_store.h"

#include <QCoreApplication>
#include <QThreadPool>

// A PIN as an earlier run stored it, at a low cost so that tests typing many
// entries stay quick (hashes carry their cost).
inline void storeCheapPin(PreferencesStore* store, const QString& pin, int iterations = 500) {
    const QByteArray salt = QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabacadaeafb0");
    store->setString(QStringLiteral("app_pin_salt"), QString::fromLatin1(salt.toHex()));
    store->setString(QStringLiteral("app_pin_hash"), SecurityService::hashPin(pin, salt, iterations));
    store->setInt(QStringLiteral("app_pin_iterations"), iterations);
    store->setInt(QStringLiteral("app_pin_length"), pin.size());
    store->setBool(QStringLiteral("app_pin_enabled"), true);
}

// Lets every PIN check under way finish and deliver its answer.
inline void finishChecks() {
    for (int i = 0; i < 4; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
