/*
 * Interprets the "since" value of a subscription or poll as a marker that says where in the
 * message cache to begin. SinceMarker::parse tries the keywords, then a message id, then unix
 * seconds, then a duration, and the first form that fits wins. Durations are summed in nanoseconds
 * and subtracted from the current time, so both time forms end up as whole unix seconds. Malformed
 * input travels back as nullopt through each helper.
 */
#include "support/relay_since.h"

#include "support/relay_message.h"

#include <cmath>
#include <limits>

namespace testrelay {

namespace {

// The match is exact and case-sensitive. Microseconds have three spellings because the micro sign
// (U+00B5) and the Greek mu (U+03BC) are different characters that look alike.
std::optional<long double> unitNanoseconds(const QString& unit) {
    if (unit == QLatin1String("ns"))
        return 1.0L;
    if (unit == QLatin1String("us") || unit == QStringLiteral("\u00b5s") || unit == QStringLiteral("\u03bcs"))
        return 1e3L;
    if (unit == QLatin1String("ms"))
        return 1e6L;
    if (unit == QLatin1String("s"))
        return 1e9L;
    if (unit == QLatin1String("m"))
        return 60e9L;
    if (unit == QLatin1String("h"))
        return 3600e9L;
    return std::nullopt;
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

std::optional<qint64> parseUnixSeconds(const QString& text) {
    // Base-10 digits with an optional leading sign, nothing else (no blanks), like the relay reads integers.
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    // toLongLong tolerates surrounding blanks, so " 5" converts successfully and has to be refused
    // here.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isAsciiDigit(text[i]) && !(i == 0 && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))))
            return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<qint64> parseDurationNanoseconds(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Zero is the one number accepted without a unit, with or without a sign.
    if (text.mid(i) == QLatin1String("0"))
        return 0;
    if (i == text.size())
        return std::nullopt;
    long double total = 0;
    // Each pass reads one number and its unit and adds it up: "1h30m" gives 3600e9 + 1800e9 =
    // 5400e9, the same as "1.5h". Digits may be missing on one side of the point, as in ".5s", but
    // not on both.
    while (i < text.size()) {
        const qsizetype numberStart = i;
        while (i < text.size() && isAsciiDigit(text[i]))
            ++i;
        const qsizetype integerDigits = i - numberStart;
        qsizetype fractionDigits = 0;
        if (i < text.size() && text[i] == QLatin1Char('.')) {
            ++i;
            const qsizetype fractionStart = i;
            while (i < text.size() && isAsciiDigit(text[i]))
                ++i;
            fractionDigits = i - fractionStart;
        }
        if (integerDigits == 0 && fractionDigits == 0)
            return std::nullopt;
        const long double number = text.mid(numberStart, i - numberStart).toDouble();
        const qsizetype unitStart = i;
        // The unit runs to the next digit or point, so a sign in the middle, as in "1h-30m", makes
        // the unknown unit "h-" and fails.
        while (i < text.size() && !isAsciiDigit(text[i]) && text[i] != QLatin1Char('.'))
            ++i;
        const auto unit = unitNanoseconds(text.mid(unitStart, i - unitStart));
        if (!unit)
            return std::nullopt;  // a missing or unknown unit ("1d" included)
        total += number * *unit;
        if (total > static_cast<long double>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
    }
    // The cast drops any fraction of a nanosecond: "1.5ns" becomes 1.
    const auto nanoseconds = static_cast<qint64>(total);
    return negative ? -nanoseconds : nanoseconds;
}

std::optional<SinceMarker> SinceMarker::parse(const QString& value, bool poll, qint64 nowMilliseconds) {
    SinceMarker marker;
    if (value.isEmpty()) {
        marker.kind = poll ? Kind::All : Kind::None;
        return marker;
    }
    if (value == QLatin1String("all")) {
        marker.kind = Kind::All;
        return marker;
    }
    if (value == QLatin1String("latest")) {
        marker.kind = Kind::Latest;
        return marker;
    }
    if (value == QLatin1String("none")) {
        marker.kind = Kind::None;
        return marker;
    }
    // Comes before the number test, so a value of exactly twelve digits is taken as an id, while
    // today's ten-digit unix times go on to the next step.
    if (isMessageId(value)) {
        marker.kind = Kind::AfterId;
        marker.id = value;
        return marker;
    }
    if (const auto seconds = parseUnixSeconds(value)) {
        marker.kind = Kind::FromTime;
        marker.time = *seconds;
        return marker;
    }
    if (const auto nanoseconds = parseDurationNanoseconds(value)) {
        marker.kind = Kind::FromTime;
        // Example: now 1700000000500 ms and "30s" give 1699999970.5, floored to 1699999970, so
        // messages from that whole second are included. Floating point also avoids qint64 overflow
        // when a large negative duration is subtracted.
        const long double fromSeconds =
            (static_cast<long double>(nowMilliseconds) * 1e6L - static_cast<long double>(*nanoseconds)) / 1e9L;
        marker.time = static_cast<qint64>(std::floor(fromSeconds));
        return marker;
    }
    return std::nullopt;
}

}  // namespace testrelay
