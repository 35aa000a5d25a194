#pragma once

#include <QString>

// The symbols a pairing code is made of ("KX7P-4M2Q": two groups of four),
// without the letters and digits that read alike (0/O, 1/I/L), and the
// identity values the link draws, all from the secure random source.
namespace PairingCode {

inline constexpr char kAlphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline constexpr int kSymbols = 8;

constexpr int alphabetSize() { return static_cast<int>(sizeof(kAlphabet)) - 1; }

// A fresh code: four symbols, a dash and four symbols.
QString random();
// A typed partner code written as codes are shown: trimmed, upper-cased,
// without blanks, its dash after the fourth symbol.
QString normalise(const QString& typed);
// Four symbols, a dash and four symbols of the code alphabet.
bool isWellFormed(const QString& code);

// A secret of `length` symbols of both cases, without the ones that read alike.
QString randomSecret(int length = 10);
// A device id: eight upper-case symbols.
QString randomDeviceId();

}  // namespace PairingCode
