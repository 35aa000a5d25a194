#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The key two devices agree on over a channel anyone may read: each draws an
// X25519 key pair and sends the public half; both then compute one shared
// value that no reader of the two public halves can, and turn it into the
// pair's secret with HKDF-SHA256. Keys travel as standard Base64 of their
// 32 raw bytes.
class KeyAgreement {
public:
    KeyAgreement() = delete;

    static constexpr qsizetype kKeySize = 32;

    struct KeyPair {
        QByteArray privateKey;  // raw, 32 bytes
        QByteArray publicKey;   // raw, 32 bytes
    };

    // A fresh key pair. Throws std::runtime_error when the random source or
    // the library fails, rather than handing out a weak key.
    static KeyPair generate();
    // The public half of a stored private key; none when it is no key.
    static std::optional<QByteArray> publicKeyOf(const QByteArray& privateKey);

    // The shared value of an own private key and a partner's public key.
    // None for anything that is not a key, and for a public key of small
    // order (every such key gives the same all-zero value, known to anyone).
    static std::optional<QByteArray> sharedValue(const QByteArray& privateKey, const QByteArray& peerPublicKey);

    // The pair's secret as a passphrase text: HKDF-SHA256 of the shared
    // value, salted by `salt` and bound to both pairing codes (in either
    // order: both sides compute the same), 32 bytes in unpadded Base64url.
    static QString pairSecret(const QByteArray& sharedValue, const QString& salt, const QString& codeA,
                              const QString& codeB);

    // Base64 of a raw key, and back: none unless exactly 32 bytes decode.
    static QString encodeKey(const QByteArray& key);
    static std::optional<QByteArray> decodeKey(const QString& text);
};
