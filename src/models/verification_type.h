/*
 * Declares the proof kinds with their names, listed in enumerator order; a new kind needs its name
 * at the same position.
 */
#pragma once

#include <QString>

#include <optional>

// What proves that a directive was done.
enum class VerificationType { honorCheck, noteProof, photoProof, timerOnly };

inline constexpr const char* const verificationTypeNames[] = {"honorCheck", "noteProof", "photoProof", "timerOnly"};

QString valueName(VerificationType value);
std::optional<VerificationType> verificationTypeFromName(const QString& name);
