#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// Raised when an encryption envelope cannot be opened (or, in practice never,
// when the cipher or the random source refuses to work).
class EncryptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns a text into a self-contained encrypted text under a passphrase and back.
// The envelope is Base64 of the compact JSON {"iv": Base64(16 bytes),
// "data": Base64(AES-256-CBC/PKCS#7 ciphertext)}, the key the SHA-256 of the
// passphrase's UTF-8 bytes, so a receiver needs nothing but the passphrase.
class EncryptionHelper {
public:
    EncryptionHelper() = delete;

    // The 32-byte key: SHA-256 of the passphrase's UTF-8 bytes, exactly as given.
    static QByteArray deriveKey(const QString& passphrase);

    // The envelope text (pure ASCII), with a fresh random IV on every call.
    static QString encryptString(const QString& plaintext, const QString& passphrase);
    // The same envelope for UTF-8 bytes, as ASCII bytes: what goes on the wire
    // without passing through a QString. Bytes handed over by move are
    // enciphered in place.
    static QByteArray encryptUtf8(QByteArray plaintext, const QString& passphrase);

    // The plaintext of an envelope. Throws EncryptionError when the envelope is
    // malformed or its padding does not check out (which is how a wrong
    // passphrase shows in nearly every case). Invalid UTF-8 in the decrypted
    // bytes becomes U+FFFD rather than failing.
    static QString decryptString(const QString& envelope, const QString& passphrase);

    // An envelope taken apart once, so that several passphrases can be tried
    // on it without decoding it again for each.
    struct Envelope {
        QByteArray iv;
        QByteArray ciphertext;
    };
    // Throws EncryptionError as decryptString does for a malformed envelope.
    static Envelope readEnvelope(const QString& envelope);
    // decryptString on an envelope already read. A wrong passphrase is told
    // from the last block alone, before the rest is deciphered.
    static QString open(const Envelope& envelope, const QString& passphrase);

    // What tells one envelope from every other without opening it: its
    // initialisation vector as the compact form writes it, with the text's
    // length. Empty when the text does not begin in the compact form.
    static QString envelopeTag(const QString& envelope);
    static QString envelopeTag(const QByteArray& envelope);
};
