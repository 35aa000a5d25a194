#include "core/utils/json_read.h"

#include "core/utils/bounded_json.h"
#include "core/utils/dates.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

Json parseJson(const QString& text) {
    // Every text parsed here may come from a partner, a file or a store they
    // filled, so it takes the bounded parse.
    const std::string utf8 = text.toStdString();
    return boundedjson::parse(utf8);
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

// A record's fields are read in the order they were written, so the search
// for a key starts just after the one found last in the same object: each
// field is then found at the first look instead of after half the others
// (the keys of an object are unique, so where the search starts never
// changes what it finds). The remembered object is only compared, never
// read: a new object at the same address starts somewhere harmless.
const Json* find(const Json& object, const char* key) {
    requireObject(object, "record");
    const Json::object_t& members = object.get_ref<const Json::object_t&>();
    thread_local const Json::object_t* lastObject = nullptr;
    thread_local std::size_t nextIndex = 0;
    const std::size_t count = members.size();
    const std::size_t start = lastObject == &members && nextIndex < count ? nextIndex : 0;
    const std::string_view wanted(key);
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t at = start + step < count ? start + step : start + step - count;
        const auto& member = *(members.begin() + static_cast<std::ptrdiff_t>(at));
        if (member.first == wanted) {
            lastObject = &members;
            nextIndex = at + 1;
            return member.second.is_null() ? nullptr : &member.second;
        }
    }
    return nullptr;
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

namespace {
// Nearly every stored date is in the form the records write, and a long
// history holds thousands of them: that form is read without the general
// pattern. Anything else, including a written-form text that does not make a
// valid local time, goes to the general reader, which has the last word.
std::optional<QDateTime> parseWrittenForm(const std::string& text) {
    // yyyy-MM-ddTHH:mm:ss.zzz
    static constexpr char shape[] = "dddd-dd-ddTdd:dd:dd.ddd";
    if (text.size() != sizeof(shape) - 1)
        return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i])
            return std::nullopt;
    }
    auto number = [&text](size_t from, size_t length) {
        int value = 0;
        for (size_t i = from; i < from + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    // Near a daylight-saving change the platform may take a repeated wall
    // time for either of its instants: there the one rule of local times
    // decides. Elsewhere (nearly always) the offset is the same hours around.
    constexpr int nearChangeSeconds = 3 * 3600;
    const int offset = local.offsetFromUtc();
    if (local.addSecs(-nearChangeSeconds).offsetFromUtc() != offset ||
        local.addSecs(nearChangeSeconds).offsetFromUtc() != offset)
        return dates::localWallTime(date, time);
    return local;
}

// The date under key when it is text: none when missing, an empty optional
// inside when the text is no date. A value of another kind throws.
std::optional<std::optional<QDateTime>> dateText(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongKind(key, "text");
    const std::string& text = value->get_ref<const std::string&>();
    if (std::optional<QDateTime> written = parseWrittenForm(text))
        return written;
    const std::optional<QDateTime> parsed = dates::parseIso(QString::fromStdString(text));
    if (!parsed)
        return std::optional<QDateTime>();
    return std::optional<QDateTime>(*parsed);
}
}  // namespace

std::optional<QDateTime> optionalDate(const Json& object, const char* key) {
    const std::optional<std::optional<QDateTime>> value = dateText(object, key);
    if (!value)
        return std::nullopt;
    if (!*value)
        throw JsonReadError(std::string("'") + key + "' is not a date");
    return *value;
}

QDateTime date(const Json& object, const char* key, const QDateTime& fallback) {
    return optionalDate(object, key).value_or(fallback);
}

std::optional<QDateTime> optionalDateLenient(const Json& object, const char* key, std::optional<QDateTime> fallback) {
    const std::optional<std::optional<QDateTime>> value = dateText(object, key);
    return value && *value ? *value : fallback;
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
Json date(const QDateTime& value) {
    // The same text as dates::toIsoLocal, without building a format per date:
    // a long history writes thousands of them on every save.
    // A date computed here (a far deadline) may pass the range as well.
    const QDateTime local = dates::clampToWritableRange(value);
    const QDate day = local.date();
    if (!local.isValid() || day.year() < 1 || day.year() > 9999)
        return text(dates::toIsoLocal(value));
    const QTime time = local.time();
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d.%03d", day.year(),
                                     day.month(), day.day(), time.hour(), time.minute(), time.second(), time.msec());
    return Json(std::string(buffer, static_cast<size_t>(length)));
}
Json optionalDate(const std::optional<QDateTime>& value) { return value ? date(*value) : Json(nullptr); }
}  // namespace jsonwrite
