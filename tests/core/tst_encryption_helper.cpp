/*
 * Checks the encryption of text under a passphrase, and the random source that lies beside it. A
 * passphrase is hashed into a key, the text is encrypted with AES-256-CBC, and iv and ciphertext
 * become Base64 members of a JSON object that is itself wrapped in Base64. Fixed answers made with
 * another tool pin this form, round trips set encryption against decryption, and a long table of
 * altered envelopes must end in EncryptionError. Small helpers build an envelope layer by layer,
 * so that a row can spoil one layer and leave the others right.
 */
#include "core/security/encryption_helper.h"
#include "core/security/secure_random.h"
#include "core/utils/json.h"

#include <QRegularExpression>
#include <QTest>

#include <set>

namespace {

// Known answers, made once with the OpenSSL command line:
//   key = sha256("velvet-Orchid 42"), iv = 8f3a1c5e92d04b7fa61e3c0d5b7a9e21
//   openssl enc -aes-256-cbc -K <key hex> -iv <iv hex> -in plain.txt
// (and -nopad for the hand-made final blocks below).
const QString kPassphrase = QStringLiteral("velvet-Orchid 42");
// Lower-case hex, as QByteArray::toHex writes it, so the two can be compared directly.
const QByteArray kKeyHex = "3468ca45c198e08286cc634c27e072bf167d7520cd6110c25a4bc115bf7ec697";
// Sixteen bytes in Base64. The '+' in it matters: the URL-safe and JSON-escape rows replace that
// character and would test nothing without it.
const QByteArray kIvBase64 = "jzocXpLQS3+mHjwNW3qeIQ==";
// The literal is split before the "e" because a hex escape takes every hex digit that follows, and
// "\x9fe" would be read as one number. In UTF-8 the text has 62 bytes, so padding adds two and the
// ciphertext has 64.
const QString kPlaintext = QString::fromUtf8(
    "{\"id\":\"kat-1\",\"type\":\"ping\",\"payload\":{\"note\":\"Gr\xc3\xbc\xc3\x9f"
    "e \xf0\x9f\x94\xa5\"}}");
const QByteArray kCiphertextBase64 =
    "KaF3U3NxIDLYCd3VrezvW+31RLFalIsCJXRAjWtj2kL6YKBGgL7IE95l42DuV1DS9NT2BgroEeBl31+be1TJgQ==";
// Ends in a single '=', which the row for missing padding cuts off.
const QString kEnvelope = QStringLiteral(
    "eyJpdiI6Imp6b2NYcExRUzMrbUhqd05XM3FlSVE9PSIsImRhdGEiOiJLYUYzVTNOeElETFlDZDNWcmV6dlcrMzFSTEZhbElzQ0pY"
    "UkFqV3RqMmtMNllLQkdnTDdJRTk1bDQyRHVWMURTOU5UMkJncm9FZUJsMzErYmUxVEpnUT09In0=");
// One block of sixteen 0x10 bytes: the padding of an empty plaintext.
const QByteArray kEmptyPlaintextBlock = "ZIjgsbGrVBXccLNfS7vN1g==";
// "ok\xff\xfe" with regular padding: bytes that are not UTF-8.
const QByteArray kNotUtf8Plaintext = "d8ZrS1tADjWJa7T2cZFC0Q==";
// Final blocks whose padding is malformed: last byte 0, last byte 17,
// and "\x02\x03\x03" (claims three bytes of 3, holds two).
const QByteArray kPaddingZero = "NfJl/1wUqWXt3M2onsz6+Q==";
// Seventeen is one more than the block size, the first value too large to be padding. In CBC the
// iv is mixed into the first block, so these single blocks decrypt as intended only together with
// kIvBase64 and kPassphrase.
const QByteArray kPaddingOver16 = "s1vQdurNoiSQQMUxhp1CAw==";
const QByteArray kPaddingMixed = "j/5hVXIWHfEMu12XbBtYWw==";

QString wrap(const QByteArray& json) { return QString::fromLatin1(json.toBase64()); }

// Both values go in as raw JSON, so a row can pass a number, null or a list as well as a quoted
// string.
QByteArray members(const QByteArray& iv, const QByteArray& data) { return "{\"iv\":" + iv + ",\"data\":" + data + "}"; }

// Escapes nothing, on purpose for the rows that place a JSON escape or a raw line break inside the
// quotes.
QByteArray quoted(const QByteArray& text) { return '"' + text + '"'; }

QString envelopeOf(const QByteArray& ivBase64, const QByteArray& dataBase64) {
    return wrap(members(quoted(ivBase64), quoted(dataBase64)));
}

// QByteArray::fromBase64 skips characters outside the alphabet by default, so success here does
// not prove well-formed Base64. The tests that care about the form check it separately.
Json innerJson(const QString& envelope) {
    return Json::parse(QByteArray::fromBase64(envelope.toLatin1()).toStdString());
}

QByteArray dataBytes(const QString& envelope) {
    return QByteArray::fromBase64(QByteArray::fromStdString(innerJson(envelope)["data"].get<std::string>()));
}

// The phrase has 44 bytes, which do not divide 1048576: 23832 copies give 1048608, and the last 32
// are cut off. The exact size is a multiple of 16, so padding adds a whole block.
QByteArray oneMebibyteText() {
    QByteArray text;
    text.reserve(1 << 20);
    while (text.size() < (1 << 20))
        text.append("Kneel, report, wait for the next directive. ");
    text.truncate(1 << 20);
    return text;
}

// An envelope with one extra member whose standard Base64 holds both '+'
// and '/', so the URL-safe variant differs from it only by the alphabet.
QByteArray withExtraMember() {
    return "{\"iv\":\"" + kIvBase64 + "\",\"data\":\"" + kCiphertextBase64 + "\",\"note\":\"?\?\?>>>\"}";
}

}  // namespace

class TestEncryptionHelper : public QObject {
    Q_OBJECT
private slots:
    void deriveKeyHashesExactly_data();
    void deriveKeyHashesExactly();
    void roundTrips_data();
    void roundTrips();
    void sameTextEncryptsDifferently();
    void envelopeForm();
    void opensKnownEnvelopes_data();
    void opensKnownEnvelopes();
    void rejectsMalformedEnvelopes_data();
    void rejectsMalformedEnvelopes();
    void secureRandomBytes();
    void uniformStaysInRange_data();
    void uniformStaysInRange();
    void uniformHasNoModuloBias();
};

void TestEncryptionHelper::deriveKeyHashesExactly_data() {
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<QByteArray>("keyHex");
    // The SHA-256 digest of no bytes at all: an empty passphrase is hashed like any other and not
    // refused.
    QTest::newRow("empty") << QString()
                           << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("as typed") << kPassphrase << kKeyHex;
    // Five characters but seven bytes in UTF-8. Hashing Latin-1 or UTF-16 bytes would give another
    // digest.
    QTest::newRow("UTF-8 of accents") << QString::fromUtf8(
                                             "Gr\xc3\xbc\xc3\x9f"
                                             "e")
                                      << QByteArray("f83e039796c6453a10f5519e39fd113901572316a1a8ea07cb525d2801dfd074");
}

void TestEncryptionHelper::deriveKeyHashesExactly() {
    QFETCH(QString, passphrase);
    QFETCH(QByteArray, keyHex);
    const QByteArray key = EncryptionHelper::deriveKey(passphrase);
    // AES-256 takes a key of exactly 32 bytes.
    QCOMPARE(key.size(), 32);
    QCOMPARE(key.toHex(), keyHex);
}

void TestEncryptionHelper::roundTrips_data() {
    QTest::addColumn<QString>("plaintext");
    QTest::addColumn<QString>("passphrase");
    QTest::newRow("empty") << QString() << kPassphrase;
    QTest::newRow("accents and emoji") << QString::fromUtf8(
                                              "Na\xc3\xafve caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x88\xf0\x9f\x94\xa5")
                                       << kPassphrase;
    // Sixteen bytes fill the block, so a second block of pure padding follows: (16 / 16 + 1) * 16
    // = 32.
    QTest::newRow("exactly one block") << QStringLiteral("0123456789abcdef") << kPassphrase;
    // Fifteen bytes leave room for one padding byte, the smallest amount: (15 / 16 + 1) * 16 = 16.
    QTest::newRow("one byte short of a block") << QStringLiteral("0123456789abcde") << kPassphrase;
    QTest::newRow("1 MiB") << QString::fromLatin1(oneMebibyteText()) << kPassphrase;
    // Every remainder of Base64 and of the cipher's blocks, inner and outer.
    for (int length = 1; length <= 48; ++length)
        QTest::addRow("%d bytes", length) << QString(length, QLatin1Char('a' + length % 26)) << kPassphrase;
    QTest::newRow("empty passphrase") << QStringLiteral("still encrypted") << QString();
    QTest::newRow("non-ASCII passphrase")
        << QStringLiteral("hello") << QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xf0\x9f\x94\x91");
}

void TestEncryptionHelper::roundTrips() {
    QFETCH(QString, plaintext);
    QFETCH(QString, passphrase);
    const QString envelope = EncryptionHelper::encryptString(plaintext, passphrase);
    // QCOMPARE treats a null and an empty QString as equal, so the empty row passes with either.
    QCOMPARE(EncryptionHelper::decryptString(envelope, passphrase), plaintext);
    // PKCS#7 always adds 1..16 bytes: an empty text gives exactly one block.
    const qsizetype utf8Size = plaintext.toUtf8().size();
    QCOMPARE(dataBytes(envelope).size(), (utf8Size / 16 + 1) * 16);
    // The standard, canonical Base64 that any other decoder reads the same way.
    const QByteArray outer = envelope.toLatin1();
    // The lenient decoder would hide missing padding or stray characters. Encoding the bytes again
    // and comparing the text brings such differences to light.
    QCOMPARE(QByteArray::fromBase64(outer).toBase64(), outer);
    const QByteArray data = QByteArray::fromStdString(innerJson(envelope)["data"].get<std::string>());
    QCOMPARE(QByteArray::fromBase64(data).toBase64(), data);
    // The byte form is the same envelope, shared bytes left as they were.
    const QByteArray utf8 = plaintext.toUtf8();
    const QByteArray bytes = EncryptionHelper::encryptUtf8(utf8, passphrase);
    // Compared with a new conversion, because a copy of `utf8` would share its buffer and change
    // along with it if the encryption wrote in place.
    QCOMPARE(utf8, plaintext.toUtf8());
    QCOMPARE(EncryptionHelper::decryptString(QString::fromLatin1(bytes), passphrase), plaintext);
    // The two envelopes cannot be compared byte by byte, since each call draws its own iv. Their
    // lengths must still agree.
    QCOMPARE(bytes.size(), envelope.size());
    // What follows the first colon of the tag is the envelope's length in bytes. The tag must also
    // come out the same for the text form and the byte form.
    QCOMPARE(EncryptionHelper::envelopeTag(bytes).section(u':', 1), QString::number(bytes.size()));
    QCOMPARE(EncryptionHelper::envelopeTag(QString::fromLatin1(bytes)), EncryptionHelper::envelopeTag(bytes));
}

void TestEncryptionHelper::sameTextEncryptsDifferently() {
    const QString first = EncryptionHelper::encryptString(kPlaintext, kPassphrase);
    const QString second = EncryptionHelper::encryptString(kPlaintext, kPassphrase);
    QVERIFY(first != second);
    // The difference has to come from the iv: with the same key, text and iv, CBC would give the
    // same ciphertext again.
    QVERIFY(innerJson(first)["iv"] != innerJson(second)["iv"]);
    QCOMPARE(EncryptionHelper::decryptString(first, kPassphrase), kPlaintext);
    QCOMPARE(EncryptionHelper::decryptString(second, kPassphrase), kPlaintext);
}

void TestEncryptionHelper::envelopeForm() {
    const QString envelope = EncryptionHelper::encryptString(kPlaintext, kPassphrase);
    // Groups of four characters, of which just the last may carry padding. The pattern also admits
    // an empty text, which the checks on the decoded object rule out.
    static const QRegularExpression base64Text(
        QStringLiteral("^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$"));
    QVERIFY2(base64Text.match(envelope).hasMatch(), qPrintable(envelope));

    const QByteArray json = QByteArray::fromBase64(envelope.toLatin1());
    QVERIFY2(json.startsWith("{\"iv\":\""), json.constData());
    // Sixteen bytes are five groups of three and one byte over: 20 characters, then two more and
    // "==", hence the 22. The pattern also fixes the member order and allows neither blanks nor
    // further members.
    static const QRegularExpression compactForm(QStringLiteral(
        R"(^\{"iv":"[A-Za-z0-9+/]{22}==","data":"(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?"\}$)"));
    QVERIFY2(compactForm.match(QString::fromLatin1(json)).hasMatch(), json.constData());
    QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(innerJson(envelope)["iv"].get<std::string>())).size(),
             16);
}

void TestEncryptionHelper::opensKnownEnvelopes_data() {
    QTest::addColumn<QString>("envelope");
    QTest::addColumn<QString>("plaintext");
    QTest::newRow("made by openssl") << kEnvelope << kPlaintext;
    // Should this row fail while the one above passes, the fault lies in the helpers here and not
    // in the decryption.
    QTest::newRow("same, assembled here") << envelopeOf(kIvBase64, kCiphertextBase64) << kPlaintext;
    QTest::newRow("empty plaintext") << envelopeOf(kIvBase64, kEmptyPlaintextBlock) << QString();
    // Each of the two bad bytes becomes one U+FFFD. Bad UTF-8 in the decrypted text is thus
    // tolerated, while in the JSON around it the whole envelope is refused, as the rejection rows
    // show.
    QTest::newRow("not UTF-8 inside becomes U+FFFD")
        << envelopeOf(kIvBase64, kNotUtf8Plaintext) << (QStringLiteral("ok") + QChar(0xFFFD) + QChar(0xFFFD));
    QTest::newRow("members in the other order")
        << wrap("{\"data\":\"" + kCiphertextBase64 + "\",\"iv\":\"" + kIvBase64 + "\"}") << kPlaintext;
    QTest::newRow("extra member and blanks")
        << wrap(" {\"iv\" : \"" + kIvBase64 + "\",\n \"data\":\"" + kCiphertextBase64 + "\", \"v\":1} ") << kPlaintext;
    QTest::newRow("Base64 with '+' and '/'") << wrap(withExtraMember()) << kPlaintext;
    // The copies are needed because replace() changes the array it is called on. Upper-case and
    // lower-case hex digits are both covered.
    QTest::newRow("JSON escapes in members") << envelopeOf(QByteArray(kIvBase64).replace("+", "\\u002B"),
                                                           QByteArray(kCiphertextBase64).replace("+", "\\u002b"))
                                             << kPlaintext;
    // chopped(1) takes off the closing brace, so that something can be put in front of a new one.
    QTest::newRow("blank before the end")
        << wrap(members(quoted(kIvBase64), quoted(kCiphertextBase64)).chopped(1) + " }") << kPlaintext;
    // Long runs of four-byte characters, shifted so that, wherever a reader
    // splits its input, one character straddles the split.
    for (int shift = 0; shift < 4; ++shift) {
        // 20000 characters of four bytes make 80000 bytes. The shifts 0 to 3 cover every position
        // within a character, so for any split point three of the four rows cut a character in
        // two.
        const QByteArray member = QByteArray(shift, 'x') + QByteArray("\xf0\x9f\x94\xa5").repeated(20000);
        QTest::addRow("long non-ASCII member, shift %d", shift)
            << wrap(members(quoted(kIvBase64), quoted(kCiphertextBase64)).chopped(1) + ",\"n\":\"" + member + "\"}")
            << kPlaintext;
    }
}

void TestEncryptionHelper::opensKnownEnvelopes() {
    QFETCH(QString, envelope);
    QFETCH(QString, plaintext);
    QCOMPARE(EncryptionHelper::decryptString(envelope, kPassphrase), plaintext);
}

void TestEncryptionHelper::rejectsMalformedEnvelopes_data() {
    QTest::addColumn<QString>("envelope");
    QTest::addColumn<QString>("passphrase");
    const QByteArray iv = quoted(kIvBase64);
    const QByteArray data = quoted(kCiphertextBase64);
    const QByteArray ciphertext = QByteArray::fromBase64(kCiphertextBase64);
    // The passphrase defaults to the right one, so a row that gives none can be refused only for
    // its envelope.
    auto row = [&](const char* name, const QString& envelope, const QString& passphrase = kPassphrase) {
        QTest::newRow(name) << envelope << passphrase;
    };

    // Outer Base64.
    row("plain partner JSON", QStringLiteral(R"({"id":"m1","type":"ping","senderId":"d1","payload":{}})"));
    row("empty text", QString());
    row("missing padding", kEnvelope.chopped(1));
    row("trailing line break", kEnvelope + QLatin1Char('\n'));
    // 76 characters are 19 whole groups, so the break falls between groups and the blanks alone
    // are at fault.
    row("blanks inside", kEnvelope.left(76) + QStringLiteral(" \r\n\t") + kEnvelope.mid(76));
    row("padding in the middle", QStringLiteral("QQ==") + kEnvelope);
    // Eight characters, so a check of the length alone would let it pass.
    row("three padding characters", QStringLiteral("QQ==A==="));
    const QString standard = wrap(withExtraMember());
    // Guards the next row: without both characters the replacement would leave a valid envelope,
    // or test half of the alphabet.
    QVERIFY(standard.contains(QLatin1Char('+')) && standard.contains(QLatin1Char('/')));
    row("URL-safe alphabet",
        QString(standard).replace(QLatin1Char('+'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('_')));
    // One character is exchanged for another, so the length stays right. The character has no
    // Latin-1 form, and the conversion must not quietly turn it into something acceptable.
    row("character outside Latin-1", QString(kEnvelope).replace(8, 1, QChar(0x4E2D)));
    row("Latin-1 letter", QString(kEnvelope).replace(8, 1, QChar(0xE9)));

    // UTF-8 and JSON.
    row("not UTF-8", wrap("{\"iv\":" + iv + ",\"data\":" + data + ",\"n\":\"\xc3\x28\"}"));
    // Two bytes for '/', which UTF-8 allows only in its one-byte form.
    row("overlong UTF-8", wrap("{\"iv\":" + iv + ",\"data\":" + data + ",\"n\":\"\xc0\xaf\"}"));
    // These bytes would encode U+D800, half of a surrogate pair and no character of its own.
    row("UTF-8 surrogate", wrap("{\"iv\":" + iv + ",\"data\":" + data + ",\"n\":\"\xed\xa0\x80\"}"));
    row("not JSON", wrap("hello"));
    row("truncated JSON", wrap(members(iv, data).chopped(1)));
    row("text after the object", wrap(members(iv, data) + "x"));
    row("raw line break in data", wrap(members(iv, quoted(kCiphertextBase64 + "\n"))));
    row("unterminated member", wrap("{\"iv\":\"" + kIvBase64 + "\",\"data\":\"" + kCiphertextBase64 + "}"));
    row("JSON text", wrap("\"text\""));
    row("JSON number", wrap("42"));
    row("JSON null", wrap("null"));
    row("JSON array", wrap("[" + iv + "," + data + "]"));
    // Both members are present and correct, but one level too deep. A reader that picks members up
    // at any depth would accept this.
    row("object inside an array", wrap("[" + members(iv, data) + "]"));

    // The members.
    row("missing iv", wrap("{\"data\":" + data + "}"));
    row("iv is a number", wrap(members("16", data)));
    row("iv is null", wrap(members("null", data)));
    // The same sixteen bytes as kIvBase64, from 143 for 0x8f to 33 for 0x21, so only their form is
    // wrong.
    row("iv is a list of bytes", wrap(members("[143,58,28,94,146,208,75,127,166,30,60,13,91,122,158,33]", data)));
    row("iv not Base64", wrap(members("\"not Base64!\"", data)));
    row("iv without padding", wrap(members(quoted(kIvBase64.chopped(2)), data)));
    row("iv URL-safe", wrap(members(quoted(QByteArray(kIvBase64).replace('+', '-')), data)));
    // Fifteen bytes give 20 characters of valid Base64, so the length of the decoded iv has to be
    // checked.
    row("iv of 15 bytes", envelopeOf(QByteArray::fromBase64(kIvBase64).left(15).toBase64(), kCiphertextBase64));
    row("iv of 17 bytes", envelopeOf((QByteArray::fromBase64(kIvBase64) + 'x').toBase64(), kCiphertextBase64));
    row("iv empty", envelopeOf("", kCiphertextBase64));
    row("missing data", wrap("{\"iv\":" + iv + "}"));
    row("data is a number", wrap(members(iv, "0")));
    row("data is null", wrap(members(iv, "null")));
    row("data is an object", wrap(members(iv, "{}")));
    row("data not Base64", wrap(members(iv, "\"**\"")));
    row("data without padding", wrap(members(iv, quoted(kCiphertextBase64.chopped(2)))));
    // Even an empty plaintext produces one block, so no ciphertext at all cannot be genuine.
    row("data of 0 bytes", envelopeOf(kIvBase64, ""));
    row("data of 15 bytes", envelopeOf(kIvBase64, ciphertext.left(15).toBase64()));
    row("data of 17 bytes", envelopeOf(kIvBase64, ciphertext.left(17).toBase64()));
    // 65 bytes: four whole blocks and one byte that belongs to none.
    row("data one byte over", envelopeOf(kIvBase64, (ciphertext + 'x').toBase64()));

    // The padding after decryption.
    row("padding byte 0", envelopeOf(kIvBase64, kPaddingZero));
    row("padding byte 17", envelopeOf(kIvBase64, kPaddingOver16));
    row("padding bytes differ", envelopeOf(kIvBase64, kPaddingMixed));
    // 48 bytes are still whole blocks, so only the padding check can notice the loss. The last
    // byte left is the 'G' of the note, 0x47 or 71, far above 16.
    row("last block cut off", envelopeOf(kIvBase64, ciphertext.left(48).toBase64()));

    // The passphrase is hashed exactly as given.
    row("wrong passphrase", kEnvelope, QStringLiteral("another secret"));
    row("trailing space", kEnvelope, kPassphrase + QLatin1Char(' '));
    row("letter case", kEnvelope, QStringLiteral("Velvet-Orchid 42"));
    row("lower case", kEnvelope, kPassphrase.toLower());
    row("empty passphrase", kEnvelope, QString());
}

void TestEncryptionHelper::rejectsMalformedEnvelopes() {
    QFETCH(QString, envelope);
    QFETCH(QString, passphrase);
    // The type matters: an exception of the JSON parser or the standard library that got through
    // would fail the row.
    QVERIFY_THROWS_EXCEPTION(EncryptionError, EncryptionHelper::decryptString(envelope, passphrase));
}

void TestEncryptionHelper::secureRandomBytes() {
    QCOMPARE(SecureRandom::bytes(0), QByteArray());
    // A negative count is treated like zero and gives an empty array.
    QCOMPARE(SecureRandom::bytes(-5), QByteArray());
    QCOMPARE(SecureRandom::bytes(1).size(), 1);
    QCOMPARE(SecureRandom::bytes(4096).size(), 4096);
    const QByteArray first = SecureRandom::bytes(32);
    const QByteArray second = SecureRandom::bytes(32);
    QVERIFY(first != second);
    // Would catch a buffer that was allocated but not filled.
    QVERIFY(first != QByteArray(32, '\0'));
}

void TestEncryptionHelper::uniformStaysInRange_data() {
    QTest::addColumn<quint32>("bound");
    // With a bound of 1 the only allowed result is 0. The casts are needed because the type
    // streamed into a row must match that of its column.
    QTest::newRow("1") << quint32(1);
    QTest::newRow("2") << quint32(2);
    QTest::newRow("6") << quint32(6);
    QTest::newRow("36") << quint32(36);
    QTest::newRow("1000") << quint32(1000);
    // Just over half of the 32-bit range: 2^32 holds this bound once, with 2^31 - 1 values left
    // over. The next row leaves a single value over.
    QTest::newRow("2^31 + 1") << quint32(0x80000001u);
    QTest::newRow("2^32 - 1") << quint32(0xFFFFFFFFu);
}

void TestEncryptionHelper::uniformStaysInRange() {
    QFETCH(quint32, bound);
    // Collects the distinct values. In 4000 draws below 36 the chance of missing one is below
    // 10^-40, whereas below 1000 about 18 values would be expected to stay out, so the count is
    // compared for small bounds only.
    std::set<quint32> seen;
    for (int i = 0; i < 4000; ++i) {
        const quint32 value = SecureRandom::uniform(bound);
        QVERIFY2(value < bound, qPrintable(QString::number(value)));
        seen.insert(value);
    }
    // Small ranges are covered completely: no value is unreachable.
    if (bound <= 36)
        QCOMPARE(seen.size(), std::size_t(bound));
}

void TestEncryptionHelper::uniformHasNoModuloBias() {
    // With bound = 3 * 2^30 a plain "draw % bound" would give values below
    // 2^30 half the time instead of a third of the time.
    const quint32 bound = 0xC0000000u;
    // 2^32 is four times 2^30, so with a plain remainder the top quarter of the draws would land
    // below 2^30 again. Of 3000 draws about 1500 would then count as low, far outside the limits
    // below.
    const int draws = 3000;
    int low = 0;
    for (int i = 0; i < draws; ++i) {
        if (SecureRandom::uniform(bound) < 0x40000000u)
            ++low;
    }
    // A third is 1000; 150 is almost six standard deviations.
    QVERIFY2(low > 850 && low < 1150, qPrintable(QString::number(low)));
}

QTEST_GUILESS_MAIN(TestEncryptionHelper)
#include "tst_encryption_helper.moc"
