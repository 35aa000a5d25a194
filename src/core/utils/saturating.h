#pragma once

#include <QtNumeric>

#include <limits>

// Token and counter arithmetic that cannot overflow: amounts come from packs
// and partners, so any 64-bit value may arrive.
inline qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (qAddOverflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

inline qint64 saturatingNegate(qint64 value) {
    return value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -value;
}
