/*
 * Runs the X25519 exchange and the HKDF step through OpenSSL's EVP interface, with OpenSSL objects
 * held in unique_ptrs so that early exits free them. The steps chain: generate yields raw keys,
 * sharedValue combines one side's private key with the other side's public key, and pairSecret
 * turns that value into text. No state is kept between calls. Unusable key input comes back as an
 * empty optional, while failures in generate and pairSecret throw.
 */
#include "core/security/key_agreement.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PKeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using Kdf = std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)>;
using KdfContext = std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)>;

// A failure stays in OpenSSL's per-thread queue, where the next TLS read on
// the thread would take it for its own; it is reported by the result alone.
template <typename T>
T failed(T value) {
    ERR_clear_error();
    return value;
}

const unsigned char* bytesOf(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

// Null either for a wrong length, before OpenSSL is asked, or when OpenSSL refuses the bytes and
// leaves errors queued. Callers cannot tell the two apart, so they return through failed() in both
// cases.
PKey privateKeyFrom(const QByteArray& raw) {
    if (raw.size() != KeyAgreement::kKeySize)
        return PKey(nullptr, &EVP_PKEY_free);
    return PKey(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytesOf(raw), size_t(raw.size())),
                &EVP_PKEY_free);
}

// Borrows the key without freeing it. `length` goes in as the buffer's capacity and comes back as
// the bytes written, hence the second check before the uninitialised buffer is handed out.
std::optional<QByteArray> rawPublicKey(EVP_PKEY* key) {
    QByteArray out(KeyAgreement::kKeySize, Qt::Uninitialized);
    size_t length = size_t(out.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(out.data()), &length) != 1 ||
        length != size_t(KeyAgreement::kKeySize))
        return failed(std::optional<QByteArray>());
    return out;
}

// " ab12-cd34 " becomes "AB12CD34", so codes typed with other case or dashes still lead to the
// same secret. Spaces inside the code stay.
QString normalisedCode(const QString& code) { return code.trimmed().toUpper().remove(QLatin1Char('-')); }

}  // namespace

KeyAgreement::KeyPair KeyAgreement::generate() {
    PKeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1) {
        ERR_clear_error();
        throw std::runtime_error("no key pair could be drawn");
    }
    // Ownership is taken only after key generation has succeeded; from here on the throws below
    // free the key.
    const PKey key(made, &EVP_PKEY_free);
    KeyPair pair{QByteArray(kKeySize, Qt::Uninitialized), QByteArray()};
    size_t length = size_t(kKeySize);
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(pair.privateKey.data()), &length) !=
            1 ||
        length != size_t(kKeySize)) {
        ERR_clear_error();
        throw std::runtime_error("no key pair could be drawn");
    }
    const std::optional<QByteArray> publicKey = rawPublicKey(key.get());
    if (!publicKey)
        throw std::runtime_error("no key pair could be drawn");
    pair.publicKey = *publicKey;
    return pair;
}

std::optional<QByteArray> KeyAgreement::publicKeyOf(const QByteArray& privateKey) {
    const PKey key = privateKeyFrom(privateKey);
    if (!key)
        return failed(std::optional<QByteArray>());
    return rawPublicKey(key.get());
}

std::optional<QByteArray> KeyAgreement::sharedValue(const QByteArray& privateKey, const QByteArray& peerPublicKey) {
    if (peerPublicKey.size() != kKeySize)
        return std::nullopt;
    const PKey own = privateKeyFrom(privateKey);
    // Both keys are built before either is tested, so one call to failed() clears whatever errors
    // the two attempts queued.
    const PKey peer(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytesOf(peerPublicKey), size_t(peerPublicKey.size())),
        &EVP_PKEY_free);
    if (!own || !peer)
        return failed(std::optional<QByteArray>());
    PKeyContext context(EVP_PKEY_CTX_new(own.get(), nullptr), &EVP_PKEY_CTX_free);
    QByteArray shared(kKeySize, Qt::Uninitialized);
    size_t length = size_t(shared.size());
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(context.get(), reinterpret_cast<unsigned char*>(shared.data()), &length) != 1 ||
        length != size_t(kKeySize))
        return failed(std::optional<QByteArray>());
    // The derivation itself succeeded here, so no error is queued and a plain empty result is
    // enough.
    if (std::all_of(shared.cbegin(), shared.cend(), [](char byte) { return byte == 0; }))
        return std::nullopt;
    return shared;
}

QString KeyAgreement::pairSecret(const QByteArray& sharedValue, const QString& salt, const QString& codeA,
                                 const QString& codeB) {
    // Normalising comes before sorting: "a1-1" and "B2-2" give "A11" then "B22" on both devices,
    // whereas the raw texts would sort the other way round, since lower case follows upper case.
    const QString first = std::min(normalisedCode(codeA), normalisedCode(codeB));
    const QString second = std::max(normalisedCode(codeA), normalisedCode(codeB));
    QByteArray info = QByteArrayLiteral("quenvix pair key v1|") + first.toUtf8() + '|' + second.toUtf8();
    QByteArray saltBytes = salt.toUtf8();
    // Shares its bytes with the caller's array until the non-const data() call below detaches it,
    // so the wipe after the derivation clears this copy and leaves the caller's value intact.
    QByteArray key = sharedValue;

    const Kdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
    const KdfContext context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr, &EVP_KDF_CTX_free);
    char digest[] = "SHA256";
    // The parameters hold pointers, not copies: digest, key, saltBytes and info must stay alive
    // and unresized until the derive call returns.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, key.data(), size_t(key.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, saltBytes.data(), size_t(saltBytes.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), size_t(info.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(kKeySize, Qt::Uninitialized);
    const bool derived = context && EVP_KDF_derive(context.get(), reinterpret_cast<unsigned char*>(out.data()),
                                                   size_t(out.size()), params) == 1;
    // Done before the result is tested, so that the copy is wiped on the throwing path too.
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    if (!derived) {
        ERR_clear_error();
        throw std::runtime_error("the pair's key could not be derived");
    }
    // 32 bytes make 43 characters once the trailing '=' is dropped.
    return QString::fromLatin1(out.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString KeyAgreement::encodeKey(const QByteArray& key) { return QString::fromLatin1(key.toBase64()); }

std::optional<QByteArray> KeyAgreement::decodeKey(const QString& text) {
    // Characters outside Latin-1 turn into '?', which is not in the Base64 alphabet, so the strict
    // decoding refuses them instead of skipping them.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kKeySize)
        return std::nullopt;
    return decoded.decoded;
}
