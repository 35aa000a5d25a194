#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

// A JSON value could not be read as the record it should be.
class JsonReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The strict readers every record uses: a missing key or null takes the
// default; a present value of the wrong kind throws JsonReadError.
namespace jsonread {

// The value under key, or null when it is missing or JSON null; throws when
// `object` itself is not an object.
const Json* find(const Json& object, const char* key);

// Requires `value` to be a JSON object.
void requireObject(const Json& value, const char* what);

QString text(const Json& object, const char* key, const QString& fallback = {});
std::optional<QString> optionalText(const Json& object, const char* key);
// Integral or fractional number, truncated toward zero and saturated at the 64-bit range.
qint64 integer(const Json& object, const char* key, qint64 fallback = 0);
std::optional<qint64> optionalInteger(const Json& object, const char* key);
bool flag(const Json& object, const char* key, bool fallback = false);

// A list whose elements must all be text.
QStringList textList(const Json& object, const char* key);
// A list whose elements are taken in their text form (3 becomes "3", true becomes "true").
QStringList textListLoose(const Json& object, const char* key);

// A date that must parse when present (throws on malformed text).
std::optional<QDateTime> optionalDate(const Json& object, const char* key);
QDateTime date(const Json& object, const char* key, const QDateTime& fallback);
// A date that takes the fallback when its text does not parse; a non-text value still throws.
std::optional<QDateTime> optionalDateLenient(const Json& object, const char* key,
                                             std::optional<QDateTime> fallback = std::nullopt);

// The number truncated toward zero and saturated (shared by integer()).
qint64 truncateNumber(const Json& number);

// Enumerations: the value name matched exactly, anything else (also a value
// that is not text) takes the fallback.
template <typename Enum, size_t N>
Enum enumeration(const Json& object, const char* key, const char* const (&names)[N], Enum fallback) {
    const Json* value = find(object, key);
    if (!value || !value->is_string())
        return fallback;
    const std::string& name = value->get_ref<const std::string&>();
    for (size_t i = 0; i < N; ++i)
        if (name == names[i])
            return static_cast<Enum>(i);
    return fallback;
}

// Each element read by `read` (which receives an object); missing gives an
// empty list. `List` is any list with reserve() and append().
template <typename T, typename List = QList<T>>
List records(const Json& object, const char* key, const std::function<T(const Json&)>& read) {
    List result;
    const Json* value = find(object, key);
    if (!value)
        return result;
    if (!value->is_array())
        throw JsonReadError(std::string("'") + key + "' is not a list");
    result.reserve(static_cast<qsizetype>(value->size()));
    for (const Json& element : *value) {
        requireObject(element, key);
        result.append(read(element));
    }
    return result;
}

}  // namespace jsonread

namespace jsonwrite {
Json text(const QString& value);
Json optionalText(const std::optional<QString>& value);
Json textList(const QStringList& values);
Json date(const QDateTime& value);
Json optionalDate(const std::optional<QDateTime>& value);
// Any list of records with toJson().
template <typename List>
Json records(const List& values) {
    Json list = Json::array();
    for (const auto& value : values)
        list.push_back(value.toJson());
    return list;
}
}  // namespace jsonwrite
