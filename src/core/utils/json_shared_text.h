#pragma once

#include "core/utils/json.h"

#include <QString>

#include <cstddef>
#include <optional>

// Reading fields whose values recur from record to record (titles,
// categories, reasons, names, a partner's id): equal short texts read on one
// thread share one buffer, so a history of ten thousand entries keeps each
// title once instead of ten thousand times. Otherwise exactly
// jsonread::text() and jsonread::optionalText(): a missing key or null takes
// the fallback, a value that is not text throws JsonReadError.
namespace jsonread {

QString sharedText(const Json& object, const char* key, const QString& fallback = {});
std::optional<QString> optionalSharedText(const Json& object, const char* key);

// The longest UTF-8 text that is shared (longer ones are read as they are),
// and how many distinct texts each thread remembers; the memory starts over
// when it fills, so it never grows with the data.
inline constexpr std::size_t kSharedTextMaxBytes = 256;
inline constexpr std::size_t kSharedTextPoolSize = 4096;

}  // namespace jsonread
