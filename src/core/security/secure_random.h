#pragma once

#include <QByteArray>
#include <QtGlobal>

// Draws from the operating system's cryptographically secure source (the
// kernel's, through getrandom). Used wherever a value must not be guessable: initialisation
// vectors, pairing codes, passphrases, device ids.
class SecureRandom {
public:
    // `count` fresh random bytes; an empty array for a count of zero or less.
    // Throws std::runtime_error when the source cannot deliver, rather than
    // handing out bytes that are not random.
    static QByteArray bytes(int count);

    // A value uniform in [0, bound), without the bias that a plain modulo of a
    // 32-bit draw would give. `bound` must be greater than zero (0 gives 0).
    static quint32 uniform(quint32 bound);
};
