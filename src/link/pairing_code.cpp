/*
 * Draws random codes, secrets and device ids from one shared helper, and handles typed pairing
 * codes in two steps: normalise() only reshapes the text, and isWellFormed() then decides whether
 * it is a code.
 */
#include "link/pairing_code.h"

#include "core/security/secure_random.h"

#include <QLatin1String>

namespace {

constexpr char kSecretAlphabet[] = "23456789abcdefghjkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ";
constexpr char kDeviceIdAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// Taking the array by reference keeps its length N known at compile time. A count of zero or less
// gives an empty string.
template <size_t N>
QString randomSymbols(const char (&alphabet)[N], int count) {
    constexpr quint32 size = N - 1;  // without the terminating zero
    QString result;
    result.reserve(qMax(count, 0));
    for (int i = 0; i < count; ++i)
        result.append(QLatin1Char(alphabet[SecureRandom::uniform(size)]));
    return result;
}

}  // namespace

namespace PairingCode {

QString random() {
    constexpr int half = kSymbols / 2;
    return randomSymbols(kAlphabet, half) + QLatin1Char('-') + randomSymbols(kAlphabet, half);
}

QString normalise(const QString& typed) {
    QString symbols;
    symbols.reserve(typed.size());
    for (const QChar c : typed)
        if (!c.isSpace() && c != QLatin1Char('-'))
            symbols.append(c.toUpper());
    // "kx7p 4m2q" becomes "KX7P-4M2Q"; four symbols or fewer stay without a dash.
    if (symbols.size() > 4)
        symbols.insert(4, QLatin1Char('-'));
    return symbols;
}

bool isWellFormed(const QString& code) {
    // The length is tested first because at(4) needs an index inside the string.
    if (code.size() != 9 || code.at(4) != QLatin1Char('-'))
        return false;
    const QLatin1String alphabet(kAlphabet);
    for (int i = 0; i < code.size(); ++i)
        if (i != 4 && !alphabet.contains(code.at(i)))
            return false;
    return true;
}

QString randomSecret(int length) { return randomSymbols(kSecretAlphabet, length); }

QString randomDeviceId() { return randomSymbols(kDeviceIdAlphabet, 8); }

}  // namespace PairingCode
