#include "core/security/secure_random.h"

#include <openssl/rand.h>

#include <cstring>
#include <stdexcept>

namespace {

void fill(unsigned char* buffer, int count) {
    if (RAND_bytes(buffer, count) != 1)
        throw std::runtime_error("the secure random source is unavailable");
}

quint32 draw32() {
    unsigned char raw[sizeof(quint32)];
    fill(raw, static_cast<int>(sizeof raw));
    quint32 value = 0;
    std::memcpy(&value, raw, sizeof value);
    return value;
}

}  // namespace

QByteArray SecureRandom::bytes(int count) {
    if (count <= 0)
        return {};
    QByteArray result(count, Qt::Uninitialized);
    fill(reinterpret_cast<unsigned char*>(result.data()), count);
    return result;
}

quint32 SecureRandom::uniform(quint32 bound) {
    Q_ASSERT(bound > 0);
    if (bound <= 1)
        return 0;
    // 2^32 mod bound: the draws below this lie in an incomplete last round of
    // residues and would make the small results more likely, so they are drawn
    // again (fewer than half of all draws even in the worst case).
    const quint32 threshold = static_cast<quint32>(-bound) % bound;
    for (;;) {
        const quint32 value = draw32();
        if (value >= threshold)
            return value % bound;
    }
}
