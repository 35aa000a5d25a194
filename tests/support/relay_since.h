#pragma once
#include <QString>

#include <optional>

namespace testrelay {

// Which cached messages a subscription or poll asks for.
struct SinceMarker {
    enum class Kind { All, Latest, None, AfterId, FromTime };
    Kind kind = Kind::None;
    QString id;       // AfterId: exclusive; an unknown id means all
    qint64 time = 0;  // FromTime: unix seconds, inclusive

    // Empty means "none" for a stream and "all" for a poll. Tried in the relay's order:
    // all, latest, none, a 12-character id, integer unix seconds, a duration back from now.
    // nullopt for anything else (the relay answers 400 code 40008).
    static std::optional<SinceMarker> parse(const QString& value, bool poll, qint64 nowMilliseconds);
};

// Durations as the relay's language writes them: "30s", "1h30m", "1.5h", "-2m", "0";
// units ns, us, µs, ms, s, m, h (no days). Nanoseconds, or nullopt when malformed or out of range.
std::optional<qint64> parseDurationNanoseconds(const QString& text);

}  // namespace testrelay
