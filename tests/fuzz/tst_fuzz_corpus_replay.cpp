// Feeds every corpus file of the fuzz targets, and the inputs that once broke
// a decoder, through each decoder, so that what fuzzing found stays mended in
// every build, with or without a fuzzing compiler.

#include "fuzz/fuzz_decoders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <ctime>
#include <limits>
#include <string>

namespace {

// Crosses the decoders of the fuzzdecoders table with the corpus files and with a set of inputs
// built in code, and runs each pair as one Qt Test row. A row carries the decoder's name and the
// raw bytes; the replay looks the decoder up again by that name and fails when it returns a
// finding. The corpus folder is fixed at compile time and holds one subfolder per decoder name.
// The zone is set in main before any row is built, because some inputs lie at the ends of the date
// range.
QString corpusRoot() { return QStringLiteral(QUENVIX_FUZZ_CORPUS_DIR); }

// A depth of 3 gives [[[]]]: well-formed JSON without a single value, so nothing but the nesting
// can trouble a parser.
std::string deepLists(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

// Three keys give {"0":0,"1":1,"2":2}, and none give {}. The keys all differ, so a parser cannot
// merge them and the object keeps its full width.
std::string wideObject(int keys) {
    std::string text = "{";
    for (int i = 0; i < keys; ++i)
        text += (i ? ",\"" : "\"") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

// The inputs that broke the decoders, each in the form it arrives in.
QList<QPair<QString, QByteArray>> builtInputs() {
    // Spliced in as a bare number, 9223372036854775807 parses as an integer that still fits, while
    // adding one to it would overflow.
    const std::string limit = std::to_string(std::numeric_limits<qint64>::max());
    // The late date, 23:00 at 14 hours behind UTC, is 13:00 UTC on 1 January 10000: four digits as
    // written, five once converted.
    const QList<QPair<QString, std::string>> texts = {
        {"lists nested 20000 deep", deepLists(20000)},
        {"envelope with a deep payload",
         R"({"id":"x","type":"chatMessage","senderId":"P","payload":{"tags":)" + deepLists(20000) + "}}"},
        {"pack with deep tags", R"({"id":"p","title":"P","tags":[)" + deepLists(20000) + R"(],"orders":[]})"},
        {"list of a deep entry", "[" + deepLists(20000) + "]"},
        {"object with 20000 keys", wideObject(20000)},
        {"envelope with 20000 payload keys",
         R"({"id":"w","type":"dispatchOrder","senderId":"P","payload":)" + wideObject(20000) + "}"},
        {"step index at the limit", R"({"id":"s","type":"questStepCompleted","senderId":"P","payload":{"stepIndex":)" +
                                        limit + R"(,"totalSteps":)" + limit + "}}"},
        {"unread count at the limit", R"([{"id":"a","pairingCode":"A","unreadCount":)" + limit + "}]"},
        {"pack dated past 9999", R"({"id":"p","title":"P","createdAt":"9999-12-31T23:00:00-14:00","orders":[]})"},
        {"pack dated before year 1", R"({"id":"p","title":"P","createdAt":"0001-01-01T00:00:00Z","orders":[]})"},
        {"contacts dated at both ends",
         R"([{"id":"a","lastSeen":"0001-01-01T00:00:00Z","createdAt":"9999-12-31T23:00:00-14:00"}])"},
        {"envelope dated past 9999",
         R"({"id":"d","type":"ping","senderId":"P","timestamp":"9999-12-31T23:00:00-14:00","payload":{}})"},
    };
    QList<QPair<QString, QByteArray>> inputs;
    for (const auto& [name, text] : texts) {
        const QByteArray bytes = QByteArray::fromStdString(text);
        // Each text goes in three times, plain, as a relay event and sealed, so the 12 texts make
        // 36 rows per decoder.
        inputs.append({name, bytes});
        // As a relay event carries it, and sealed as a partner sends it.
        const QByteArray event =
            QByteArray::fromStdString(Json{{"event", "message"}, {"topic", "t"}, {"message", text}}.dump());
        // The dump escapes the text into a JSON string, so the event itself is shallow and the
        // nesting appears only when its message is parsed in turn.
        inputs.append({name + QStringLiteral(" (relay event)"), event});
        inputs.append({name + QStringLiteral(" (sealed)"),
                       EncryptionHelper::encryptString(QString::fromUtf8(bytes), fuzzdecoders::kPassphrase).toUtf8()});
    }
    return inputs;
}

}  // namespace

class TestFuzzCorpusReplay : public QObject {
    Q_OBJECT
private slots:
    void everyCorpusHasFiles();
    void replay_data();
    void replay();
};

// A missing folder lists no files either, so it fails here too; the replay alone would still pass
// on the built inputs.
void TestFuzzCorpusReplay::everyCorpusHasFiles() {
    for (const fuzzdecoders::Decoder& decoder : fuzzdecoders::kDecoders) {
        const QDir dir(corpusRoot() + u'/' + QString::fromLatin1(decoder.name));
        QVERIFY2(!dir.entryList(QDir::Files).isEmpty(), qPrintable(dir.path()));
    }
}

void TestFuzzCorpusReplay::replay_data() {
    QTest::addColumn<QString>("decoder");
    QTest::addColumn<QByteArray>("input");
    const QList<QPair<QString, QByteArray>> built = builtInputs();
    for (const fuzzdecoders::Decoder& decoder : fuzzdecoders::kDecoders) {
        const QString name = QString::fromLatin1(decoder.name);
        // Every decoder gets every corpus, not only its own: each is outside text to the others.
        const QDir root(corpusRoot());
        // The folders come from the disk, not from the decoder table, so a folder that matches no
        // decoder is replayed as well.
        for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir dir(root.filePath(folder));
            for (const QString& file : dir.entryList(QDir::Files)) {
                QFile input(dir.filePath(file));
                // On failure QVERIFY leaves the function, so an unreadable file never turns into a
                // row with empty bytes.
                QVERIFY(input.open(QIODevice::ReadOnly));
                QTest::newRow(qPrintable(name + u'/' + folder + u'/' + file)) << name << input.readAll();
            }
        }
        for (const auto& [label, bytes] : built)
            QTest::newRow(qPrintable(name + QStringLiteral(" <- ") + label)) << name << bytes;
    }
}

void TestFuzzCorpusReplay::replay() {
    QFETCH(QString, decoder);
    QFETCH(QByteArray, input);
    const std::string name = decoder.toStdString();
    const fuzzdecoders::Decoder* found = fuzzdecoders::find(name.c_str());
    QVERIFY(found);
    const std::optional<std::string> finding = found->decode(input);
    // The message may be evaluated even when the check holds, so it must not dereference an empty
    // finding.
    QVERIFY2(!finding, finding ? finding->c_str() : "");
}

int main(int argc, char** argv) {
    // West of Greenwich, where the first instant of year 1 falls in the year before.
    qputenv("TZ", "America/New_York");
    // The C library may have cached the zone already; this makes it read TZ again before anything
    // asks for local time.
    tzset();
    QCoreApplication app(argc, argv);
    TestFuzzCorpusReplay test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fuzz_corpus_replay.moc"
