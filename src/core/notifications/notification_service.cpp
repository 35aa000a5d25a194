#include "core/notifications/notification_service.h"

#include <utility>

namespace {
NotificationService::Backend& currentBackend() {
    static NotificationService::Backend backend;
    return backend;
}
}  // namespace

void NotificationService::showGenericNotification(const QString& title, const QString& body) { _show(title, body); }

NotificationService::Backend NotificationService::setBackend(Backend backend) {
    return std::exchange(currentBackend(), std::move(backend));
}

void NotificationService::_show(const QString& title, const QString& body) {
    const Backend backend = currentBackend();
    if (!backend)
        return;
    try {
        backend(title, body);
    } catch (...) {
        // A toast that cannot be shown is no concern of the caller's.
    }
}
