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

    // The plaintext of an envelope. Throws EncryptionError when the envelope is
    // malformed or its padding does not check out (which is how a wrong
    // passphrase shows in nearly every case). Invalid UTF-8 in the decrypted
    // bytes becomes U+FFFD rather than failing.
    static QString decryptString(const QString& envelope, const QString& passphrase);
};
