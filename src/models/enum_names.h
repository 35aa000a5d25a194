/*
 * Converts enumerators to names and back by position, so a name table must follow its
 * enumeration's order from 0.
 */
#pragma once

#include <QString>

#include <cstddef>
#include <optional>

// Name lookups shared by the enumerations of the records.
namespace enumnames {

template <typename Enum, std::size_t N>
QString nameOf(Enum value, const char* const (&names)[N]) {
    // A negative value becomes a huge index here and gets the empty string too.
    const auto index = static_cast<std::size_t>(value);
    return index < N ? QString::fromLatin1(names[index]) : QString();
}

template <typename Enum, std::size_t N>
std::optional<Enum> valueOf(const QString& name, const char* const (&names)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return static_cast<Enum>(i);
    return std::nullopt;
}

}  // namespace enumnames
