#include "core/security/encryption_helper.h"

#include "core/security/secure_random.h"
#include "core/utils/bounded_json.h"
#include "core/utils/json.h"

#include <QCryptographicHash>
#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Envelopes carry whole photos, so this code avoids extra copies of the
// payload: Base64 is written and read in one pass straight between the
// buffers that must exist anyway, and the cipher works in place.

namespace {

constexpr qsizetype kBlockSize = 16;
constexpr qsizetype kIvSize = 16;
// EVP takes int lengths; longer inputs go through the cipher in pieces.
constexpr qsizetype kMaxCipherChunk = qsizetype(1) << 30;

[[noreturn]] void fail(const char* reason) { throw EncryptionError(reason); }

// OpenSSL keeps a failure in this thread's error queue, where the next TLS
// read on the thread finds it and takes it for its own: a wrong passphrase
// would then break the relay connection. The failure is reported by the
// exception alone.
[[noreturn]] void failInOpenSsl(const char* reason) {
    ERR_clear_error();
    fail(reason);
}

// Wipes the key when the operation ends, however it ends.
struct KeyBytes {
    QByteArray bytes;
    ~KeyBytes() { OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size())); }
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes.constData()); }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard, padded Base64 of `size` bytes written as `Char`s from `out` on.
template <typename Char>
void encodeBase64(const unsigned char* in, qsizetype size, Char* out) {
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3) {
        const quint32 triple = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
        *out++ = Char(kBase64Alphabet[(triple >> 18) & 63]);
        *out++ = Char(kBase64Alphabet[(triple >> 12) & 63]);
        *out++ = Char(kBase64Alphabet[(triple >> 6) & 63]);
        *out++ = Char(kBase64Alphabet[triple & 63]);
    }
    if (i < size) {
        const bool two = i + 1 < size;
        const quint32 triple = (quint32(in[i]) << 16) | (two ? quint32(in[i + 1]) << 8 : 0);
        *out++ = Char(kBase64Alphabet[(triple >> 18) & 63]);
        *out++ = Char(kBase64Alphabet[(triple >> 12) & 63]);
        *out++ = two ? Char(kBase64Alphabet[(triple >> 6) & 63]) : Char('=');
        *out++ = Char('=');
    }
}

constexpr qsizetype base64Size(qsizetype bytes) { return (bytes + 2) / 3 * 4; }

std::string base64String(const QByteArray& bytes) {
    std::string text(static_cast<size_t>(base64Size(bytes.size())), '\0');
    encodeBase64(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(), text.data());
    return text;
}

// Six-bit value of each Base64 character; -1 for everything else.
const std::array<qint8, 256>& base64Values() {
    static const std::array<qint8, 256> table = [] {
        std::array<qint8, 256> values{};
        values.fill(-1);
        for (size_t i = 0; i < kBase64Alphabet.size(); ++i)
            values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<qint8>(i);
        return values;
    }();
    return table;
}

template <typename Char>
int base64Value(Char c) {
    const auto code = static_cast<std::make_unsigned_t<Char>>(c);
    return code < 256 ? base64Values()[code] : -1;
}

// Standard Base64 exactly as the encrypting side writes it: a length that is a
// multiple of four, only A-Z a-z 0-9 + /, and "=" only as one or two final
// padding characters; anything else (missing padding, URL-safe characters,
// blanks, line breaks) is refused. Leftover bits under the padding are
// ignored, as common decoders do.
template <typename Char>
std::optional<QByteArray> decodeStrictBase64(const Char* text, qsizetype size) {
    if (size % 4 != 0)
        return std::nullopt;
    if (size == 0)
        return QByteArray();
    const qsizetype padding = text[size - 1] != Char('=') ? 0 : text[size - 2] != Char('=') ? 1 : 2;
    QByteArray bytes(size / 4 * 3 - padding, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    const qsizetype fullQuads = padding == 0 ? size : size - 4;
    for (qsizetype i = 0; i < fullQuads; i += 4) {
        const int a = base64Value(text[i]), b = base64Value(text[i + 1]);
        const int c = base64Value(text[i + 2]), d = base64Value(text[i + 3]);
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const quint32 triple = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
        *out++ = static_cast<unsigned char>(triple >> 16);
        *out++ = static_cast<unsigned char>(triple >> 8);
        *out++ = static_cast<unsigned char>(triple);
    }
    if (padding > 0) {
        const Char* last = text + size - 4;
        const int a = base64Value(last[0]), b = base64Value(last[1]);
        const int c = padding == 1 ? base64Value(last[2]) : 0;
        if ((a | b | c) < 0)
            return std::nullopt;
        const quint32 triple = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6);
        *out++ = static_cast<unsigned char>(triple >> 16);
        if (padding == 1)
            *out++ = static_cast<unsigned char>(triple >> 8);
    }
    return bytes;
}

// Strict UTF-8 check through Qt's decoder, in pieces so that no second copy of
// a large payload is made only to be thrown away. Each piece ends on a
// character boundary, and the decoder keeps no state between pieces, so a
// sequence cut off at the very end counts as malformed too.
bool isStrictUtf8(const QByteArray& bytes) {
    constexpr qsizetype kPiece = 16 * 1024;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    std::unique_ptr<QChar[]> buffer(new QChar[decoder.requiredSpace(kPiece)]);
    const auto isContinuation = [&](qsizetype at) { return (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80; };
    for (qsizetype offset = 0; offset < bytes.size();) {
        qsizetype end = std::min(offset + kPiece, bytes.size());
        // A valid sequence has at most three continuation bytes.
        for (int step = 0; step < 3 && end < bytes.size() && end - 1 > offset && isContinuation(end); ++step)
            --end;
        decoder.appendToBuffer(buffer.get(), QByteArrayView(bytes).sliced(offset, end - offset));
        if (decoder.hasError())
            return false;
        offset = end;
    }
    return true;
}

QByteArray decodeMember(std::string_view text) {
    auto decoded = decodeStrictBase64(text.data(), static_cast<qsizetype>(text.size()));
    if (!decoded)
        fail("an envelope member is not Base64");
    return std::move(*decoded);
}

struct EnvelopeMembers {
    QByteArray iv;
    QByteArray data;
};

// The exact text every encrypting side writes, {"iv":"...","data":"..."},
// read without a general JSON parser: the payload can be megabytes. Only the
// short prefix is searched; the members are then read by the Base64 decoder,
// whose one pass over them also refuses every character a JSON string would
// need an escape or a quote for. Any other form (an escaped "\/", spaces,
// another key order) goes to the parser, which gives the final word.
std::optional<EnvelopeMembers> readCompactEnvelope(const QByteArray& json) {
    const std::string_view text(json.constData(), static_cast<size_t>(json.size()));
    constexpr std::string_view kIvStart = R"({"iv":")";
    constexpr std::string_view kDataStart = R"(","data":")";
    constexpr std::string_view kEnd = R"("})";
    constexpr size_t kLongestIvText = 64;
    if (text.substr(0, kIvStart.size()) != kIvStart)
        return std::nullopt;
    const size_t ivEnd = text.substr(0, kIvStart.size() + kLongestIvText).find('"', kIvStart.size());
    if (ivEnd == std::string_view::npos || text.compare(ivEnd, kDataStart.size(), kDataStart) != 0)
        return std::nullopt;
    const size_t dataStart = ivEnd + kDataStart.size();
    if (text.size() < dataStart + kEnd.size() || text.substr(text.size() - kEnd.size()) != kEnd)
        return std::nullopt;
    const std::string_view iv = text.substr(kIvStart.size(), ivEnd - kIvStart.size());
    const std::string_view data = text.substr(dataStart, text.size() - kEnd.size() - dataStart);
    auto ivBytes = decodeStrictBase64(iv.data(), static_cast<qsizetype>(iv.size()));
    if (!ivBytes)
        return std::nullopt;
    auto dataBytes = decodeStrictBase64(data.data(), static_cast<qsizetype>(data.size()));
    if (!dataBytes)
        return std::nullopt;
    return EnvelopeMembers{std::move(*ivBytes), std::move(*dataBytes)};
}

EnvelopeMembers parseEnvelope(const QByteArray& json) {
    if (auto members = readCompactEnvelope(json))
        return std::move(*members);
    // Valid UTF-8 by now, so parsing the bytes is parsing that text.
    Json object;
    try {
        object = boundedjson::parse(std::string_view(json.constData(), static_cast<size_t>(json.size())));
    } catch (const std::exception&) {
        fail("the envelope is not JSON");
    }
    if (!object.is_object())
        fail("the envelope is not a JSON object");
    const auto member = [&](const char* key) {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string())
            fail("the envelope lacks a text member it needs");
        return decodeMember(it->get_ref<const std::string&>());
    };
    QByteArray iv = member("iv");
    QByteArray data = member("data");
    return EnvelopeMembers{std::move(iv), std::move(data)};
}

// Runs the cipher over `buffer` in place (in pieces small enough for EVP) and
// finishes, which adds or checks the padding. The buffer needs room for one
// more block beyond `size`; it is cut to the result's length.
void runCipherInPlace(EVP_CIPHER_CTX* context, QByteArray& buffer, qsizetype size, bool encrypt) {
    auto* data = reinterpret_cast<unsigned char*>(buffer.data());
    qsizetype written = 0;
    for (qsizetype offset = 0; offset < size;) {
        const int piece = static_cast<int>(std::min(kMaxCipherChunk, size - offset));
        int produced = 0;
        const int ok = encrypt ? EVP_EncryptUpdate(context, data + written, &produced, data + offset, piece)
                               : EVP_DecryptUpdate(context, data + written, &produced, data + offset, piece);
        if (ok != 1)
            failInOpenSsl("the cipher failed");
        written += produced;
        offset += piece;
    }
    int produced = 0;
    const int ok = encrypt ? EVP_EncryptFinal_ex(context, data + written, &produced)
                           : EVP_DecryptFinal_ex(context, data + written, &produced);
    if (ok != 1)
        failInOpenSsl(encrypt ? "the cipher failed" : "the padding is malformed");
    buffer.truncate(written + produced);
}

void initCipher(EVP_CIPHER_CTX* context, const KeyBytes& key, const QByteArray& iv, bool encrypt) {
    const auto* ivData = reinterpret_cast<const unsigned char*>(iv.constData());
    const int ok = encrypt ? EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key.data(), ivData)
                           : EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key.data(), ivData);
    if (ok != 1)
        failInOpenSsl("the cipher failed");
}

CipherContext newContext() {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        failInOpenSsl("the cipher is unavailable");
    return context;
}

QByteArray newIv() {
    try {
        return SecureRandom::bytes(static_cast<int>(kIvSize));
    } catch (const std::runtime_error& error) {
        throw EncryptionError(error.what());
    }
}

}  // namespace

QByteArray EncryptionHelper::deriveKey(const QString& passphrase) {
    return QCryptographicHash::hash(passphrase.toUtf8(), QCryptographicHash::Sha256);
}

QString EncryptionHelper::encryptString(const QString& plaintext, const QString& passphrase) {
    return QString::fromLatin1(encryptUtf8(plaintext.toUtf8(), passphrase));
}

QByteArray EncryptionHelper::encryptUtf8(QByteArray plaintext, const QString& passphrase) {
    const KeyBytes key{deriveKey(passphrase)};
    const QByteArray iv = newIv();

    // The caller's bytes are enciphered in place when it handed them over;
    // otherwise this is the one copy the cipher needs.
    QByteArray buffer = std::move(plaintext);
    const qsizetype size = buffer.size();
    buffer.resize(size + kBlockSize);
    const CipherContext context = newContext();
    initCipher(context.get(), key, iv, true);
    runCipherInPlace(context.get(), buffer, size, true);

    std::string json;
    {
        Json envelope = Json::object();
        envelope["iv"] = base64String(iv);
        envelope["data"] = base64String(buffer);
        buffer = QByteArray();
        json = envelope.dump();
    }
    const auto jsonSize = static_cast<qsizetype>(json.size());
    QByteArray text(base64Size(jsonSize), Qt::Uninitialized);
    encodeBase64(reinterpret_cast<const unsigned char*>(json.data()), jsonSize, text.data());
    return text;
}

QString EncryptionHelper::decryptString(const QString& envelope, const QString& passphrase) {
    return open(readEnvelope(envelope), passphrase);
}

EncryptionHelper::Envelope EncryptionHelper::readEnvelope(const QString& envelope) {
    const auto jsonBytes = decodeStrictBase64(reinterpret_cast<const char16_t*>(envelope.constData()), envelope.size());
    if (!jsonBytes)
        fail("the envelope is not Base64");
    if (!isStrictUtf8(*jsonBytes))
        fail("the envelope is not UTF-8");

    auto [iv, buffer] = parseEnvelope(*jsonBytes);
    if (iv.size() != kIvSize)
        fail("the initialisation vector has the wrong length");
    if (buffer.isEmpty() || buffer.size() % kBlockSize != 0)
        fail("the ciphertext has the wrong length");
    return Envelope{std::move(iv), std::move(buffer)};
}

QString EncryptionHelper::open(const Envelope& envelope, const QString& passphrase) {
    if (envelope.iv.size() != kIvSize)
        fail("the initialisation vector has the wrong length");
    if (envelope.ciphertext.isEmpty() || envelope.ciphertext.size() % kBlockSize != 0)
        fail("the ciphertext has the wrong length");
    const KeyBytes key{deriveKey(passphrase)};

    // In CBC the last block deciphers on its own, with the block before it
    // as its vector; its padding is what a wrong passphrase spoils, so the
    // check the full run would end with can come first.
    {
        const qsizetype size = envelope.ciphertext.size();
        const QByteArray lastIv =
            size == kBlockSize ? envelope.iv : envelope.ciphertext.mid(size - 2 * kBlockSize, kBlockSize);
        QByteArray last = envelope.ciphertext.right(kBlockSize);
        last.resize(2 * kBlockSize);
        const CipherContext probe = newContext();
        initCipher(probe.get(), key, lastIv, false);
        EVP_CIPHER_CTX_set_padding(probe.get(), 0);
        int produced = 0;
        auto* data = reinterpret_cast<unsigned char*>(last.data());
        if (EVP_DecryptUpdate(probe.get(), data, &produced, data, static_cast<int>(kBlockSize)) != 1 ||
            produced != kBlockSize)
            failInOpenSsl("the cipher failed");
        const int padding = data[kBlockSize - 1];
        bool padded = padding >= 1 && padding <= kBlockSize;
        for (int i = 0; padded && i < padding; ++i)
            padded = data[kBlockSize - 1 - i] == padding;
        OPENSSL_cleanse(data, static_cast<size_t>(last.size()));
        if (!padded)
            failInOpenSsl("the padding is malformed");
    }

    QByteArray buffer = envelope.ciphertext;
    buffer.detach();
    const CipherContext context = newContext();
    initCipher(context.get(), key, envelope.iv, false);
    runCipherInPlace(context.get(), buffer, buffer.size(), false);
    return QString::fromUtf8(buffer);
}

namespace {

template <typename Char>
QString tagOf(const Char* envelope, qsizetype size) {
    // Base64 of {"iv":" (7 bytes), the vector's 24 characters and the closing
    // quote fill the first 44 characters exactly.
    constexpr qsizetype kPrefixChars = 44;
    constexpr std::string_view kIvStart = R"({"iv":")";
    constexpr qsizetype kIvText = 24;
    if (size < kPrefixChars)
        return {};
    const auto prefix = decodeStrictBase64(envelope, kPrefixChars);
    if (!prefix || prefix->size() != 33)
        return {};
    const std::string_view text(prefix->constData(), static_cast<size_t>(prefix->size()));
    if (text.substr(0, kIvStart.size()) != kIvStart || text[kIvStart.size() + kIvText] != '"')
        return {};
    return QString::fromLatin1(prefix->constData() + kIvStart.size(), kIvText) + u':' + QString::number(size);
}

}  // namespace

QString EncryptionHelper::envelopeTag(const QString& envelope) {
    return tagOf(reinterpret_cast<const char16_t*>(envelope.constData()), envelope.size());
}

QString EncryptionHelper::envelopeTag(const QByteArray& envelope) {
    return tagOf(envelope.constData(), envelope.size());
}
