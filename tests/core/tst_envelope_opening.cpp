// Opening an envelope read once under several passphrases, and the tag that
// tells envelopes apart without opening them.

#include "core/security/encryption_helper.h"

#include <QTest>

#include <openssl/err.h>

// Feeds one encrypted text to two routes, a parsed envelope that is then opened and a direct
// decryption of the text, and requires the same outcome from both, be it a plaintext or an
// EncryptionError. The rows of the _data slot supply the plaintext, the passphrase and whether it
// is the right one, while the encrypting passphrase stays "key". A separate test compares tags
// taken from envelope texts without any passphrase. The tests share no state.
class TestEnvelopeOpening : public QObject {
    Q_OBJECT
private slots:
    void openingAReadEnvelopeMatchesDecrypting_data();
    void openingAReadEnvelopeMatchesDecrypting();
    void tagTellsEncryptionsApart();
};

void TestEnvelopeOpening::openingAReadEnvelopeMatchesDecrypting_data() {
    QTest::addColumn<QString>("plaintext");
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<bool>("opens");

    QTest::newRow("one block, right key") << QStringLiteral("short") << QStringLiteral("key") << true;
    // é lies outside ASCII, so a mix-up of text encodings would show here as well as a fault in
    // chaining blocks.
    QTest::newRow("many blocks, right key") << QString(5000, u'é') << QStringLiteral("key") << true;
    // The 32 characters fill whole blocks, so the padding needs a block of its own.
    QTest::newRow("exactly one padding block") << QString(32, u'a') << QStringLiteral("key") << true;
    QTest::newRow("one block, wrong key") << QStringLiteral("short") << QStringLiteral("other") << false;
    QTest::newRow("many blocks, wrong key") << QString(5000, u'x') << QStringLiteral("other") << false;
}

void TestEnvelopeOpening::openingAReadEnvelopeMatchesDecrypting() {
    QFETCH(QString, plaintext);
    QFETCH(QString, passphrase);
    QFETCH(bool, opens);

    // Several envelopes, so that a wrong key whose last block happens to
    // look padded is compared too.
    for (int i = 0; i < 64; ++i) {
        const QString envelope = EncryptionHelper::encryptString(plaintext, QStringLiteral("key"));
        const EncryptionHelper::Envelope read = EncryptionHelper::readEnvelope(envelope);
        // An empty optional stands for a thrown EncryptionError, which lets one comparison cover
        // both failing and succeeding.
        std::optional<QString> viaRead;
        std::optional<QString> viaText;
        try {
            viaRead = EncryptionHelper::open(read, passphrase);
        } catch (const EncryptionError&) {
        }
        try {
            viaText = EncryptionHelper::decryptString(envelope, passphrase);
        } catch (const EncryptionError&) {
        }
        QCOMPARE(viaRead, viaText);
        // A wrong key is not required to fail: chance padding may yield garbage, and then both
        // routes must yield the same garbage.
        if (opens)
            QCOMPARE(viaRead, std::optional<QString>(plaintext));
        // Peeking leaves OpenSSL's error queue as it is. An entry left by a failed attempt could
        // be mistaken for the failure of a later, unrelated call.
        QCOMPARE(ERR_peek_error(), 0UL);
    }
}

void TestEnvelopeOpening::tagTellsEncryptionsApart() {
    const QString first = EncryptionHelper::encryptString(QStringLiteral("same"), QStringLiteral("key"));
    const QString second = EncryptionHelper::encryptString(QStringLiteral("same"), QStringLiteral("key"));
    QVERIFY(!EncryptionHelper::envelopeTag(first).isEmpty());
    QCOMPARE(EncryptionHelper::envelopeTag(first), EncryptionHelper::envelopeTag(QString(first)));
    // Text and passphrase are equal, so the tag has to follow what differs between two
    // encryptions.
    QVERIFY(EncryptionHelper::envelopeTag(first) != EncryptionHelper::envelopeTag(second));
    // Texts that are not in the compact form carry no tag.
    QCOMPARE(EncryptionHelper::envelopeTag(QStringLiteral("{\"type\":\"pairingRequest\"}")), QString());
    QCOMPARE(EncryptionHelper::envelopeTag(
                 QString::fromLatin1(QByteArray(R"({"data":"AAAA","iv":"AAAAAAAAAAAAAAAAAAAAAA=="})").toBase64())),
             QString());
    QCOMPARE(EncryptionHelper::envelopeTag(first.left(20)), QString());
}

QTEST_GUILESS_MAIN(TestEnvelopeOpening)
#include "tst_envelope_opening.moc"
