// The real executable killed (SIGKILL) at a spread of moments in its first
// half second while the relay replays what waited for it: token adjustments,
// new chat messages, and deletions and edits of stored ones. Round after
// round; then a clean start lets the replay finish, and what the profile
// holds is counted: every adjustment paid exactly once, every chat message
// there once, every deletion and edit holding.

#include "app_process.h"
#include "core/utils/dates.h"
#include "domain/storage_service.h"
#include "link/chat_service.h"
#include "link/incoming_pipeline.h"
#include "platform/clock.h"
#include "support/demo_profile.h"
#include "support/record_time.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <memory>

namespace {

const QString kPlayerCode = QStringLiteral("CRSH-P7K4");
const QString kPlayerSecret = QStringLiteral("crash-player-own-passphrase");
const QString kDirectorCode = QStringLiteral("CRSH-D2X9");
const QString kDirectorSecret = QStringLiteral("crash-pair-secret-1");
const QString kDirectorDevice = QStringLiteral("CRASHDIRECTORDEV");

constexpr int kAdjustments = 60;
constexpr int kNewChats = 20;
// Stored messages of the Director's, half of them deleted and half edited.
constexpr int kTouchedChats = 40;
constexpr int kRounds = 24;
// The kills fall evenly between these moments after the start.
constexpr int kEarliestKillMs = 50;
constexpr int kLatestKillMs = 500;

QString storedChatId(int index) { return QStringLiteral("crash-stored-%1").arg(index); }
QString newChatId(int index) { return QStringLiteral("crash-new-%1").arg(index); }
QString editedText(int index) { return QStringLiteral("edited after the crash %1").arg(index); }
bool isDeleted(int index) { return index % 2 == 0; }

// What the profile holds of the replay, read from outside: how many
// envelopes of each kind are marked processed, and how many of those hold.
struct ProfileCount {
    qint64 tokens = 0;
    int processed = 0;
    int adjustmentsMarked = 0;
    int chatsMarked = 0;
    int chatsThere = 0;  // of the marked ones
    int chatCopies = 0;  // of every new one
    int changesMarked = 0;
    int changesHolding = 0;  // of the marked ones
};

}  // namespace

class TestCrashReplay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedAtStartNeitherLosesNorRepeats_data();
    void killedAtStartNeitherLosesNorRepeats();

private:
    bool writeProfile(const QString& dir, bool heavy);
    void injectReplay();
    ProfileCount count(const QString& dir) const;
    int processedCount(const PreferencesStore& store) const;
    int processedCount(const QString& dir) const;
    std::unique_ptr<QProcess> startApp(const QString& dir) const;

    QTemporaryDir _dir;
    std::unique_ptr<TestRelay> _relay;
    QString _caFile;
    QString _directorContactId;
    QStringList _envelopeIds;
    QStringList _adjustmentIds;
    QHash<QString, int> _chatOfEnvelope;    // a new chat message's envelope, to its index
    QHash<QString, int> _changeOfEnvelope;  // a deletion's or edit's envelope, to its stored message's index
};

void TestCrashReplay::initTestCase() {
    QVERIFY2(!appprocess::quenvixExecutable().isEmpty(), "the quenvix executable is built next to the tests");
    QVERIFY(_dir.isValid());
    _caFile = appprocess::writeRelayAuthority(_dir.filePath(QStringLiteral("ca")));
    QVERIFY(!_caFile.isEmpty());
}

bool TestCrashReplay::writeProfile(const QString& dir, bool heavy) {
    {
        std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openProfile(dir);
        if (!store)
            return false;
        if (heavy && !QCoro::waitFor(DemoProfileWriter::write(store.get(), {.heavy = true})))
            return false;
    }
    PartnerContact director;
    director.displayName = QStringLiteral("Crash Director");
    director.pairingCode = kDirectorCode;
    director.pairingSecret = kDirectorSecret;
    director.role = PartnerRole::dominant;
    director.customRelayHost = _relay->host();
    std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openProfile(dir);
    if (!store)
        return false;
    // Beside the demo profile's own contacts, so added here rather than by writeLinkedProfile.
    const bool written = appprocess::writeLinkSettings(*store, {.deviceId = QStringLiteral("CRASHPLAYERDEV"),
                                                                .code = kPlayerCode,
                                                                .secret = kPlayerSecret,
                                                                .role = QStringLiteral("player"),
                                                                .relayHost = _relay->host()});
    PartnerService partners(store.get());
    partners.init();
    partners.addContact(director);
    const std::optional<PartnerContact> added = partners.findContactByCode(kDirectorCode);
    if (!written || !added)
        return false;
    _directorContactId = added->id;

    // The Director's earlier messages, stored before the replay deletes or edits them.
    ChatService chat(store.get(), Clock::system());
    chat.init();
    const QDateTime earlier = recordTime().addSecs(-3600);
    for (int index = 0; index < kTouchedChats; ++index)
        chat.addMessage(ChatMessage{.id = storedChatId(index),
                                    .partnerId = _directorContactId,
                                    .senderId = kDirectorDevice,
                                    .senderName = director.displayName,
                                    .text = QStringLiteral("stored before the crash %1").arg(index),
                                    .timestamp = earlier.addSecs(index),
                                    .isRead = true});
    chat.flush();
    store->waitForQueuedWrites();
    return true;
}

void TestCrashReplay::injectReplay() {
    _envelopeIds.clear();
    _adjustmentIds.clear();
    _chatOfEnvelope.clear();
    _changeOfEnvelope.clear();
    const QDateTime now = recordTime();
    const auto inject = [&](SyncMessageType type, Json payload) {
        payload["senderCode"] = kDirectorCode.toStdString();
        const SyncMessage message{.type = type, .senderId = kDirectorDevice, .timestamp = now, .payload = payload};
        _envelopeIds.append(message.id);
        if (appprocess::injectFromPartner(*_relay, kPlayerCode, kDirectorSecret, message).isEmpty())
            return QString();
        return message.id;
    };
    // Interleaved, as a Director's evening would leave them.
    for (int index = 0; index < kAdjustments; ++index) {
        const QString adjustment =
            inject(SyncMessageType::adjustTokens,
                   Json{{"delta", 1}, {"reason", "crash round"}, {"targetCode", kPlayerCode.toStdString()}});
        QVERIFY(!adjustment.isEmpty());
        _adjustmentIds.append(adjustment);
        if (index < kTouchedChats) {
            Json change{{"messageId", storedChatId(index).toStdString()}, {"partnerId", kDirectorDevice.toStdString()}};
            if (!isDeleted(index)) {
                change["newText"] = editedText(index).toStdString();
                change["editedTimestamp"] = dates::toIsoLocal(now).toStdString();
            }
            const QString changing = inject(
                isDeleted(index) ? SyncMessageType::chatDeleteMessage : SyncMessageType::chatEditMessage, change);
            QVERIFY(!changing.isEmpty());
            _changeOfEnvelope.insert(changing, index);
        }
        if (index < kNewChats) {
            const QString chat =
                inject(SyncMessageType::chatMessage, Json{{"messageId", newChatId(index).toStdString()},
                                                          {"text", "arrived during the crashes"},
                                                          {"senderName", "Crash Director"}});
            QVERIFY(!chat.isEmpty());
            _chatOfEnvelope.insert(chat, index);
        }
    }
}

static QSet<QString> markedIds(const PreferencesStore& store) {
    QSet<QString> marked;
    for (const QString& entry : store.getStringList(IncomingPipeline::kProcessedIdsKey).value_or(QStringList()))
        marked.insert(entry.section(u'|', 0, 0));
    return marked;
}

int TestCrashReplay::processedCount(const PreferencesStore& store) const {
    const QSet<QString> marked = markedIds(store);
    return static_cast<int>(std::count_if(_envelopeIds.begin(), _envelopeIds.end(),
                                          [&](const QString& id) { return marked.contains(id); }));
}

int TestCrashReplay::processedCount(const QString& dir) const {
    const std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openProfile(dir);
    return store ? processedCount(*store) : 0;
}

ProfileCount TestCrashReplay::count(const QString& dir) const {
    ProfileCount counted;
    std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openProfile(dir);
    if (!store)
        return counted;
    StorageService storage(store.get());
    counted.tokens = storage.loadUserStats().tokens;
    const QSet<QString> marked = markedIds(*store);
    counted.processed = processedCount(*store);
    counted.adjustmentsMarked = static_cast<int>(std::count_if(_adjustmentIds.begin(), _adjustmentIds.end(),
                                                               [&](const QString& id) { return marked.contains(id); }));

    // Read as the app reads them at its next start.
    ChatService chat(store.get(), Clock::system());
    chat.init();
    const QList<ChatMessage> conversation = chat.getMessages(_directorContactId);
    const auto copiesOf = [&](const QString& messageId) {
        return static_cast<int>(std::count_if(conversation.begin(), conversation.end(),
                                              [&](const ChatMessage& message) { return message.id == messageId; }));
    };
    for (int index = 0; index < kNewChats; ++index)
        counted.chatCopies += copiesOf(newChatId(index));
    for (auto chat = _chatOfEnvelope.cbegin(); chat != _chatOfEnvelope.cend(); ++chat) {
        if (!marked.contains(chat.key()))
            continue;
        ++counted.chatsMarked;
        counted.chatsThere += copiesOf(newChatId(chat.value())) > 0 ? 1 : 0;
    }
    for (auto change = _changeOfEnvelope.cbegin(); change != _changeOfEnvelope.cend(); ++change) {
        if (!marked.contains(change.key()))
            continue;
        ++counted.changesMarked;
        const std::optional<ChatMessage> stored = chat.findMessage(_directorContactId, storedChatId(change.value()));
        const bool holds = isDeleted(change.value()) ? !stored : stored && stored->text == editedText(change.value());
        counted.changesHolding += holds ? 1 : 0;
    }
    return counted;
}

std::unique_ptr<QProcess> TestCrashReplay::startApp(const QString& dir) const {
    auto app = std::make_unique<QProcess>();
    app->setProcessEnvironment(appprocess::recipeEnvironment(_relay->host(), _caFile));
    app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app->start(appprocess::quenvixExecutable(), {QStringLiteral("--profile"), dir});
    return app;
}

void TestCrashReplay::killedAtStartNeitherLosesNorRepeats_data() {
    QTest::addColumn<bool>("heavy");
    QTest::newRow("small profile") << false;
    // The statistics' history and the chat are read in the background here:
    // messages arrive while they are still being read.
    QTest::newRow("heavy profile") << true;
}

void TestCrashReplay::killedAtStartNeitherLosesNorRepeats() {
    QFETCH(bool, heavy);
    // A relay of its own for each profile: nothing of the other row is replayed.
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    const QString dir = _dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(writeProfile(dir, heavy));
    const qint64 tokensBefore = count(dir).tokens;
    injectReplay();
    if (QTest::currentTestFailed())
        return;

    // The kills, with what each left on disk: the spread shows them falling
    // before the first envelope was taken, among the envelopes, and after the last.
    int before = 0, among = 0, after = 0;
    for (int round = 0; round < kRounds; ++round) {
        const int killAtMs = kEarliestKillMs + (kLatestKillMs - kEarliestKillMs) * round / (kRounds - 1);
        std::unique_ptr<QProcess> app = startApp(dir);
        QVERIFY(app->waitForStarted(5000));
        QElapsedTimer sinceStart;
        sinceStart.start();
        // The relay serves the app from this thread's event loop meanwhile.
        QSignalSpy finished(app.get(), &QProcess::finished);
        QTimer::singleShot(killAtMs, app.get(), [&app] { app->kill(); });
        QVERIFY(finished.wait(10000));
        const ProfileCount left = count(dir);
        const qint64 paid = left.tokens - tokensBefore;
        qInfo("round %2d: killed at %3d ms (gone at %3lld ms): %3d of %3lld envelopes marked, %2lld tokens paid", round,
              killAtMs, static_cast<long long>(sinceStart.elapsed()), left.processed,
              static_cast<long long>(_envelopeIds.size()), static_cast<long long>(paid));
        // Whatever the moment, the disk holds an envelope's mark exactly
        // when it holds what the envelope did.
        QCOMPARE(paid, qint64(left.adjustmentsMarked));
        QCOMPARE(left.chatsThere, left.chatsMarked);
        QCOMPARE(left.changesHolding, left.changesMarked);
        QVERIFY(left.chatCopies <= kNewChats);
        if (left.processed == 0)
            ++before;
        else if (left.processed < _envelopeIds.size())
            ++among;
        else
            ++after;
    }
    qInfo("kills: %d before the first envelope was stored, %d among them, %d after the last", before, among, after);

    // A clean start lets the replay finish; a quit ends it normally. The
    // quit waits for the app's subscription: a signal before main() has run
    // ends any process.
    QSignalSpy subscribed(_relay.get(), &TestRelay::subscriptionOpened);
    std::unique_ptr<QProcess> app = startApp(dir);
    QVERIFY(app->waitForStarted(5000));
    const QString ownTopic = SyncService::getHashedTopic(kPlayerCode);
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(subscribed.begin(), subscribed.end(),
                    [&](const QList<QVariant>& opened) { return opened.at(0).toString().contains(ownTopic); }),
        30000);
    QTRY_COMPARE_WITH_TIMEOUT(processedCount(dir), static_cast<int>(_envelopeIds.size()), 120000);
    QSignalSpy finished(app.get(), &QProcess::finished);
    app->terminate();
    QVERIFY(finished.wait(15000));
    QVERIFY2(app->exitStatus() == QProcess::NormalExit,
             qPrintable(QStringLiteral("ended by signal %1").arg(app->exitCode())));

    const ProfileCount last = count(dir);
    QCOMPARE(last.processed, static_cast<int>(_envelopeIds.size()));
    QCOMPARE(last.tokens - tokensBefore, qint64(kAdjustments));
    QCOMPARE(last.chatsThere, kNewChats);
    QCOMPARE(last.chatCopies, kNewChats);
    QCOMPARE(last.changesHolding, kTouchedChats);
}

QTEST_MAIN(TestCrashReplay)
#include "tst_crash_replay.moc"
