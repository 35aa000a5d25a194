#include "core/security/key_agreement.h"

#include <QTest>

// The X25519 agreement and the pair's secret made from it: the test vectors
// of the curve's definition, the same secret on both sides whatever the
// order of the codes, and refusals of what is no key.

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// RFC 7748, section 6.1.
const QByteArray kAlicePrivate = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
const QByteArray kAlicePublic = hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
const QByteArray kBobPrivate = hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
const QByteArray kBobPublic = hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
const QByteArray kShared = hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");

}  // namespace

class TestKeyAgreement : public QObject {
    Q_OBJECT
private slots:
    void agreesAsTheCurveSays();
    void freshPairsAgreeAndDiffer();
    void pairSecretIsTheSameOnBothSides();
    void whatIsNoKeyIsRefused_data();
    void whatIsNoKeyIsRefused();
};

void TestKeyAgreement::agreesAsTheCurveSays() {
    QCOMPARE(KeyAgreement::publicKeyOf(kAlicePrivate).value_or(QByteArray()), kAlicePublic);
    QCOMPARE(KeyAgreement::publicKeyOf(kBobPrivate).value_or(QByteArray()), kBobPublic);
    QCOMPARE(KeyAgreement::sharedValue(kAlicePrivate, kBobPublic).value_or(QByteArray()), kShared);
    QCOMPARE(KeyAgreement::sharedValue(kBobPrivate, kAlicePublic).value_or(QByteArray()), kShared);
}

void TestKeyAgreement::freshPairsAgreeAndDiffer() {
    const KeyAgreement::KeyPair a = KeyAgreement::generate();
    const KeyAgreement::KeyPair b = KeyAgreement::generate();
    QCOMPARE(a.publicKey.size(), KeyAgreement::kKeySize);
    QVERIFY(a.privateKey != b.privateKey);
    QCOMPARE(KeyAgreement::publicKeyOf(a.privateKey).value_or(QByteArray()), a.publicKey);
    const std::optional<QByteArray> ab = KeyAgreement::sharedValue(a.privateKey, b.publicKey);
    QVERIFY(ab);
    QCOMPARE(KeyAgreement::sharedValue(b.privateKey, a.publicKey), ab);
    // What travels is the public half, in Base64, and it reads back.
    QCOMPARE(KeyAgreement::decodeKey(KeyAgreement::encodeKey(a.publicKey)), std::optional<QByteArray>(a.publicKey));
}

void TestKeyAgreement::pairSecretIsTheSameOnBothSides() {
    const QString secret = KeyAgreement::pairSecret(kShared, QStringLiteral("salt-of-req1"),
                                                    QStringLiteral("AAAA-2222"), QStringLiteral("BBBB-3333"));
    QCOMPARE(KeyAgreement::pairSecret(kShared, QStringLiteral("salt-of-req1"), QStringLiteral("bbbb-3333"),
                                      QStringLiteral("AAAA-2222")),
             secret);
    QCOMPARE(secret.size(), 43);  // 32 bytes, unpadded Base64url
    // The salt and both codes count; the secret is never the salt itself.
    QVERIFY(secret != QStringLiteral("salt-of-req1"));
    QVERIFY(KeyAgreement::pairSecret(kShared, QStringLiteral("salt-of-req2"), QStringLiteral("AAAA-2222"),
                                     QStringLiteral("BBBB-3333")) != secret);
    QVERIFY(KeyAgreement::pairSecret(kShared, QStringLiteral("salt-of-req1"), QStringLiteral("AAAA-2222"),
                                     QStringLiteral("CCCC-4444")) != secret);
}

void TestKeyAgreement::whatIsNoKeyIsRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("not Base64") << QStringLiteral("!!not a key!!");
    QTest::newRow("31 bytes") << QString::fromLatin1(QByteArray(31, 'k').toBase64());
    QTest::newRow("33 bytes") << QString::fromLatin1(QByteArray(33, 'k').toBase64());
}

void TestKeyAgreement::whatIsNoKeyIsRefused() {
    QFETCH(QString, text);
    QVERIFY(!KeyAgreement::decodeKey(text));
    // A point of small order gives the value everyone knows: no agreement.
    QVERIFY(!KeyAgreement::sharedValue(kAlicePrivate, QByteArray(32, '\0')));
    QVERIFY(!KeyAgreement::sharedValue(kAlicePrivate, QByteArray(31, '\x09')));
}

QTEST_MAIN(TestKeyAgreement)
#include "tst_key_agreement.moc"
