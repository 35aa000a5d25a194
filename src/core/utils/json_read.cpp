#include "core/utils/json_read.h"

#include "core/utils/dates.h"

#include <cmath>
#include <limits>

Json parseJson(const QString& text) {
    try {
        return Json::parse(text.toStdString());
    } catch (const Json::exception& error) {
        throw JsonReadError(error.what());
    }
}

QString dumpJson(const Json& value) {
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

namespace jsonread {

namespace {
[[noreturn]] void wrongKind(const char* key, const char* expected) {
    throw JsonReadError(std::string("'") + key + "' is not " + expected);
}
}  // namespace

const Json* find(const Json& object, const char* key) {
    requireObject(object, "record");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

void requireObject(const Json& value, const char* what) {
    if (!value.is_object())
        throw JsonReadError(std::string(what) + " is not an object");
}

QString text(const Json& object, const char* key, const QString& fallback) {
    return optionalText(object, key).value_or(fallback);
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongKind(key, "text");
    return QString::fromStdString(value->get_ref<const std::string&>());
}

qint64 truncateNumber(const Json& number) {
    if (number.is_number_integer()) {
        if (number.is_number_unsigned()) {
            const auto value = number.get<std::uint64_t>();
            return value > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())
                       ? std::numeric_limits<qint64>::max()
                       : static_cast<qint64>(value);
        }
        return number.get<std::int64_t>();
    }
    const double value = std::trunc(number.get<double>());
    if (std::isnan(value))
        return 0;
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

qint64 integer(const Json& object, const char* key, qint64 fallback) {
    return optionalInteger(object, key).value_or(fallback);
}

std::optional<qint64> optionalInteger(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        wrongKind(key, "a number");
    return truncateNumber(*value);
}

bool flag(const Json& object, const char* key, bool fallback) {
    const Json* value = find(object, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        wrongKind(key, "a flag");
    return value->get<bool>();
}

namespace {
const Json* listValue(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (value && !value->is_array())
        wrongKind(key, "a list");
    return value;
}
}  // namespace

QStringList textList(const Json& object, const char* key) {
    QStringList result;
    if (const Json* value = listValue(object, key)) {
        for (const Json& element : *value) {
            if (!element.is_string())
                wrongKind(key, "a list of texts");
            result.append(QString::fromStdString(element.get_ref<const std::string&>()));
        }
    }
    return result;
}

QStringList textListLoose(const Json& object, const char* key) {
    QStringList result;
    if (const Json* value = listValue(object, key)) {
        for (const Json& element : *value)
            result.append(element.is_string() ? QString::fromStdString(element.get_ref<const std::string&>())
                                              : dumpJson(element));
    }
    return result;
}

std::optional<QDateTime> optionalDate(const Json& object, const char* key) {
    const std::optional<QString> value = optionalText(object, key);
    if (!value)
        return std::nullopt;
    const std::optional<QDateTime> parsed = dates::parseIso(*value);
    if (!parsed)
        throw JsonReadError(std::string("'") + key + "' is not a date");
    return parsed;
}

QDateTime date(const Json& object, const char* key, const QDateTime& fallback) {
    return optionalDate(object, key).value_or(fallback);
}

std::optional<QDateTime> optionalDateLenient(const Json& object, const char* key, std::optional<QDateTime> fallback) {
    const std::optional<QString> value = optionalText(object, key);
    if (!value)
        return fallback;
    const std::optional<QDateTime> parsed = dates::parseIso(*value);
    return parsed ? parsed : fallback;
}

}  // namespace jsonread

namespace jsonwrite {
Json text(const QString& value) { return Json(value.toStdString()); }
Json optionalText(const std::optional<QString>& value) { return value ? text(*value) : Json(nullptr); }
Json textList(const QStringList& values) {
    Json list = Json::array();
    for (const QString& value : values)
        list.push_back(value.toStdString());
    return list;
}
Json date(const QDateTime& value) { return text(dates::toIsoLocal(value)); }
Json optionalDate(const std::optional<QDateTime>& value) { return value ? date(*value) : Json(nullptr); }
}  // namespace jsonwrite
