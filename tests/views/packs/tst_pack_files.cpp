// Pack files end to end on one installation: the text a file or the clipboard
// holds for every kind, how an import tells plain from encrypted, the file
// names, the bounds on imported figures, and the export, import and send
// dialogs driven through their widgets with the native dialogs replaced.

#include "app/app_services.h"
#include "core/security/encryption_helper.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "support/checked_widgets.h"
#include "support/nothing_happens.h"
#include "support/record_time.h"
#include "support/screen_fixture.h"
#include "views/director/quests/quest_import_dialog.h"
#include "views/packs/order_pack_files.h"
#include "views/packs/pack_chat_import.h"
#include "views/packs/pack_file_dialogs.h"
#include "views/packs/pack_files.h"
#include "views/packs/pack_import_flow.h"
#include "views/packs/reward_pack_files.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

// The pack carries details that are easily lost on the way through a file: letters and signs
// outside ASCII, a creation time with milliseconds, and an empty description in the second order.
// The defaults suit most tests. The replace test passes its own id and title, because it needs one
// id under two titles.
OrderPack samplePack(const QString& id = QStringLiteral("pack-1"),
                     const QString& title = QStringLiteral("Morning Drill")) {
    return OrderPack{.id = id,
                     .title = title,
                     .description = QStringLiteral("Früh – übung ✓"),
                     .author = QStringLiteral("Mistress"),
                     .createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)),
                     .tags = {QStringLiteral("daily")},
                     .orders = {OrderItem{.title = QStringLiteral("Kneel"),
                                          .description = QStringLiteral("Five minutes"),
                                          .tier = 2,
                                          .verificationType = VerificationType::honorCheck,
                                          .rewardTokens = 15},
                                OrderItem{.title = QStringLiteral("Report"),
                                          .description = {},
                                          .tier = 1,
                                          .verificationType = VerificationType::honorCheck,
                                          .rewardTokens = 5}}};
}

// Holds exactly one reward, so the notices about it use the singular without further changes, and
// tests that alter a reward can take index 0.
RewardPack sampleRewardPack() {
    return RewardPack{.id = QStringLiteral("reward-1"),
                      .title = QStringLiteral("Treats"),
                      .description = QStringLiteral("Small things"),
                      .author = QStringLiteral("Mistress"),
                      .createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)),
                      .rewards = {RewardItem{.title = QStringLiteral("Movie night"),
                                             .description = {},
                                             .cost = 80,
                                             .category = QStringLiteral("Leisure"),
                                             .requiresDirectorApproval = true}}};
}

// The creation time is given twice. The value from the initializer is overwritten near the end, so
// the fixed one is what goes into the text. The steps count their orderIndex from 1 while the
// tests reach them by list index, so steps[1] is the one titled Two.
Quest sampleQuest() {
    Quest quest{.id = QStringLiteral("quest-1"),
                .title = QStringLiteral("Gauntlet"),
                .description = QStringLiteral("Three steps"),
                .createdAt = recordTime()};
    quest.steps = {QuestStep{.orderIndex = 1,
                             .title = QStringLiteral("One"),
                             .description = {},
                             .durationType = DurationType::instant,
                             .rewardTokens = 5},
                   QuestStep{.orderIndex = 2,
                             .title = QStringLiteral("Two"),
                             .description = {},
                             .durationType = DurationType::actionTimer,
                             .rewardTokens = 7}};
    quest.createdAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    return quest;
}

// The same quest is in the list twice, id included. Turning the pack into text and back must keep
// both entries, since this path reads the record without installing it.
QuestPack sampleQuestPack() {
    return QuestPack{.id = QStringLiteral("qpack-1"),
                     .title = QStringLiteral("Saga"),
                     .description = QStringLiteral("Two quests"),
                     .author = QStringLiteral("Mistress"),
                     .version = QStringLiteral("2.0"),
                     .createdAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)),
                     .quests = {sampleQuest(), sampleQuest()}};
}

// The plain text of a record of `kind`, and a reader that gives back the record's plain text again.
QString recordText(PackFileKind kind) {
    switch (kind) {
    case PackFileKind::orderPack:
        return PackFiles::plainText(samplePack());
    case PackFileKind::rewardPack:
        return PackFiles::plainText(sampleRewardPack());
    case PackFileKind::quest:
        return PackFiles::plainText(sampleQuest());
    case PackFileKind::questPack:
        return PackFiles::plainText(sampleQuestPack());
    }
    // Reached only for a value outside the four cases. The switch has no default label, so a
    // compiler can warn when a kind is added and not handled here.
    return {};
}

// Plays the part of a library's reader. The object is turned into its record and back into text as
// soon as the reader runs, but the result reaches readBack only when install() is called. A test
// can therefore tell a text that was merely understood from one that was installed. The shared
// pointer keeps the string alive for as long as a candidate may still write to it.
PackImportReader rereader(PackFileKind kind, std::shared_ptr<QString> readBack) {
    return [kind, readBack](const Json& object) {
        PackImportCandidate candidate;
        QString text;
        switch (kind) {
        case PackFileKind::orderPack:
            text = PackFiles::plainText(OrderPack::fromJson(object));
            break;
        case PackFileKind::rewardPack:
            text = PackFiles::plainText(RewardPack::fromJson(object));
            break;
        case PackFileKind::quest:
            text = PackFiles::plainText(Quest::fromJson(object, recordTime()));
            break;
        case PackFileKind::questPack:
            text = PackFiles::plainText(QuestPack::fromJson(object, recordTime()));
            break;
        }
        candidate.install = [readBack, text] { *readBack = text; };
        return candidate;
    };
}

// A notice on its way out counts as none, so a test can dismiss one and check the next step
// without waiting for the fade. The empty string stands for both cases, no notice and a leaving
// one.
QString noticeOf(QWidget* widget) {
    FloatingNotice* notice = FloatingNotice::current(widget);
    return notice && !notice->isDismissing() ? notice->text() : QString();
}

// Several tests open the same dialog more than once, and a closed one may still be a child of the
// window for a while. Checking isOpen() skips those, so the result is the dialog on screen, or
// null when none is open.
OverlayDialog* openDialog(QWidget* window, const QString& name) {
    for (OverlayDialog* dialog : window->findChildren<OverlayDialog*>(name))
        if (dialog->isOpen())
            return dialog;
    return nullptr;
}

// Wraps a value in a task that finishes without suspending, so a replaced dialog answers during
// the call. The value is taken by copy and lives in the coroutine, not in the caller.
template <typename T>
QCoro::Task<T> ready(T value) {
    co_return value;
}

}  // namespace

// The members take the place of the clipboard and the native dialogs. A test fills _clipboard,
// _chosen or _savePath, starts a flow on _window, and then looks at the notice, the open dialogs
// and the engine. One object serves the whole run, so init() has to clear what the test before it
// has left.
class TestPackFiles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void textsThatAreNotPacks_data();
    void textsThatAreNotPacks();
    void passwordsAsExported();
    void sanitizedNames_data();
    void sanitizedNames();
    void importedFiguresAreBounded();
    void hostileFilesAreRefusedWhole_data();
    void hostileFilesAreRefusedWhole();
    void aFileAtTheLimitImports();
    void aClipboardTooLargeIsRefusedUnread();

    void exportDialogToClipboardAndFile();
    void importFromFileWithPassphrase();
    void importAsksBeforeReplacingAnotherTitle();
    void importFailuresAndGuards();
    void oneItemIsCountedInTheSingular_data();
    void oneItemIsCountedInTheSingular();
    void sendDialogRecipients();

private:
    void writeFile(const QString& name, const QByteArray& bytes);
    void chooseFiles(const QList<QUrl>& files);

    // The folder lasts for the whole run and not for one test. Opening a file for writing empties
    // it first, so reusing a name such as plain.orderpack is fine, but names that must not exist,
    // such as absent.orderpack, must not be written by another test.
    QTemporaryDir _dir;
    std::unique_ptr<ScreenFixture> _fixture;
    // Comes from the fixture and is not deleted here; it must not be used once cleanup() has reset
    // the fixture.
    AppServices* _services = nullptr;
    std::unique_ptr<QWidget> _window;
    QString _clipboard;
    QList<QUrl> _chosen;
    // No value stands for a save dialog that was cancelled, which is not the same as an empty
    // path.
    std::optional<QString> _savePath;
    QString _saveTitle;
    QString _saveName;
};

// The lambdas capture this object and read its members when they are called. That is why a test
// can set the clipboard or the chosen files after init() and the flow still sees them. The save
// dialog also notes the title and the file name it was offered, so that a test can check both.
void TestPackFiles::init() {
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
    _window = std::make_unique<QWidget>();
    ScreenFixture::showAt(_window.get(), 700, 800);
    _clipboard.clear();
    _chosen.clear();
    _savePath.reset();
    PackFileDialogs& dialogs = PackFileDialogs::current();
    dialogs.clipboardText = [this] { return _clipboard; };
    dialogs.setClipboardText = [this](const QString& text) { _clipboard = text; };
    dialogs.chooseOpenFiles = [this](QWidget*, QStringList) {
        return ready(PackOpenChoice{.files = _chosen, .error = {}});
    };
    dialogs.chooseSavePath = [this](QWidget*, QString title, QString name) {
        _saveTitle = title;
        _saveName = name;
        return ready(PackSaveChoice{.path = _savePath, .error = {}});
    };
}

// The order matters. The dialogs are put back first because their lambdas point into this object,
// and the window goes before the fixture because dialogs and notices in it may still refer to the
// services.
void TestPackFiles::cleanup() {
    PackFileDialogs::restore();
    _window.reset();
    _fixture.reset();
}

// The file is closed when the function returns, so its bytes are on disk before a test reads them.
// The bytes are written without text mode, which keeps a line feed or a byte order mark exactly as
// given.
void TestPackFiles::writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(_dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void TestPackFiles::chooseFiles(const QList<QUrl>& files) { _chosen = files; }

// Four kinds times seven ways of wrapping the text make 28 rows. Prefix and suffix are put around
// the exported text as raw bytes, as an editor might leave them in a file, so the password and the
// envelope know nothing of them.
void TestPackFiles::roundTrip_data() {
    QTest::addColumn<PackFileKind>("kind");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("suffix");
    QTest::addColumn<bool>("opens");
    const QList<std::pair<PackFileKind, const char*>> kinds{{PackFileKind::orderPack, "order"},
                                                            {PackFileKind::rewardPack, "reward"},
                                                            {PackFileKind::quest, "quest"},
                                                            {PackFileKind::questPack, "questPack"}};
    for (const auto& [kind, name] : kinds) {
        QTest::addRow("%s plain", name) << kind << QString() << QByteArray() << QByteArray() << true;
        QTest::addRow("%s plain + newline", name) << kind << QString() << QByteArray() << QByteArray("\n") << true;
        QTest::addRow("%s plain + BOM", name)
            << kind << QString() << QByteArray("\xEF\xBB\xBF") << QByteArray() << true;
        QTest::addRow("%s encrypted", name) << kind << QStringLiteral("s3cret") << QByteArray() << QByteArray() << true;
        QTest::addRow("%s encrypted + BOM", name)
            << kind << QStringLiteral("s3cret") << QByteArray("\xEF\xBB\xBF") << QByteArray() << true;
        // White space around the envelope is no part of it: an editor's line break opens too.
        QTest::addRow("%s encrypted + newline", name)
            << kind << QStringLiteral("s3cret") << QByteArray() << QByteArray("\n") << true;
        // This row also has two blanks in front, so the envelope has to be trimmed at both ends.
        QTest::addRow("%s encrypted + CRLF", name)
            << kind << QStringLiteral("s3cret") << QByteArray("  ") << QByteArray("\r\n") << true;
    }
}

// Takes a record all the way round: to text, through the optional encryption, to bytes on disk,
// back through the file reader and the import flow, and out as text again. Comparing text with
// text lets one test serve the four kinds without an equality operator for each record type.
void TestPackFiles::roundTrip() {
    QFETCH(PackFileKind, kind);
    QFETCH(QString, password);
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, suffix);
    QFETCH(bool, opens);
    const QString plain = recordText(kind);
    // The text has to be compact JSON. None of the sample records contains a line break or a colon
    // followed by a blank, so finding one would mean that the writer had put it there.
    QVERIFY(!plain.contains(QLatin1Char('\n')) && !plain.contains(QStringLiteral(": ")));
    const QString text = PackFiles::exportText(plain, password);
    // Checks both directions at once: without a password the export is the plain text itself, with
    // one it has to differ.
    QCOMPARE(text == plain, password.isEmpty());
    writeFile(QStringLiteral("pack"), prefix + text.toUtf8() + suffix);
    chooseFiles({QUrl::fromLocalFile(_dir.filePath(QStringLiteral("pack")))});
    const PackFileRead read =
        QCoro::waitFor(PackFileDialogs::openAndRead(_window.get(), PackFileKinds::info(kind).openFilter));
    QCOMPARE(read.outcome, PackFileRead::Outcome::text);

    auto readBack = std::make_shared<QString>();
    const PackImportReader reader = rereader(kind, readBack);
    // The first read is made without a passphrase, as the import does before it knows what it has.
    // A plain text gives a candidate at once, an encrypted one asks for the passphrase.
    PackImportFlow::Outcome outcome = PackImportFlow::read(read.text, std::nullopt, reader);
    if (password.isEmpty()) {
        QCOMPARE(outcome.kind, PackImportFlow::Outcome::Kind::candidate);
    } else {
        QCOMPARE(outcome.kind, PackImportFlow::Outcome::Kind::needsPassphrase);
        // The wrong passphrase goes through the direct read and the right one below through the
        // background read, so both ways are covered for an encrypted text.
        QCOMPARE(PackImportFlow::read(read.text, QStringLiteral("wrong"), reader).kind,
                 PackImportFlow::Outcome::Kind::failed);
        outcome = QCoro::waitFor(PackImportFlow::readInBackground(read.text, password, reader));
        if (!opens) {
            QCOMPARE(outcome.kind, PackImportFlow::Outcome::Kind::failed);
            return;
        }
        QCOMPARE(outcome.kind, PackImportFlow::Outcome::Kind::candidate);
    }
    outcome.candidate->install();
    // readBack was empty until install() ran. Equality therefore shows that the installed record
    // is the one exported, with the byte order mark, blanks and line breaks of the file gone.
    QCOMPARE(*readBack, plain);
}

// The rows fall into three groups. JSON that is not an object is ignored, an object whose fields
// do not fit the record is refused with a reason, and text that is not JSON might be an encrypted
// pack, so the passphrase is asked for.
void TestPackFiles::textsThatAreNotPacks_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PackFileKind>("kind");
    QTest::addColumn<int>("expected");
    using K = PackImportFlow::Outcome::Kind;
    QTest::newRow("number") << QByteArray("42") << PackFileKind::orderPack << int(K::ignored);
    QTest::newRow("string") << QByteArray("\"orders\"") << PackFileKind::rewardPack << int(K::ignored);
    QTest::newRow("null") << QByteArray(" null ") << PackFileKind::orderPack << int(K::ignored);
    QTest::newRow("list") << QByteArray("[{\"title\":\"x\"}]") << PackFileKind::orderPack << int(K::ignored);
    // A plain object is never taken for an encrypted text: it is said to be unreadable.
    QTest::newRow("malformed createdAt") << QByteArray("{\"title\":\"x\",\"createdAt\":\"yesterday\"}")
                                         << PackFileKind::orderPack << int(K::refused);
    QTest::newRow("empty createdAt") << QByteArray("{\"title\":\"x\",\"createdAt\":\"\"}") << PackFileKind::rewardPack
                                     << int(K::refused);
    QTest::newRow("orders not a list") << QByteArray("{\"title\":\"x\",\"orders\":{}}") << PackFileKind::orderPack
                                       << int(K::refused);
    // Without its closing brace this is not JSON, and from the outside it cannot be told from an
    // encrypted text. It is asked about and not refused.
    QTest::newRow("truncated") << QByteArray("{\"title\":\"x\"") << PackFileKind::rewardPack << int(K::needsPassphrase);
    QByteArray noise(4096, '\0');
    // The seed is fixed, so the same 4,096 bytes come out on each run and a failure can be
    // repeated.
    QRandomGenerator generator(19);
    for (char& c : noise)
        c = char(generator.bounded(256));
    QTest::newRow("random bytes") << noise << PackFileKind::orderPack << int(K::needsPassphrase);
}

void TestPackFiles::textsThatAreNotPacks() {
    QFETCH(QByteArray, bytes);
    QFETCH(PackFileKind, kind);
    QFETCH(int, expected);
    // Bytes that are not valid UTF-8 become replacement characters here, so the random row reaches
    // the import as odd text and not as a decoding error.
    const QString text = QString::fromUtf8(bytes);
    auto readBack = std::make_shared<QString>();
    const PackImportFlow::Outcome outcome = PackImportFlow::read(text, std::nullopt, rereader(kind, readBack));
    QCOMPARE(int(outcome.kind), expected);
    // With an empty detail the helper gives the common beginning of the notice. What follows it is
    // the reason for the particular text and is not compared.
    if (outcome.kind == PackImportFlow::Outcome::Kind::refused)
        QVERIFY(outcome.error.startsWith(PackImportFlow::unreadablePackNotice(QString())));
    // Any passphrase then ends in a failure, never in an install.
    QCOMPARE(PackImportFlow::read(text, QStringLiteral("anything"), rereader(kind, readBack)).kind,
             PackImportFlow::Outcome::Kind::failed);
}

// Blanks around a password do not count, neither on export nor when it is typed again. A password
// of nothing but blanks is therefore no password, and the text stays plain. Upper and lower case
// do count, as the last attempt with a capital letter shows.
void TestPackFiles::passwordsAsExported() {
    const QString plain = recordText(PackFileKind::orderPack);
    QCOMPARE(PackFiles::exportText(plain, QStringLiteral("   ")), plain);
    const QString first = PackFiles::exportText(plain, QStringLiteral("  key  "));
    const QString second = PackFiles::exportText(plain, QStringLiteral("key"));
    QVERIFY(first != second);  // a fresh IV every time
    QVERIFY(!first.contains(QLatin1Char('\n')));
    // Three ways of typing times two exports: each of the six pairs must open, so the export under
    // the padded password and the one under the bare password have the same key.
    for (const QString& typed : {QStringLiteral("key"), QStringLiteral("  key  "), QStringLiteral("key ")}) {
        for (const QString& text : {first, second}) {
            const std::optional<Json> opened = PackFiles::decrypt(text, typed);
            QVERIFY2(opened.has_value(), qPrintable(typed));
            // decrypt() returns the parsed object, so it is written out again to be compared. This
            // works because the writer gives the same text for the same content.
            QCOMPARE(PackFiles::plainText(*opened), plain);
        }
    }
    // The error text is an optional third argument. It is filled on failure, so that the caller
    // has something to show.
    QString error;
    QVERIFY(!PackFiles::decrypt(first, QStringLiteral("Key"), &error));
    QVERIFY(!error.isEmpty());
    // A decrypted text that is JSON but no object is no pack.
    QVERIFY(!PackFiles::decrypt(EncryptionHelper::encryptString(QStringLiteral("[1]"), QStringLiteral("k")),
                                QStringLiteral("k")));
}

// The title is trimmed and put in lower case, then a character that is no plain letter, digit or
// underscore becomes an underscore. Replacements are not merged: in the row for runs, two
// underscores and two blanks give four underscores. Trimming comes first, so blanks at the ends
// leave nothing behind.
void TestPackFiles::sanitizedNames_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stem");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blanks") << QStringLiteral("   ") << QString();
    QTest::newRow("words") << QStringLiteral("  Morning Routine 2 ") << QStringLiteral("morning_routine_2");
    QTest::newRow("reserved") << QStringLiteral("a/b\\c:d*e?f\"g<h>i|j.") << QStringLiteral("a_b_c_d_e_f_g_h_i_j_");
    QTest::newRow("exclamations") << QStringLiteral("!!!") << QStringLiteral("___");
    QTest::newRow("runs kept") << QStringLiteral("a__  b") << QStringLiteral("a____b");
    QTest::newRow("non-ASCII") << QStringLiteral("Übung für Café") << QStringLiteral("_bung_f_r_caf_");
    // A character outside the basic plane takes two UTF-16 units in a QString, and each unit is
    // replaced by itself. One sign between x and y therefore gives two underscores.
    QTest::newRow("outside the BMP") << QStringLiteral("x\U0001F600y") << QStringLiteral("x__y");
}

void TestPackFiles::sanitizedNames() {
    QFETCH(QString, title);
    QFETCH(QString, stem);
    QCOMPARE(PackFiles::sanitizeFileName(title), stem);
    // The ending follows the kind and is added to whatever is left of the title. An empty title
    // gives a name that is just the ending.
    QCOMPARE(PackFiles::fileName(title, PackFileKind::orderPack), stem + QStringLiteral(".orderpack"));
    QCOMPARE(PackFiles::fileName(title, PackFileKind::questPack), stem + QStringLiteral(".questpack"));
}

// Figures out of range are moved to the nearest limit and the others are left alone. A tier of 9
// becomes 5 and one of -3 becomes 1, negative tokens become 0, and the second order keeps its
// reward of 5. The quest gets the same treatment for its bonus and for its steps.
void TestPackFiles::importedFiguresAreBounded() {
    OrderPack pack = samplePack();
    pack.orders[0].tier = 9;
    pack.orders[0].rewardTokens = -5;
    pack.orders[0].penaltyTokens = -7;
    pack.orders[1].tier = -3;
    // This duration type uses both an action time and a deadline, so the two figures below both
    // matter and both have 1 as their lowest value.
    pack.orders[0].durationType = DurationType::actionWithDeadline;
    pack.orders[0].actionDurationSeconds = 0;
    pack.orders[0].durationMinutes = -5;
    const OrderPack bounded = PackFiles::bounded(pack);
    // An action of 0 s never runs out, a deadline of 0 minutes is none.
    QCOMPARE(bounded.orders[0].actionDurationSeconds, qint64(1));
    QCOMPARE(bounded.orders[0].durationMinutes, qint64(1));
    QCOMPARE(bounded.orders[0].tier, qint64(5));
    QCOMPARE(bounded.orders[0].rewardTokens, qint64(0));
    QCOMPARE(bounded.orders[0].penaltyTokens, qint64(0));
    QCOMPARE(bounded.orders[1].tier, qint64(1));
    QCOMPARE(bounded.orders[1].rewardTokens, qint64(5));
    Quest quest = sampleQuest();
    quest.bonusTokensOnComplete = -10;
    quest.steps[1].rewardTokens = -1;
    quest.steps[1].durationMinutes = 0;
    quest.steps[1].actionDurationSeconds = -30;
    const Quest boundedQuest = PackFiles::bounded(quest);
    QCOMPARE(boundedQuest.steps[1].durationMinutes, qint64(1));
    // The lower limit depends on the type of the step. This one is an action timer, where -30
    // seconds end at 0, while the order with a deadline above was raised to 1.
    QCOMPARE(boundedQuest.steps[1].actionDurationSeconds, qint64(0));
    QCOMPARE(boundedQuest.bonusTokensOnComplete, qint64(0));
    QCOMPARE(boundedQuest.steps[1].rewardTokens, qint64(0));
    QCOMPARE(boundedQuest.steps[0].rewardTokens, qint64(5));

    // A negative cost read from a file reads 0: buying it cannot raise the balance.
    RewardPack rewards = sampleRewardPack();
    rewards.rewards[0].cost = -50;
    // Approval is switched off so that the unchanged balance below cannot be put down to a
    // redemption that is merely waiting for approval.
    rewards.rewards[0].requiresDirectorApproval = false;
    RewardPackFiles::processImportData(_window.get(), _services, PackFiles::plainText(rewards));
    // The import ends on a later turn. A new pack is added at the end of the list, so waiting for
    // its id in the last place also makes sure that the reward read next is the imported one.
    QTRY_COMPARE(_services->engine()->rewardPacks().last().id, rewards.id);
    const RewardItem installed = _services->engine()->rewardPacks().last().rewards[0];
    QCOMPARE(installed.cost, qint64(0));
    // The balance is read after the import and before the redemption, so the comparison covers the
    // redemption alone. A cost of -50 taken as it stood would have added 50 tokens.
    const qint64 before = _services->engine()->stats().tokens;
    _services->engine()->redeemReward(installed);
    QCOMPARE(_services->engine()->stats().tokens, before);
}

namespace {

// {"title":"<title>","<key>":[{},{},…]} with `count` empty records.
QByteArray manyRecords(const char* key, int count, const char* title = "Many") {
    QByteArray text = QByteArray("{\"title\":\"") + title + "\",\"" + key + "\":[";
    for (int i = 0; i < count; ++i)
        text += i ? ",{}" : "{}";
    return text + "]}";
}

}  // namespace

// Each file was once installed (empty, or whole) with a success notice; each is
// now refused whole, with a notice that names its kind or the limit.
void TestPackFiles::hostileFilesAreRefusedWhole_data() {
    QTest::addColumn<QString>("library");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("notice");
    // A generic lambda, so one helper takes the different record types. It returns bytes because
    // the rows hold what a file would contain.
    const auto plain = [](const auto& record) { return PackFiles::plainText(record).toUtf8(); };
    QTest::newRow("reward pack to the order library")
        << "orders" << plain(sampleRewardPack()) << "This is a reward pack, not an order pack.";
    QTest::newRow("quest to the order library")
        << "orders" << plain(sampleQuest()) << "This is a quest, not an order pack.";
    QTest::newRow("quest pack to the order library")
        << "orders" << plain(sampleQuestPack()) << "This is a quest pack, not an order pack.";
    QTest::newRow("no directives at all")
        << "orders" << QByteArray(R"({"title":"Bare"})") << "This is not an order pack: it holds no \"orders\" list.";
    QTest::newRow("order pack pasted as rewards")
        << "rewards" << plain(samplePack()) << "This is an order pack, not a reward pack.";
    // The rows for the limits mostly stand one above them, 1,001, 101 and 501, where a wrong
    // comparison would show. The allowed maximum for directives is tested in
    // aFileAtTheLimitImports().
    QTest::newRow("1,001 directives") << "orders" << manyRecords("orders", 1001)
                                      << "An order pack holds at most 1,000 directives; this one has 1,001.";
    QTest::newRow("20,000 empty directives") << "orders" << manyRecords("orders", 20000)
                                             << "An order pack holds at most 1,000 directives; this one has 20,000.";
    QTest::newRow("1,001 rewards") << "rewards" << manyRecords("rewards", 1001)
                                   << "A reward pack holds at most 1,000 rewards; this one has 1,001.";
    // The name of the list decides what the text is taken for: a list of steps makes it a quest, a
    // list of quests makes it a quest pack. The limit and the wording follow from that.
    QTest::newRow("101 steps") << "quests" << manyRecords("steps", 101)
                               << "A quest holds at most 100 steps; this one has 101.";
    QTest::newRow("501 quests") << "quests" << manyRecords("quests", 501)
                                << "A quest pack holds at most 500 quests; this one has 501.";
    QTest::newRow("reward pack to the quest studio")
        << "quests" << plain(sampleRewardPack()) << "This is a reward pack, not a quest.";
}

void TestPackFiles::hostileFilesAreRefusedWhole() {
    QFETCH(QString, library);
    QFETCH(QByteArray, text);
    QFETCH(QString, notice);
    // The sizes are noted before the import and compared at the end, for all the libraries and not
    // just the one addressed, so a text installed in the wrong place would show too. Quests and
    // quest packs are added together for the same reason.
    const qsizetype packs = _services->engine()->packs().size();
    const qsizetype rewardPacks = _services->engine()->rewardPacks().size();
    const qsizetype quests = _services->quests()->allQuests().size() + _services->quests()->questPacks().size();
    if (library == QLatin1String("orders")) {
        OrderPackFiles::processImportData(_window.get(), _services, QString::fromUtf8(text));
    } else if (library == QLatin1String("rewards")) {
        // Rewards go in through the clipboard, so the refusal is shown to work on that path as
        // well as on text handed over directly.
        _clipboard = QString::fromUtf8(text);
        RewardPackFiles::importFromClipboard(_window.get(), _services);
    } else {
        // The quest import is a task with a result. waitFor() runs the event loop until it is
        // done, and false means that nothing was taken over.
        QVERIFY(!QCoro::waitFor(
            QuestImportDialog::processImportData(_window.get(), _services, QString::fromUtf8(text), {})));
    }
    QTRY_COMPARE(noticeOf(_window.get()), notice);
    // A refused text was understood well enough to be named, so it must not also be treated as
    // encrypted and lead to a question for a passphrase.
    QVERIFY(!openDialog(_window.get(), QStringLiteral("packPassphraseDialog")));
    QCOMPARE(_services->engine()->packs().size(), packs);
    QCOMPARE(_services->engine()->rewardPacks().size(), rewardPacks);
    QCOMPARE(_services->quests()->allQuests().size() + _services->quests()->questPacks().size(), quests);
}

// Exactly 1,000 directives are still allowed, the neighbour of the 1,001 refused above. The
// records are empty objects, so this also shows that a directive without fields can be read and
// installed.
void TestPackFiles::aFileAtTheLimitImports() {
    OrderPackFiles::processImportData(_window.get(), _services, QString::fromUtf8(manyRecords("orders", 1000)));
    QTRY_COMPARE(noticeOf(_window.get()), QStringLiteral("Imported \"Many\" (1000 orders)!"));
    const OrderPack installed = _services->engine()->packs().last();
    QCOMPARE(installed.orders.size(), 1000);
    // A thousand directives without ids: a thousand ids of their own.
    QSet<QString> ids;
    for (const OrderItem& item : installed.orders)
        ids.insert(item.id);
    QCOMPARE(ids.size(), 1000);
}

// The limit is lowered for this test and has to be undone by restore() in cleanup(), because
// init() does not set it. A thousand empty records with their commas take 2,999 characters, well
// over 1,024. The number of rewards is within its own limit, so the refusal can only come from the
// size.
void TestPackFiles::aClipboardTooLargeIsRefusedUnread() {
    PackFileDialogs::current().maxImportBytes = 1024;
    _clipboard = QString::fromUtf8(manyRecords("rewards", 1000));
    RewardPackFiles::importFromClipboard(_window.get(), _services);
    QTRY_COMPARE(noticeOf(_window.get()), QStringLiteral("The clipboard text is too large to be a pack."));
    QVERIFY(!openDialog(_window.get(), QStringLiteral("packPassphraseDialog")));
}

// Goes through the same dialog four times: to the clipboard under a password, to a file without
// one, a cancelled save and a save that fails. The pack is fetched by its id each time, so it has
// to be in the engine first.
void TestPackFiles::exportDialogToClipboardAndFile() {
    const OrderPack pack = samplePack(QStringLiteral("p-x"), QStringLiteral("Night Watch!"));
    _services->engine()->addPack(pack);
    const QString plain = PackFiles::plainText(pack);

    // Clipboard under a password with blanks: the envelope of the trimmed password.
    OrderPackFiles::exportPack(_window.get(), _services, pack.id);
    OverlayDialog* dialog = openDialog(_window.get(), QStringLiteral("packExportDialog"));
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Export \"Night Watch!\""));
    auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("packExportPassword"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(password->placeholderText(), QStringLiteral("Leave empty for unencrypted file"));
    QTest::keyClicks(password, QStringLiteral(" pw "));
    CLICK_AS(QPushButton, dialog, QStringLiteral("packExportClipboard"));
    QTRY_VERIFY(!openDialog(_window.get(), QStringLiteral("packExportDialog")));
    QCOMPARE(noticeOf(_window.get()), QStringLiteral("Pack copied to clipboard!"));
    // The basic helper is used here with the trimmed password. PackFiles::decrypt() trims what it
    // is given, so it could not show that the blanks were dropped when exporting.
    QCOMPARE(EncryptionHelper::decryptString(_clipboard, QStringLiteral("pw")), plain);

    // Save without a password: the plain bytes, named by the title, no trailing line break.
    _savePath = _dir.filePath(QStringLiteral("chosen.bin"));
    OrderPackFiles::exportPack(_window.get(), _services, pack.id);
    dialog = openDialog(_window.get(), QStringLiteral("packExportDialog"));
    CLICK_AS(QPushButton, dialog, QStringLiteral("packExportSave"));
    // The title Night Watch! becomes night_watch_ with the ending for order packs. The notice
    // gives this suggested name even though the file was saved as chosen.bin.
    QTRY_COMPARE(noticeOf(_window.get()), QStringLiteral("Saved pack: night_watch_.orderpack"));
    QCOMPARE(_saveTitle, QStringLiteral("Save Order Pack File"));
    QCOMPARE(_saveName, QStringLiteral("night_watch_.orderpack"));
    QFile saved(*_savePath);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Compared as bytes, so an added line break, a byte order mark or another encoding would be
    // noticed.
    QCOMPARE(saved.readAll(), plain.toUtf8());

    // A cancelled save says nothing; a failing write says so.
    FloatingNotice::current(_window.get())->dismiss();
    _savePath.reset();
    OrderPackFiles::exportPack(_window.get(), _services, pack.id);
    CLICK_AS(QPushButton, openDialog(_window.get(), QStringLiteral("packExportDialog")),
             QStringLiteral("packExportSave"));
    QTRY_VERIFY(!openDialog(_window.get(), QStringLiteral("packExportDialog")));
    QCOMPARE(noticeOf(_window.get()), QString());
    // The folder in this path does not exist and is not created, so the file cannot be opened for
    // writing.
    _savePath = _dir.filePath(QStringLiteral("missing/folder/x.orderpack"));
    OrderPackFiles::exportPack(_window.get(), _services, pack.id);
    CLICK_AS(QPushButton, openDialog(_window.get(), QStringLiteral("packExportDialog")),
             QStringLiteral("packExportSave"));
    // Only the beginning is compared, since the rest is the reason for the failure and can differ
    // between systems.
    QTRY_VERIFY(noticeOf(_window.get()).startsWith(QStringLiteral("Error saving file: ")));
}

// Imports the same pack first from a plain and then from an encrypted file. Both have the same id
// and title, so the second import replaces the first without asking, and the number of packs goes
// up by one in total.
void TestPackFiles::importFromFileWithPassphrase() {
    const OrderPack pack = samplePack();
    writeFile(QStringLiteral("plain.orderpack"), PackFiles::plainText(pack).toUtf8());
    writeFile(QStringLiteral("locked.orderpack"),
              PackFiles::exportText(PackFiles::plainText(pack), QStringLiteral("key")).toUtf8());
    // The number of packs before the import is also the index at which the new one lands, and it
    // is used as such at the end.
    const int before = _services->engine()->packs().size();

    chooseFiles({QUrl::fromLocalFile(_dir.filePath(QStringLiteral("plain.orderpack")))});
    OrderPackFiles::importFromFile(_window.get(), _services);
    QTRY_COMPARE(noticeOf(_window.get()), QStringLiteral("Imported \"Morning Drill\" (2 orders)!"));
    QCOMPARE(int(_services->engine()->packs().size()), before + 1);
    QCOMPARE(_services->engine()->packs().last(), pack);

    // The encrypted file: the prompt, a wrong passphrase, then the right one typed with blanks.
    chooseFiles({QUrl::fromLocalFile(_dir.filePath(QStringLiteral("locked.orderpack")))});
    OrderPackFiles::importFromFile(_window.get(), _services);
    QTRY_VERIFY(openDialog(_window.get(), QStringLiteral("packPassphraseDialog")));
    OverlayDialog* prompt = openDialog(_window.get(), QStringLiteral("packPassphraseDialog"));
    QCOMPARE(prompt->title(), QStringLiteral("Encrypted Pack"));
    auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("packPassphraseField"));
    // The field gets the focus some time after the dialog has opened. Waiting for it shows that a
    // user can type straight away.
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("nope"));
    CLICK_AS(QPushButton, prompt, QStringLiteral("packPassphraseUnlock"));
    QTRY_COMPARE(noticeOf(_window.get()), QStringLiteral("Decryption failed. Incorrect passphrase or corrupt file."));
    // The notice carries a property that marks it as a failure, so the check does not rest on its
    // wording alone.
    QVERIFY(FloatingNotice::current(_window.get())->property("danger").toBool());

    // The chosen file is still the encrypted one, so the import can be started again without
    // setting it.
    OrderPackFiles::importFromFile(_window.get(), _services);
    QTRY_VERIFY(openDialog(_window.get(), QStringLiteral("packPassphraseDialog")));
    prompt = openDialog(_window.get(), QStringLiteral("packPassphraseDialog"));
    QTest::keyClicks(prompt->findChild<QLineEdit*>(QStringLiteral("packPassphraseField")), QStringLiteral(" key "));
    // The return key takes the place of the unlock button this time, so both ways of confirming
    // are used.
    QTest::keyClick(prompt->findChild<QLineEdit*>(QStringLiteral("packPassphraseField")), Qt::Key_Return);
    QTRY_COMPARE(noticeOf(_window.get()), QStringLiteral("Decrypted & imported \"Morning Drill\" (2 orders)!"));
    // The same id twice: one pack, in the place of the first import.
    QCOMPARE(int(_services->engine()->packs().size()), before + 1);
    QCOMPARE(_services->engine()->packs().at(before).id, pack.id);
}

// A pack is recognised by its id. When the installed one has another title, the user is asked
// first, because the import would overwrite something that looks like a different pack. The test
// says no, then yes, and then imports once more with the titles equal.
void TestPackFiles::importAsksBeforeReplacingAnotherTitle() {
    _services->engine()->addPack(samplePack(QStringLiteral("same-id"), QStringLiteral("Installed Title")));
    // Taken after the pack was added, so count - 1 is the index of that pack. The replacement has
    // to appear at the same index with the count unchanged.
    const int count = _services->engine()->packs().size();
    const QString renamed = PackFiles::plainText(samplePack(QStringLiteral("same-id"), QStringLiteral("New Title")));

    OrderPackFiles::processImportData(_window.get(), _services, renamed);
    QTRY_VERIFY(openDialog(_window.get(), QStringLiteral("packReplaceDialog")));
    OverlayDialog* question = openDialog(_window.get(), QStringLiteral("packReplaceDialog"));
    QCOMPARE(question->title(), QStringLiteral("Replace \"Installed Title\"?"));
    CLICK_AS(QPushButton, question, QStringLiteral("packReplaceCancel"));
    QTRY_VERIFY(!openDialog(_window.get(), QStringLiteral("packReplaceDialog")));
    QCOMPARE(_services->engine()->packs().at(count - 1).title, QStringLiteral("Installed Title"));
    // Declining is the user's own choice and needs no message.
    QCOMPARE(noticeOf(_window.get()), QString());

    OrderPackFiles::processImportData(_window.get(), _services, renamed);
    QTRY_VERIFY(openDialog(_window.get(), QStringLiteral("packReplaceDialog")));
    CLICK_AS(QPushButton, openDialog(_window.get(), QStringLiteral("packReplaceDialog")),
             QStringLiteral("packReplaceConfirm"));
    QTRY_COMPARE(noticeOf(_window.get()), QStringLiteral("Imported \"New Title\" (2 orders)!"));
    QCOMPARE(int(_services->engine()->packs().size()), count);
    QCOMPARE(_services->engine()->packs().at(count - 1).title, QStringLiteral("New Title"));

    // Same title again: no question.
    OrderPackFiles::processImportData(_window.get(), _services, renamed);
    QTRY_COMPARE(noticeOf(_window.get()), QStringLiteral("Imported \"New Title\" (2 orders)!"));
    QVERIFY(!openDialog(_window.get(), QStringLiteral("packReplaceDialog")));
}

// Goes through what can be wrong with a chosen file or the clipboard, one case after the other in
// the same window. The number of packs is noted at the start and compared again at the end, so a
// pack installed by one of the steps in between would be found.
void TestPackFiles::importFailuresAndGuards() {
    const int count = _services->engine()->packs().size();
    // A list: nothing, no notice, no prompt.
    writeFile(QStringLiteral("list.json"), QByteArray("[1,2,3]"));
    chooseFiles({QUrl::fromLocalFile(_dir.filePath(QStringLiteral("list.json")))});
    OrderPackFiles::importFromFile(_window.get(), _services);
    // There is no event to wait for when the right outcome is that nothing happens, so a short
    // fixed time passes before the checks.
    waitToShowNothingHappens(50);
    QVERIFY(!openDialog(_window.get(), QStringLiteral("packPassphraseDialog")));
    QCOMPARE(noticeOf(_window.get()), QString());

    // A plain pack file whose date does not read: said so, no passphrase asked, nothing installed.
    writeFile(QStringLiteral("undated.orderpack"),
              QByteArray("{\"title\":\"Undated\",\"createdAt\":\"\",\"orders\":[]}"));
    chooseFiles({QUrl::fromLocalFile(_dir.filePath(QStringLiteral("undated.orderpack")))});
    OrderPackFiles::importFromFile(_window.get(), _services);
    QTRY_VERIFY(noticeOf(_window.get()).startsWith(PackImportFlow::unreadablePackNotice(QString())));
    // The notice has to name the field that did not read, so that the user can find it in the
    // file.
    QVERIFY(noticeOf(_window.get()).contains(QStringLiteral("createdAt")));
    QVERIFY(!openDialog(_window.get(), QStringLiteral("packPassphraseDialog")));
    QCOMPARE(int(_services->engine()->packs().size()), count);
    // Dismissed so that the wait in the next step can be satisfied only by a new notice.
    FloatingNotice::current(_window.get())->dismiss();

    // Several files count as a failure to open; a missing file reports its error.
    chooseFiles({QUrl::fromLocalFile(_dir.filePath(QStringLiteral("list.json"))),
                 QUrl::fromLocalFile(_dir.filePath(QStringLiteral("list.json")))});
    OrderPackFiles::importFromFile(_window.get(), _services);
    QTRY_VERIFY(noticeOf(_window.get()).startsWith(QStringLiteral("Could not open file: ")));
    FloatingNotice::current(_window.get())->dismiss();
    chooseFiles({QUrl::fromLocalFile(_dir.filePath(QStringLiteral("absent.orderpack")))});
    OrderPackFiles::importFromFile(_window.get(), _services);
    QTRY_VERIFY(noticeOf(_window.get()).startsWith(QStringLiteral("Could not open file: ")));

    // A file without a local path is ignored.
    FloatingNotice::current(_window.get())->dismiss();
    chooseFiles({QUrl(QStringLiteral("https://example.invalid/x.orderpack"))});
    OrderPackFiles::importFromFile(_window.get(), _services);
    waitToShowNothingHappens(20);
    QCOMPARE(noticeOf(_window.get()), QString());

    // The clipboard: empty says so; a pack text imports.
    RewardPackFiles::importFromClipboard(_window.get(), _services);
    QTRY_COMPARE(noticeOf(_window.get()), QStringLiteral("Clipboard is empty."));
    // The blanks in front and the line break at the end stand for what is often copied along with
    // a text; they must not make it look encrypted.
    _clipboard = QStringLiteral("  ") + PackFiles::plainText(sampleRewardPack()) + QStringLiteral("\n");
    RewardPackFiles::importFromClipboard(_window.get(), _services);
    QTRY_COMPARE(noticeOf(_window.get()), QStringLiteral("Imported \"Treats\" (1 reward)!"));

    // The page gone before the text is read: nothing is installed. It goes
    // while the file dialog is open: deleting it after the call would race a
    // read that finishes before the call returns on a busy machine.
    writeFile(QStringLiteral("plain.orderpack"), PackFiles::plainText(samplePack(QStringLiteral("late"))).toUtf8());
    chooseFiles({QUrl::fromLocalFile(_dir.filePath(QStringLiteral("plain.orderpack")))});
    // Deletes the page in the middle of the call and then answers as if a file had been chosen.
    // The list comes from the test object and not from the page, so it is still there to be
    // returned.
    PackFileDialogs::current().chooseOpenFiles = [this](QWidget* context, QStringList) {
        delete context;
        return ready(PackOpenChoice{.files = _chosen, .error = {}});
    };
    // The page is a child of the window, but deleting a child removes it from its parent, so the
    // window will not delete it a second time.
    auto* page = new QWidget(_window.get());
    QPointer<QWidget> pageGuard = page;
    OrderPackFiles::importFromFile(page, _services);
    // A null guard as soon as the call returns shows that the page went during the call. The check
    // of the count below then really covers an import whose page is gone.
    QVERIFY(pageGuard.isNull());
    waitToShowNothingHappens(50);
    // The reward pack imported above is kept in a list of its own and does not change this number.
    QCOMPARE(int(_services->engine()->packs().size()), count);
}

// The two ways of importing word their notices differently: a file speaks of orders where a chat
// card speaks of directives. The singular is therefore checked for each way and kind and not for
// one shared text.
void TestPackFiles::oneItemIsCountedInTheSingular_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("notice");
    // The Director's imports from a file or the clipboard, and either role's import from a chat card.
    QTest::newRow("order pack from a file")
        << QStringLiteral("file") << int(PackFileKind::orderPack) << QStringLiteral("Imported \"Solo\" (1 order)!");
    QTest::newRow("reward pack from the clipboard") << QStringLiteral("clipboard") << int(PackFileKind::rewardPack)
                                                    << QStringLiteral("Imported \"Treats\" (1 reward)!");
    QTest::newRow("order pack from a chat card")
        << QStringLiteral("chat") << int(PackFileKind::orderPack)
        << QStringLiteral("Successfully imported Order Pack \"Solo\" (1 directive)!");
    QTest::newRow("reward pack from a chat card")
        << QStringLiteral("chat") << int(PackFileKind::rewardPack)
        << QStringLiteral("Successfully imported Reward Pack \"Treats\" (1 reward)!");
}

void TestPackFiles::oneItemIsCountedInTheSingular() {
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(QString, notice);
    OrderPack solo = samplePack(QStringLiteral("solo"), QStringLiteral("Solo"));
    // Leaves one of the two sample orders. The sample reward pack needs no such step, since it has
    // a single reward.
    solo.orders.removeLast();
    const bool orders = PackFileKind(kind) == PackFileKind::orderPack;
    const QString text = orders ? PackFiles::plainText(solo) : PackFiles::plainText(sampleRewardPack());
    if (path == QLatin1String("file")) {
        writeFile(QStringLiteral("solo.orderpack"), text.toUtf8());
        chooseFiles({QUrl::fromLocalFile(_dir.filePath(QStringLiteral("solo.orderpack")))});
        OrderPackFiles::importFromFile(_window.get(), _services);
    } else if (path == QLatin1String("clipboard")) {
        _clipboard = text;
        RewardPackFiles::importFromClipboard(_window.get(), _services);
    } else {
        // The message is put together by hand with just the kind, the text and a time, so the
        // import from a card is tested without sending anything. The kind is given as the name
        // listed in PackFileKinds, and the text is the same plain text a file would hold.
        ChatMessage message;
        message.packType = PackFileKinds::info(PackFileKind(kind)).packType;
        message.packData = text;
        message.timestamp = recordTime();
        auto importing = PackChatImport::importPackFromMessage(_window.get(), _services, message, false);
        // The task gives true when the pack was installed. The notice is checked afterwards
        // together with the other two paths.
        QVERIFY(QCoro::waitFor(importing));
    }
    QTRY_COMPARE(noticeOf(_window.get()), notice);
}

// Starts without contacts and then adds three, one of them blocked, to see who is offered and who
// is chosen beforehand. The last part really sends and looks at the message kept in the chat.
void TestPackFiles::sendDialogRecipients() {
    _services->engine()->addPack(samplePack(QStringLiteral("p-send"), QStringLiteral("Send Me")));
    // No contact: no dialog.
    OrderPackFiles::sendViaChat(_window.get(), _services, QStringLiteral("p-send"));
    // Compared without waiting: with nobody to send to, the notice has to be up by the time the
    // call returns.
    QCOMPARE(noticeOf(_window.get()), QStringLiteral("No paired partners found to send pack."));
    QVERIFY(!openDialog(_window.get(), QStringLiteral("packSendDialog")));

    PartnerService* partners = _services->partners();
    partners->addContact(PartnerContact{
        .id = QStringLiteral("c-1"), .displayName = QStringLiteral("Pet"), .pairingCode = QStringLiteral("ABC123")});
    partners->addContact(PartnerContact{.id = QStringLiteral("c-2"),
                                        .displayName = QStringLiteral("Blocked"),
                                        .pairingCode = QStringLiteral("XYZ"),
                                        .isBlocked = true});
    partners->addContact(PartnerContact{
        .id = QStringLiteral("c-3"), .displayName = QStringLiteral("Other"), .pairingCode = QStringLiteral("QQQ")});

    // A blocked contact cannot be made the active partner; with an active
    // choice the dialog does not list (this device), nothing is preselected.
    partners->setActivePartner(QStringLiteral("c-2"));
    QVERIFY(partners->activePartnerId() != QStringLiteral("c-2"));
    partners->setActivePartner(QString::fromLatin1(PartnerContact::kSelfId));
    OrderPackFiles::sendViaChat(_window.get(), _services, QStringLiteral("p-send"));
    OverlayDialog* dialog = openDialog(_window.get(), QStringLiteral("packSendDialog"));
    QVERIFY(dialog);
    auto* box = dialog->findChild<QComboBox*>(QStringLiteral("packSendRecipient"));
    auto* send = dialog->findChild<QPushButton*>(QStringLiteral("packSendConfirm"));
    // Three contacts were added and two are listed, because the blocked one is left out. The
    // entries keep the order in which the contacts were added.
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), QStringLiteral("Pet (ABC123)"));
    // An index of -1 is a box without a selection. The send button stays disabled until a
    // recipient is picked, so a pack cannot go to the first name in the list by accident.
    QCOMPARE(box->currentIndex(), -1);
    QVERIFY(!send->isEnabled());
    QCOMPARE(dialog->text(), QStringLiteral("Send this order pack (2 directives) to:"));
    box->setCurrentIndex(1);
    QVERIFY(send->isEnabled());
    CLICK_AS(QPushButton, dialog, QStringLiteral("packSendCancel"));
    QTRY_VERIFY(!openDialog(_window.get(), QStringLiteral("packSendDialog")));

    // The active partner listed: it is chosen; the send carries the plain text even after an encrypted export.
    partners->setActivePartner(QStringLiteral("c-1"));
    OrderPackFiles::sendViaChat(_window.get(), _services, QStringLiteral("p-send"));
    dialog = openDialog(_window.get(), QStringLiteral("packSendDialog"));
    box = dialog->findChild<QComboBox*>(QStringLiteral("packSendRecipient"));
    // The active partner is the first contact, so it is found at index 0 and the dialog can be
    // confirmed without touching the box.
    QCOMPARE(box->currentIndex(), 0);
    CLICK_AS(QPushButton, dialog, QStringLiteral("packSendConfirm"));
    // Nothing listens at this fixture's relay: the message is kept but the notice does not claim it arrived.
    QTRY_COMPARE_WITH_TIMEOUT(noticeOf(_window.get()),
                              QStringLiteral("\"Send Me\" was saved in the chat but not delivered to Pet."), 8000);
    // The list is a local copy, which keeps the reference to its last message valid for the checks
    // that follow.
    const QList<ChatMessage> messages = _services->chat()->getMessages(QStringLiteral("c-1"));
    QVERIFY(!messages.isEmpty());
    const ChatMessage& sent = messages.last();
    QCOMPARE(sent.text, QStringLiteral("Shared Order Pack: \"Send Me\" (2 directives)"));
    QCOMPARE(sent.packType.value_or(QString()), QStringLiteral("orderPack"));
    QCOMPARE(sent.packTitle.value_or(QString()), QStringLiteral("Send Me"));
    // The fallback of -1 cannot be a real count, so a message without one fails here and is not
    // mistaken for an empty pack.
    QCOMPARE(sent.packItemCount.value_or(-1), qint64(2));
    // The pack was the last one added, so last() returns it. Equality with its plain text shows
    // that the message holds the whole pack and that it is not encrypted under a file password.
    QCOMPARE(sent.packData.value_or(QString()), PackFiles::plainText(_services->engine()->packs().last()));
}

QTEST_MAIN(TestPackFiles)
#include "tst_pack_files.moc"
