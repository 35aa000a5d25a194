/*
 * Reads orders from JSON, writes them back, and derives new orders and deadline figures from
 * existing ones. The order inside a record is parsed first, because its action duration is the
 * fallback for the time left on the action timer. toJson writes under the same keys that fromJson
 * reads, so a renamed key has to change in both. The copying methods work on a full copy of the
 * object and leave the original untouched. The deadline methods take the current time as an
 * argument, so their results depend on nothing but the order and that argument.
 */
#include "models/active_order.h"

#include "core/utils/json_read.h"
#include "core/utils/json_shared_text.h"

#include <algorithm>

namespace {
// Serves the fields that always hold a value. The fields that are themselves optional cannot go
// through here: T would be deduced as both optional<QString> and QString, which does not compile,
// so copyWith tests those with a plain if.
template <typename T>
void replaceIfGiven(T& field, const std::optional<T>& value) {
    if (value)
        field = *value;
}
}  // namespace

ActiveOrder ActiveOrder::fromJson(const Json& json) {
    const Json* orderJson = jsonread::find(json, "order");
    if (!orderJson)
        throw JsonReadError("an active order has no 'order'");
    jsonread::requireObject(*orderJson, "'order'");
    OrderItem order = OrderItem::fromJson(*orderJson);

    std::optional<QString> id = jsonread::optionalText(json, "id");
    std::optional<QDateTime> assignedAt = jsonread::optionalDate(json, "assignedAt");
    // Taken before the initializer below moves `order` away; designated initializers run in order,
    // so reading the duration there would read a moved-from object.
    const qint64 fullActionSeconds = order.actionDurationSeconds;
    // A record without an id gets a new one on each read, so reading it twice gives two orders
    // that do not compare equal.
    return ActiveOrder{
        .id = id ? *std::move(id) : newUuid(),
        .order = std::move(order),
        .assignedAt = assignedAt ? *std::move(assignedAt) : Clock::system()->now(),
        .expiresAt = jsonread::optionalDate(json, "expiresAt"),
        .completedAt = jsonread::optionalDate(json, "completedAt"),
        .status = jsonread::enumeration(json, "status", orderStatusNames, OrderStatus::active),
        .timeSpentSeconds = jsonread::integer(json, "timeSpentSeconds", 0),
        .actionSecondsRemaining = jsonread::integer(json, "actionSecondsRemaining", fullActionSeconds),
        .isActionTimerRunning = jsonread::flag(json, "isActionTimerRunning", false),
        .isActionTimerFinished = jsonread::flag(json, "isActionTimerFinished", false),
        .submissionProof = jsonread::optionalText(json, "submissionProof"),
        .proofImageBase64 = jsonread::optionalText(json, "proofImageBase64"),
        .directorNote = jsonread::optionalText(json, "directorNote"),
        .assignedByDirector = jsonread::flag(json, "assignedByDirector", false),
        .assignedByPartnerCode = jsonread::optionalSharedText(json, "assignedByPartnerCode"),
        .assignedByPartnerId = jsonread::optionalSharedText(json, "assignedByPartnerId"),
        .assignedByPartnerName = jsonread::optionalSharedText(json, "assignedByPartnerName"),
    };
}

// Every key is written even when its optional is empty, so the set of keys is the same for all
// orders.
Json ActiveOrder::toJson() const {
    Json json = Json::object();
    json["id"] = jsonwrite::text(id);
    json["order"] = order.toJson();
    json["assignedAt"] = jsonwrite::date(assignedAt);
    json["expiresAt"] = jsonwrite::optionalDate(expiresAt);
    json["completedAt"] = jsonwrite::optionalDate(completedAt);
    json["status"] = jsonwrite::text(valueName(status));
    json["timeSpentSeconds"] = timeSpentSeconds;
    json["actionSecondsRemaining"] = actionSecondsRemaining;
    json["isActionTimerRunning"] = isActionTimerRunning;
    json["isActionTimerFinished"] = isActionTimerFinished;
    json["submissionProof"] = jsonwrite::optionalText(submissionProof);
    json["proofImageBase64"] = jsonwrite::optionalText(proofImageBase64);
    json["directorNote"] = jsonwrite::optionalText(directorNote);
    json["assignedByDirector"] = assignedByDirector;
    json["assignedByPartnerCode"] = jsonwrite::optionalText(assignedByPartnerCode);
    json["assignedByPartnerId"] = jsonwrite::optionalText(assignedByPartnerId);
    json["assignedByPartnerName"] = jsonwrite::optionalText(assignedByPartnerName);
    return json;
}

ActiveOrder ActiveOrder::copyWith(const Changes& changes) const {
    ActiveOrder copy = *this;
    replaceIfGiven(copy.status, changes.status);
    // The test matters because assigning an empty optional directly would erase the completion
    // time already held. A given but empty text does count as a change for the text fields below.
    if (changes.completedAt)
        copy.completedAt = changes.completedAt;
    replaceIfGiven(copy.timeSpentSeconds, changes.timeSpentSeconds);
    replaceIfGiven(copy.actionSecondsRemaining, changes.actionSecondsRemaining);
    replaceIfGiven(copy.isActionTimerRunning, changes.isActionTimerRunning);
    replaceIfGiven(copy.isActionTimerFinished, changes.isActionTimerFinished);
    if (changes.submissionProof)
        copy.submissionProof = changes.submissionProof;
    if (changes.proofImageBase64)
        copy.proofImageBase64 = changes.proofImageBase64;
    if (changes.directorNote)
        copy.directorNote = changes.directorNote;
    replaceIfGiven(copy.assignedByDirector, changes.assignedByDirector);
    if (changes.assignedByPartnerCode)
        copy.assignedByPartnerCode = changes.assignedByPartnerCode;
    if (changes.assignedByPartnerId)
        copy.assignedByPartnerId = changes.assignedByPartnerId;
    if (changes.assignedByPartnerName)
        copy.assignedByPartnerName = changes.assignedByPartnerName;
    return copy;
}

// timeSpentSeconds is kept, so the time of the earlier attempt stays in the total, and so are the
// fields naming who assigned the order.
ActiveOrder ActiveOrder::returnedToQueue(const QString& note) const {
    ActiveOrder returned = *this;
    returned.status = OrderStatus::active;
    returned.completedAt.reset();
    // The timer is refilled from the order itself: with a duration of 300 and 0 left, the returned
    // order has 300 again. Both timer flags must be cleared with it, or the full timer would still
    // count as running or finished.
    returned.actionSecondsRemaining = order.actionDurationSeconds;
    returned.isActionTimerRunning = false;
    returned.isActionTimerFinished = false;
    returned.submissionProof.reset();
    returned.proofImageBase64.reset();
    returned.directorNote = note;
    return returned;
}

// A result of 0 can mean no deadline, a passed one or less than a second left, so callers that
// need to tell these apart have to look at expiresAt.
qint64 ActiveOrder::remainingSeconds(const QDateTime& now) const {
    if (!expiresAt)
        return 0;
    // Integer division truncates toward zero, as a countdown shows whole seconds.
    return std::max<qint64>(0, now.msecsTo(*expiresAt) / 1000);
}

double ActiveOrder::deadlineProgressPercentage(const QDateTime& now) const {
    // The duration check also keeps the division below from dividing by zero. While this branch
    // applies, status plays no part, so a completed order still reports elapsed time.
    if (expiresAt && order.durationMinutes > 0) {
        const double total = static_cast<double>(order.durationMinutes) * 60.0;
        // The window is counted back from expiresAt, not forward from assignedAt. With 10 minutes,
        // total is 600; 150 seconds left give 450 / 600 = 0.75. If 700 seconds are left, elapsed
        // is -100 and the clamp gives 0.
        const double elapsed = total - static_cast<double>(remainingSeconds(now));
        return std::clamp(elapsed / total, 0.0, 1.0);
    }
    return status == OrderStatus::completed ? 1.0 : 0.0;
}
