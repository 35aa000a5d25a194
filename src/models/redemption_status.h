#pragma once

#include <QString>

#include <optional>

// The state of a Player's request for a reward. Nothing returns a request to pending.
enum class RedemptionStatus { pending, approved, claimed, rejected };

inline constexpr const char* const redemptionStatusNames[] = {"pending", "approved", "claimed", "rejected"};

QString valueName(RedemptionStatus value);
std::optional<RedemptionStatus> redemptionStatusFromName(const QString& name);
// The printed form, "RedemptionStatus." followed by the value name.
QString displayText(RedemptionStatus value);
