#pragma once

// The symbols a pairing code is made of ("KX7P-4M2Q": two groups of four),
// without the letters and digits that read alike (0/O, 1/I/L).
namespace PairingCode {

inline constexpr char kAlphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline constexpr int kSymbols = 8;

constexpr int alphabetSize() { return static_cast<int>(sizeof(kAlphabet)) - 1; }

}  // namespace PairingCode
