/*
 * Sends a toast as a chain of two D-Bus calls: GetCapabilities first, then Notify from inside the
 * callback of the first answer. The cleaned texts and a copy of the connection travel in that
 * callback, so the caller's references may end once showOn returns. One counter for the whole
 * process spans the chain: it goes up before the first call and down where the chain ends, and
 * showOn drops new toasts while it stands at the limit. The answers need a running event loop to
 * arrive.
 */
#include "core/notifications/freedesktop_toast.h"

#include "core/notifications/toast_text.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace {

// A plain int without a lock: the thread that shows toasts is also the one to count them down.
int& inFlight() {
    static int count = 0;
    return count;
}

QDBusMessage serviceCall(const char* method) {
    return QDBusMessage::createMethodCall(
        QString::fromLatin1(FreedesktopToast::kService), QString::fromLatin1(FreedesktopToast::kPath),
        QString::fromLatin1(FreedesktopToast::kInterface), QString::fromLatin1(method));
}

// Sends the call and hands its watcher to `answered` once the service
// answers (or the bus gives up); the watcher goes with its answer.
void callThen(const QDBusConnection& bus, const QDBusMessage& call,
              std::function<void(QDBusPendingCallWatcher&)> answered) {
    // asyncCall is not const, so it needs a copy; copies of a QDBusConnection share the same
    // connection.
    QDBusConnection connection = bus;
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* done) {
                         try {
                             answered(*done);
                         } catch (...) {
                             // A toast that cannot be shown is no concern of the caller's.
                         }
                         // The watcher is still emitting its signal here, so it must not be
                         // deleted directly.
                         done->deleteLater();
                     });
}

QDBusMessage notifyCall(const QString& title, const QString& body) {
    QDBusMessage call = serviceCall("Notify");
    // The arguments below must keep Notify's order and D-Bus types, hence the explicit uint and
    // int.
    const QVariantMap hints = {
        {QStringLiteral("desktop-entry"), QString::fromLatin1(FreedesktopToast::kDesktopEntry)},
    };
    // No id to replace, no actions, and the service's own display time.
    call << QString::fromLatin1(FreedesktopToast::kApplicationName) << uint(0)
         << QString::fromLatin1(FreedesktopToast::kIconName) << title << body << QStringList() << hints << int(-1);
    return call;
}

}  // namespace

QString FreedesktopToast::bodyFor(const QString& body, bool serviceReadsMarkup) {
    if (!serviceReadsMarkup)
        return body;
    QString escaped;
    escaped.reserve(body.size());
    // One pass over the input, so the "&" of an entity just written is not escaped again: "a<b"
    // becomes "a&lt;b".
    for (const QChar c : body) {
        if (c == QLatin1Char('&'))
            escaped += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

void FreedesktopToast::show(const QString& title, const QString& body) {
    try {
        showOn(QDBusConnection::sessionBus(), title, body);
    } catch (...) {
        // A toast that cannot be shown is no concern of the caller's.
    }
}

void FreedesktopToast::showOn(const QDBusConnection& bus, const QString& title, const QString& body) {
    if (!bus.isConnected() || inFlight() >= kMostToastsInFlight)
        return;
    // One slot covers both calls; it is given back below either on a failed first answer or on any
    // answer to the second.
    ++inFlight();
    // Cut before bodyFor escapes, so the cut cannot fall inside an entity.
    const QString cleanTitle = ToastText::sanitized(title);
    const QString cleanBody = ToastText::sanitized(body);
    callThen(bus, serviceCall("GetCapabilities"), [bus, cleanTitle, cleanBody](QDBusPendingCallWatcher& answer) {
        const QDBusPendingReply<QStringList> capabilities = answer;
        if (capabilities.isError()) {
            --inFlight();
            return;
        }
        const bool readsMarkup = capabilities.value().contains(QStringLiteral("body-markup"));
        callThen(bus, notifyCall(cleanTitle, bodyFor(cleanBody, readsMarkup)),
                 [](QDBusPendingCallWatcher&) { --inFlight(); });
    });
}

int FreedesktopToast::toastsInFlight() { return inFlight(); }
