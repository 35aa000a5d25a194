#pragma once

#include <QString>

#include <optional>

// The state of an ActiveOrder. The engine itself only sets active, underReview,
// completed and failed; the others arrive through stored or received JSON.
enum class OrderStatus { pending, active, paused, underReview, completed, failed, cancelled };

// Value names in declared order; they are what travels and is stored.
inline constexpr const char* const orderStatusNames[] = {"pending",   "active", "paused",   "underReview",
                                                         "completed", "failed", "cancelled"};

QString valueName(OrderStatus value);
// The value with exactly this name (case matters), or none.
std::optional<OrderStatus> orderStatusFromName(const QString& name);
