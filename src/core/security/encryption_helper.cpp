#include "core/security/encryption_helper.h"

#include "core/security/secure_random.h"
#include "core/utils/json.h"

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr qsizetype kBlockSize = 16;
constexpr qsizetype kIvSize = 16;
constexpr qsizetype kKeySize = 32;
// EVP takes int lengths; longer inputs go through the cipher in pieces.
constexpr qsizetype kMaxChunk = qsizetype(1) << 30;

[[noreturn]] void fail(const char* reason) { throw EncryptionError(reason); }

// Wipes the key copy when the operation ends, however it ends.
struct KeyBytes {
    QByteArray bytes;
    ~KeyBytes() { OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size())); }
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes.constData()); }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        fail("the cipher is unavailable");
    return context;
}

const std::array<bool, 256>& base64Alphabet() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> result{};
        for (unsigned char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"))
            result[c] = true;
        return result;
    }();
    return table;
}

// Standard Base64 exactly as written by the encrypting side: a length that is a
// multiple of four, only A-Z a-z 0-9 + /, and "=" only as one or two final
// padding characters. Qt's decoder alone lets missing padding, URL-safe
// characters and padding in the middle pass, so the form is checked first.
std::optional<QByteArray> decodeStrictBase64(QByteArrayView text) {
    const qsizetype size = text.size();
    if (size % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    while (padding < 2 && padding < size && text[size - 1 - padding] == '=')
        ++padding;
    const auto& alphabet = base64Alphabet();
    const qsizetype payload = size - padding;
    for (qsizetype i = 0; i < payload; ++i) {
        if (!alphabet[static_cast<unsigned char>(text[i])])
            return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::Base64Encoding |
                                                                          QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

QByteArray decodeMember(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        fail("the envelope lacks a text member it needs");
    const auto& text = it->get_ref<const std::string&>();
    auto decoded = decodeStrictBase64(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!decoded)
        fail("an envelope member is not Base64");
    return std::move(*decoded);
}

// Runs the whole input through an initialised context, in pieces small enough
// for EVP, then finishes (which adds or checks the padding).
QByteArray runCipher(EVP_CIPHER_CTX* context, QByteArrayView input, bool encrypt) {
    QByteArray output(input.size() + kBlockSize, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    const auto* in = reinterpret_cast<const unsigned char*>(input.data());
    qsizetype written = 0;
    for (qsizetype offset = 0; offset < input.size();) {
        const int chunk = static_cast<int>(std::min(kMaxChunk, input.size() - offset));
        int produced = 0;
        const int ok = encrypt ? EVP_EncryptUpdate(context, out + written, &produced, in + offset, chunk)
                               : EVP_DecryptUpdate(context, out + written, &produced, in + offset, chunk);
        if (ok != 1)
            fail("the cipher failed");
        written += produced;
        offset += chunk;
    }
    int produced = 0;
    const int ok = encrypt ? EVP_EncryptFinal_ex(context, out + written, &produced)
                           : EVP_DecryptFinal_ex(context, out + written, &produced);
    if (ok != 1)
        fail(encrypt ? "the cipher failed" : "the padding is malformed");
    output.truncate(written + produced);
    return output;
}

QByteArray newIv() {
    try {
        return SecureRandom::bytes(static_cast<int>(kIvSize));
    } catch (const std::runtime_error& error) {
        throw EncryptionError(error.what());
    }
}

std::string base64Text(const QByteArray& bytes) {
    const QByteArray encoded = bytes.toBase64();
    return std::string(encoded.constData(), static_cast<size_t>(encoded.size()));
}

}  // namespace

QByteArray EncryptionHelper::deriveKey(const QString& passphrase) {
    return QCryptographicHash::hash(passphrase.toUtf8(), QCryptographicHash::Sha256);
}

QString EncryptionHelper::encryptString(const QString& plaintext, const QString& passphrase) {
    const KeyBytes key{deriveKey(passphrase)};
    const QByteArray iv = newIv();

    const CipherContext context = newContext();
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1)
        fail("the cipher failed");
    const QByteArray ciphertext = runCipher(context.get(), plaintext.toUtf8(), true);

    Json envelope = Json::object();
    envelope["iv"] = base64Text(iv);
    envelope["data"] = base64Text(ciphertext);
    const std::string json = envelope.dump();
    const QByteArray outer =
        QByteArray::fromRawData(json.data(), static_cast<qsizetype>(json.size())).toBase64();
    return QString::fromLatin1(outer);
}

QString EncryptionHelper::decryptString(const QString& envelope, const QString& passphrase) {
    const KeyBytes key{deriveKey(passphrase)};

    // A character outside Latin-1 turns into '?', which the Base64 check rejects.
    const auto jsonBytes = decodeStrictBase64(envelope.toLatin1());
    if (!jsonBytes)
        fail("the envelope is not Base64");

    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString jsonText = utf8.decode(*jsonBytes);
    if (utf8.hasError())
        fail("the envelope is not UTF-8");
    Q_UNUSED(jsonText);

    // The bytes are valid UTF-8 now, so parsing them is parsing that text.
    const Json object = Json::parse(jsonBytes->cbegin(), jsonBytes->cend(), nullptr, false);
    if (!object.is_object())
        fail("the envelope is not a JSON object");

    const QByteArray iv = decodeMember(object, "iv");
    if (iv.size() != kIvSize)
        fail("the initialisation vector has the wrong length");
    const QByteArray ciphertext = decodeMember(object, "data");
    if (ciphertext.isEmpty() || ciphertext.size() % kBlockSize != 0)
        fail("the ciphertext has the wrong length");

    const CipherContext context = newContext();
    static_assert(kKeySize == 32, "AES-256 takes a 32-byte key");
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1)
        fail("the cipher failed");
    const QByteArray plain = runCipher(context.get(), ciphertext, false);
    return QString::fromUtf8(plain);
}
