#pragma once

#include "core/utils/json.h"
#include "core/utils/uuid.h"
#include "models/order_item.h"
#include "models/order_status.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One directive on the Player's order list. Never changed in place: an update
// builds a new record (copyWith, returnedToQueue) and puts it in the old one's place.
// Built with designated initializers; order, status and assignedByDirector are
// given by every caller.
struct ActiveOrder {
    // Chosen by the Director for a dispatched directive; both sides keep it.
    QString id = newUuid();
    OrderItem order{};
    QDateTime assignedAt = Clock::system()->now();
    // The engine fails (or completes) the order once this has passed.
    std::optional<QDateTime> expiresAt{};
    // Time of completion or failure.
    std::optional<QDateTime> completedAt{};
    OrderStatus status = OrderStatus::active;
    // Seconds spent active, counted by the engine's ticker.
    qint64 timeSpentSeconds = 0;
    qint64 actionSecondsRemaining = order.actionDurationSeconds;
    bool isActionTimerRunning = false;
    // Set when the running action timer reached zero.
    bool isActionTimerFinished = false;
    std::optional<QString> submissionProof{};
    // The proof photo as Base64 JPEG text.
    std::optional<QString> proofImageBase64{};
    // The verdict's note or the failure reason.
    std::optional<QString> directorNote{};
    bool assignedByDirector = false;
    std::optional<QString> assignedByPartnerCode{};
    std::optional<QString> assignedByPartnerId{};
    std::optional<QString> assignedByPartnerName{};

    // The fields copyWith may replace; an absent one keeps the old value, so
    // nothing can be cleared this way (returnedToQueue exists for that).
    struct Changes {
        std::optional<OrderStatus> status{};
        std::optional<QDateTime> completedAt{};
        std::optional<qint64> timeSpentSeconds{};
        std::optional<qint64> actionSecondsRemaining{};
        std::optional<bool> isActionTimerRunning{};
        std::optional<bool> isActionTimerFinished{};
        std::optional<QString> submissionProof{};
        std::optional<QString> proofImageBase64{};
        std::optional<QString> directorNote{};
        std::optional<bool> assignedByDirector{};
        std::optional<QString> assignedByPartnerCode{};
        std::optional<QString> assignedByPartnerId{};
        std::optional<QString> assignedByPartnerName{};
    };

    // Throws JsonReadError on a wrong kind, a malformed date or a missing `order` object.
    static ActiveOrder fromJson(const Json& json);
    Json toJson() const;

    // id, order, assignedAt and expiresAt are always kept.
    ActiveOrder copyWith(const Changes& changes) const;

    // A proof sent back to the Player: active again with a fresh action timer,
    // proof and completion cleared, `note` as the Director's note. The deadline
    // is not moved.
    ActiveOrder returnedToQueue(const QString& note) const;

    // Whole seconds until expiresAt, never below 0; 0 without a deadline.
    qint64 remainingSeconds(const QDateTime& now) const;

    // A fraction from 0.0 to 1.0 of the deadline window that has passed; without
    // a deadline window, 1.0 once completed and 0.0 otherwise.
    double deadlineProgressPercentage(const QDateTime& now) const;

    bool operator==(const ActiveOrder&) const = default;
};
