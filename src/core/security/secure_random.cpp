#include "core/security/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// Straight from the kernel's generator, the one OpenSSL seeds from: asking
// OpenSSL instead sets up its own generator on first use, a millisecond or
// two on the UI thread at start-up (the link's placeholder identity draws
// the first values), and meanwhile contends with the TLS set-up on its thread.
void fill(unsigned char* buffer, int count) {
    int done = 0;
    while (done < count) {
        const ssize_t got = getrandom(buffer + done, static_cast<size_t>(count - done), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw std::runtime_error("the secure random source is unavailable");
        done += static_cast<int>(got);
    }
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
