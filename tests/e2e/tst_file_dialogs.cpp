// Every file dialog of the application, Qt's own dialog driven as a user
// drives it (a path typed into its name field, then Return or its accept
// button), followed to where the chosen file must arrive: a chat photo in the
// conversation and at the partner over the loopback relay, a pack file in its
// library, an exported pack in the file read back, the alarm sound in the
// profile, the proof photo on the proof. Each dialog opens where files of its
// kind live (the folder last chosen from, else the user's pictures, documents
// or music, else home), with an empty name to open and the file's own name to
// save.

#include "core/sound/sound_service.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/checked_widgets.h"
#include "support/director_app.h"
#include "support/file_dialog_driver.h"
#include "support/link_stack.h"
#include "support/record_time.h"
#include "support/screen_fixture.h"
#include "support/test_relay.h"
#include "views/director/quests/quest_card.h"
#include "views/director/quests/quest_import_dialog.h"
#include "views/director/quests/quest_pack_card.h"
#include "views/director/quests/quest_studio_view.h"
#include "views/messenger/chat_attach_sheet.h"
#include "views/messenger/chat_conversation_view.h"
#include "views/messenger/chat_message_field.h"
#include "views/messenger/chat_photo_cache.h"
#include "views/messenger/messenger_test_helpers.h"
#include "views/packs/order_pack_files.h"
#include "views/packs/pack_files.h"
#include "views/packs/reward_pack_files.h"
#include "views/player/player_test_support.h"
#include "views/player/proof_submission_dialog.h"
#include "views/shell/screen_factories.h"
#include "views/shell/settings/settings_view.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/system_file_dialog.h"

#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using filedialogtest::AcceptBy;

namespace {

// Stands in for the sound output and reports each play as done without making a sound, so that the
// alarm test needs no audio device.
struct SilentOutput final : SoundOutput {
    bool playWav(const QByteArray&) override { return true; }
    bool playFile(const QString&) override { return true; }
    void stop() override {}
};

// Made once: their items take fresh ids when made.
const OrderPack& orderPack() {
    // The order item is given no id here, so it gets one when made. Export, the expected text and
    // the library check must all see that same id, which is why the pack is a static built on the
    // first call and handed out by reference.
    static const OrderPack pack{.id = QStringLiteral("order-pack"),
                                .title = QStringLiteral("Night Watch"),
                                .description = QStringLiteral("Late duties"),
                                .author = QStringLiteral("Mistress"),
                                .createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)),
                                .orders = {OrderItem{.title = QStringLiteral("Kneel"),
                                                     .description = QStringLiteral("Five minutes"),
                                                     .tier = 2,
                                                     .verificationType = VerificationType::honorCheck,
                                                     .rewardTokens = 15}}};
    return pack;
}

// inLibrary() looks for this very pack among the engine's reward packs, so a pack built anew on
// each call, with a new item id, could not serve as the expected value.
const RewardPack& rewardPack() {
    static const RewardPack pack{.id = QStringLiteral("reward-pack"),
                                 .title = QStringLiteral("Treats"),
                                 .description = QStringLiteral("Small things"),
                                 .author = QStringLiteral("Mistress"),
                                 .createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)),
                                 .rewards = {RewardItem{.title = QStringLiteral("Movie night"),
                                                        .description = {},
                                                        .cost = 80,
                                                        .category = QStringLiteral("Leisure"),
                                                        .requiresDirectorApproval = true}}};
    return pack;
}

const Quest& quest() {
    // Built in a lambda because the steps and the date are set after the quest itself is made,
    // while the static stays const and is made once.
    static const Quest made = [] {
        Quest made{.id = QStringLiteral("quest"),
                   .title = QStringLiteral("Gauntlet"),
                   .description = QStringLiteral("Two steps"),
                   .createdAt = recordTime()};
        made.steps = {QuestStep{.orderIndex = 1, .title = QStringLiteral("One"), .rewardTokens = 4},
                      QuestStep{.orderIndex = 2, .title = QStringLiteral("Two"), .rewardTokens = 6}};
        // This fixed date is the one that stays. It replaces the recordTime() given above, so the
        // quest's date does not depend on when the test runs.
        made.createdAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
        return made;
    }();
    return made;
}

const QuestPack& questPack() {
    // Holds a copy of quest(), so the quest inside the pack has the same id and steps as the one
    // the single-quest rows use.
    static const QuestPack pack{.id = QStringLiteral("quest-pack"),
                                .title = QStringLiteral("Saga"),
                                .description = QStringLiteral("One quest"),
                                .author = QStringLiteral("Mistress"),
                                .createdAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)),
                                .quests = {quest()}};
    return pack;
}

// One source for both directions: an export must equal this text, and an import is fed it. The
// switch has no default, so a compiler can warn when a kind is added without a case; the empty
// text after it is reached only by a value outside the enum.
QString plainText(PackFileKind kind) {
    switch (kind) {
    case PackFileKind::orderPack:
        return PackFiles::plainText(orderPack());
    case PackFileKind::rewardPack:
        return PackFiles::plainText(rewardPack());
    case PackFileKind::quest:
        return PackFiles::plainText(quest());
    case PackFileKind::questPack:
        return PackFiles::plainText(questPack());
    }
    return {};
}

// True only if the file opened and took each byte. WriteOnly cuts an existing file to nothing
// first, and the file is closed on return, so the dialog finds it complete.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, which then fails the comparison with the expected,
// non-empty content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Each test, and each data row, runs between init() and cleanup() with a home folder of its own.
// The library tests call startLibraries() first, because the helpers for export, import and proof
// read _services, _window and _studio, which it sets.
class TestFileDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aChatPhotoReachesTheConversationAndThePartner_data();
    void aChatPhotoReachesTheConversationAndThePartner();
    void anExportedPackIsInTheChosenFile_data();
    void anExportedPackIsInTheChosenFile();
    void anImportedPackFileIsInTheLibrary_data();
    void anImportedPackFileIsInTheLibrary();
    void theChosenAlarmSoundIsTaken();
    void theChosenProofPhotoIsAttached();
    void aDialogOpensWhereTheLastOfItsKindWasChosen();

private:
    // Prepares the folder a dialog should open in and returns its path as the dialog is expected
    // to show it. With exists false nothing is made and the home folder itself is returned.
    QString homeFolder(const QString& name, bool exists);
    // Checks where the dialog opened and what its name field holds, then chooses the path.
    void expectThenChoose(QFileDialog* dialog, const QString& folder, const QString& name, const QString& path,
                          AcceptBy by);
    void startLibraries();
    void exportThroughDialog(PackFileKind kind);
    void importThroughDialog(PackFileKind kind);
    bool inLibrary(PackFileKind kind) const;
    // The proof dialog of a new photo-proof order.
    ProofSubmissionDialog* openProof();
    // Looks in _window, so it has a panel to find only after startLibraries().
    OverlayPanel* topPanel() const { return OverlayDialogHost::of(_window.get())->topPanel(); }

    // Held by pointer so that init() can make a new one for each row; resetting it removes the
    // folder with all it holds.
    std::unique_ptr<QTemporaryDir> _home;
    // Lives for the whole run, beside the home folders and not inside them. Tests share it, so
    // their file names must not clash where a test relies on a file not being there yet.
    QTemporaryDir _files;
    std::unique_ptr<ScreenFixture> _fixture;
    // Set from the fixture in startLibraries() and not deleted here; it must not be used once
    // cleanup() has reset the fixture.
    AppServices* _services = nullptr;
    std::unique_ptr<QWidget> _window;
    // A child of _window, which deletes it; cleanup() only clears the pointer.
    QuestStudioView* _studio = nullptr;
    // SoundService is given its address, so cleanup() takes it out again before this object can
    // go.
    SilentOutput _silence;
};

void TestFileDialogs::initTestCase() {
    // The widget-based dialog, which Qt also shows where the desktop offers none of its own.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // The user's folders are found under HOME.
    qunsetenv("XDG_CONFIG_HOME");
    QVERIFY(_files.isValid());
}

// Runs before each row. HOME has to point at the new folder before a dialog is opened, since that
// is where the default folders are looked up.
void TestFileDialogs::init() {
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
    qputenv("HOME", _home->path().toUtf8());
    // The last chosen folder outlives a single test. Without this, a photo taken from _files in
    // one row would make the next row's photo dialog open there instead of in Pictures or home.
    SystemFileDialog::forgetFolders();
}

void TestFileDialogs::cleanup() {
    // A row that failed midway may leave its dialog open. It is rejected while the window and the
    // services are still alive.
    if (QFileDialog* left = filedialogtest::shownDialog(0))
        left->reject();
    // The window goes first, and the studio with it, because its views were built on the services
    // that the fixture brings; the home folder goes after both.
    _window.reset();
    _studio = nullptr;
    _fixture.reset();
    _home.reset();
    SoundService::setOutput(nullptr);
    SoundService::reset();
}

QString TestFileDialogs::homeFolder(const QString& name, bool exists) {
    // Without the folder, home is where the dialog must fall back to, as in the row "no pictures
    // folder: from home, by Open".
    if (!exists)
        return QDir(_home->path()).canonicalPath();
    // The folder must exist before its path is resolved, since canonicalPath() gives an empty
    // string for a missing one. The resolved path is needed because paths are compared as text and
    // the temporary folder may lie behind a symbolic link.
    QDir(_home->path()).mkpath(name);
    return QDir(_home->filePath(name)).canonicalPath();
}

void TestFileDialogs::expectThenChoose(QFileDialog* dialog, const QString& folder, const QString& name,
                                       const QString& path, AcceptBy by) {
    // No dialog may have appeared, so the pointer is checked before use. A failed check leaves
    // only this helper: the test is marked as failed, but its caller runs on to its own next
    // check.
    QVERIFY(dialog);
    QCOMPARE(filedialogtest::shownFolder(dialog), folder);
    QCOMPARE(filedialogtest::nameField(dialog)->text(), name);
    // Taken before the choice, because a plain pointer could not tell afterwards that the dialog
    // was deleted; a QPointer turns null.
    QPointer<QFileDialog> held(dialog);
    QVERIFY(filedialogtest::choose(dialog, path, by));
    // Answered and then deleted: no dialog is left behind.
    QTRY_VERIFY(!held);
}

void TestFileDialogs::aChatPhotoReachesTheConversationAndThePartner_data() {
    QTest::addColumn<bool>("picturesExist");
    QTest::addColumn<AcceptBy>("by");
    // The two rows together cover both opening folders and both ways of accepting, without running
    // all four combinations.
    QTest::newRow("in the pictures folder, by Return") << true << AcceptBy::returnKey;
    QTest::newRow("no pictures folder: from home, by Open") << false << AcceptBy::button;
}

void TestFileDialogs::aChatPhotoReachesTheConversationAndThePartner() {
    QFETCH(bool, picturesExist);
    QFETCH(AcceptBy, by);
    const QString folder = homeFolder(QStringLiteral("Pictures"), picturesExist);
    const QString photo = _files.filePath(QStringLiteral("sunset.png"));
    QVERIFY(writeFile(photo, MessengerTest::imageBytes({300, 200})));

    TestRelay relay;
    QVERIFY(relay.start());
    LinkEffects effects;
    // Declared before the director's services, which are given a pointer to it, so that it is
    // destroyed after them. The relay, declared earlier still, outlives both ends.
    auto store = SqlitePreferencesStore::openInMemory();
    std::unique_ptr<AppServices> director = directorapp::start(store.get(), relay, QStringLiteral("Mistress"));
    QVERIFY(director);
    LinkStack player(relay.host(), ConnectionRole::player);
    QVERIFY(player.start());
    player.sync->setNickname(QStringLiteral("Pet"));
    QVERIFY(directorapp::pair(*director, player));
    // Each side knows the other under a contact record of its own. The director's conversation is
    // found by toPlayer's id and the player's by toDirector's id; the two are not interchangeable.
    const std::optional<PartnerContact> toPlayer = director->partners()->findContactByCode(player.code());
    const std::optional<PartnerContact> toDirector = player.contactWithCode(director->sync()->pairingCode());
    QVERIFY(toPlayer && toDirector);

    ChatConversationView view(director.get(), *toPlayer);
    // Scrolling starts at once and lasts one millisecond, so that the test does not wait on an
    // animation.
    view.scrollDelayMs = 0;
    view.scrollDurationMs = 1;
    ScreenFixture::showAt(&view, 640, 760);
    // The caption is typed before the photo is picked, so that the check after the dialog can show
    // that picking a photo leaves the typed text alone.
    QTest::keyClicks(view.messageField(), QStringLiteral("Sunset"));
    CLICK_AS(QToolButton, &view, QStringLiteral("chatAttachButton"));
    ChatAttachSheet* sheet = nullptr;
    // Looked up again on each try, because the sheet may not be there or not yet open right after
    // the click. The assignment inside the condition keeps the found sheet for the next line.
    QTRY_VERIFY((sheet = view.findChild<ChatAttachSheet*>()) && sheet->isOpen());
    QTest::mouseClick(sheet->entry(QStringLiteral("gallery")), Qt::LeftButton);

    expectThenChoose(filedialogtest::shownDialog(), folder, QString(), photo, by);
    // The photo must be attached before Return is pressed, or the caption could go out without it.
    QTRY_VERIFY(view.pendingPhoto().has_value());
    QCOMPARE(view.messageField()->toPlainText(), QStringLiteral("Sunset"));
    QTest::keyClick(view.messageField(), Qt::Key_Return);

    // Exactly one message must arrive, so caption and photo travel together and not as two. The
    // wait covers the way over the relay.
    QTRY_COMPARE(player.chat->getMessages(toDirector->id).size(), 1);
    const ChatMessage arrived = player.chat->getMessages(toDirector->id).constFirst();
    QCOMPARE(arrived.text, QStringLiteral("Sunset"));
    QVERIFY(arrived.imageBase64.has_value());
    // The decoded picture is measured, 300 by 200 as written above, and its bytes are not compared
    // with those of the file.
    QCOMPARE(ChatPhotoCache::fullImage(*arrived.imageBase64).size(), QSize(300, 200));
    // The sender's own conversation must hold the message once too, with the same image data that
    // the player received.
    const QList<ChatMessage> shown = director->chat()->getMessages(toPlayer->id);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.constFirst().imageBase64, arrived.imageBase64);
    // Sending ends some time after the message has arrived, so it is waited for before checking
    // that the photo is no longer pending, which would attach it to the next message.
    QTRY_VERIFY(!view.isSending());
    QVERIFY(!view.pendingPhoto().has_value());
}

void TestFileDialogs::startLibraries() {
    // The order counts: the fixture yields the services, and the studio needs both the services
    // and the window as its parent. The window is shown last, so that the studio is already in it.
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
    _window = std::make_unique<QWidget>();
    _studio = new QuestStudioView(_services, _window.get());
    _studio->resize(900, 1100);
    ScreenFixture::showAt(_window.get(), 900, 1100);
}

// Opens the export dialog of that kind's record and presses "Save to File".
void TestFileDialogs::exportThroughDialog(PackFileKind kind) {
    // The record is put into the library first, since each export starts from a stored record:
    // order and reward packs by id, quests and quest packs by the button on their card.
    switch (kind) {
    case PackFileKind::orderPack:
        _services->engine()->addPack(orderPack());
        OrderPackFiles::exportPack(_window.get(), _services, orderPack().id);
        break;
    case PackFileKind::rewardPack:
        _services->engine()->addRewardPack(rewardPack());
        RewardPackFiles::exportPack(_window.get(), _services, rewardPack().id);
        break;
    case PackFileKind::quest:
        // Waited for, because the next line looks up the quest's card, which can only be there
        // once the quest is saved.
        QCoro::waitFor(_services->quests()->saveCustomQuest(quest()));
        CLICK_AS(QToolButton, _studio->questCard(quest().id), QStringLiteral("questExport"));
        break;
    case PackFileKind::questPack:
        QCoro::waitFor(_services->quests()->saveQuestPack(questPack()));
        CLICK_AS(QToolButton, _studio->packCard(questPack().id), QStringLiteral("questPackExport"));
        break;
    }
    // Whichever way was taken, the export dialog is now the top panel, and its save button has the
    // same name for all four kinds.
    OverlayPanel* dialog = topPanel();
    QVERIFY(dialog);
    CLICK_AS(QPushButton, dialog, QStringLiteral("packExportSave"));
}

void TestFileDialogs::anExportedPackIsInTheChosenFile_data() {
    QTest::addColumn<PackFileKind>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("documentsExist");
    QTest::addColumn<AcceptBy>("by");
    // The suggested name comes from the title: "Night Watch" becomes night_watch.orderpack, in
    // lower case with an underscore for the space.
    QTest::newRow("order pack") << PackFileKind::orderPack << "Save Order Pack File"
                                << "night_watch.orderpack" << true << AcceptBy::button;
    QTest::newRow("reward pack") << PackFileKind::rewardPack << "Save Reward Pack File"
                                 << "treats.rewardpack" << false << AcceptBy::returnKey;
    // A single quest and a quest pack share the ending .questpack; only the dialog title tells the
    // two exports apart.
    QTest::newRow("quest") << PackFileKind::quest << "Save Quest File"
                           << "gauntlet.questpack" << true << AcceptBy::returnKey;
    QTest::newRow("quest pack") << PackFileKind::questPack << "Save Quest Pack File"
                                << "saga.questpack" << false << AcceptBy::button;
}

void TestFileDialogs::anExportedPackIsInTheChosenFile() {
    QFETCH(PackFileKind, kind);
    QFETCH(QString, title);
    QFETCH(QString, name);
    QFETCH(bool, documentsExist);
    QFETCH(AcceptBy, by);
    // Made before the dialog is opened, so that the documents folder is there, or missing, when
    // the dialog picks where to start.
    const QString folder = homeFolder(QStringLiteral("Documents"), documentsExist);
    startLibraries();
    exportThroughDialog(kind);
    QFileDialog* dialog = filedialogtest::shownDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), title);
    // The prefix makes the typed name differ from the suggested one, which proves that the user's
    // choice counts. It also keeps clear of the files that the import rows write into the same
    // folder: chosen-treats.rewardpack beside treats.rewardpack.
    const QString chosen = _files.filePath(QStringLiteral("chosen-") + name);
    expectThenChoose(dialog, folder, name, chosen, by);
    // The file is written after the dialog closes, so it is waited for. It cannot be there from an
    // earlier row, as each row has another name.
    QTRY_VERIFY(QFile::exists(chosen));
    QCOMPARE(readFile(chosen), plainText(kind).toUtf8());
}

// Opens that kind's open dialog through its library's own control.
void TestFileDialogs::importThroughDialog(PackFileKind kind) {
    switch (kind) {
    case PackFileKind::orderPack:
        // Order packs go straight to the file dialog; the other kinds first pass through a sheet
        // or dialog of the application, which has to be on top before its button is pressed.
        OrderPackFiles::importFromFile(_window.get(), _services);
        break;
    case PackFileKind::rewardPack:
        RewardPackFiles::showImportSheet(_window.get(), _services);
        QVERIFY(topPanel());
        QApplication::processEvents();  // the sheet is laid out before its entry is pressed
        CLICK_AS(QPushButton, topPanel(), QStringLiteral("rewardImportFromFile"));
        break;
    // Both kinds use the same import dialog and button, so what tells them apart is the content of
    // the chosen file.
    case PackFileKind::quest:
    case PackFileKind::questPack:
        CLICK_AS(QToolButton, _studio, QStringLiteral("questStudioImport"));
        QVERIFY(qobject_cast<QuestImportDialog*>(topPanel()));
        CLICK_AS(QPushButton, topPanel(), QStringLiteral("questImportPickFile"));
        break;
    }
}

bool TestFileDialogs::inLibrary(PackFileKind kind) const {
    // Order and reward packs are looked up by comparing the whole pack. Quests must have a card on
    // screen and give the same text as the original, so both the view and the stored record are
    // checked.
    switch (kind) {
    case PackFileKind::orderPack:
        return _services->engine()->packs().contains(orderPack());
    case PackFileKind::rewardPack:
        return _services->engine()->rewardPacks().contains(rewardPack());
    case PackFileKind::quest:
        // The card is found by the original id, so the import has to keep that id. The order of
        // the conditions matters: before the import there is no such card, and constLast(), which
        // must not be called on an empty list, is not reached.
        return _studio->questCard(quest().id) &&
               PackFiles::plainText(_services->quests()->customQuests().constLast()) == plainText(PackFileKind::quest);
    case PackFileKind::questPack:
        // Here the list is also checked for being empty before its last pack is taken.
        return _studio->packCard(questPack().id) && !_services->quests()->questPacks().isEmpty() &&
               PackFiles::plainText(_services->quests()->questPacks().constLast()) ==
                   plainText(PackFileKind::questPack);
    }
    return false;
}

void TestFileDialogs::anImportedPackFileIsInTheLibrary_data() {
    QTest::addColumn<PackFileKind>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("documentsExist");
    QTest::addColumn<AcceptBy>("by");
    QTest::newRow("order pack") << PackFileKind::orderPack << "night.orderpack" << true << AcceptBy::returnKey;
    QTest::newRow("reward pack") << PackFileKind::rewardPack << "treats.rewardpack" << true << AcceptBy::button;
    // The rows for quests have no documents folder and so start from home; those for order and
    // reward packs start in Documents.
    QTest::newRow("quest") << PackFileKind::quest << "gauntlet.questpack" << false << AcceptBy::button;
    QTest::newRow("quest pack") << PackFileKind::questPack << "saga.questpack" << false << AcceptBy::returnKey;
}

void TestFileDialogs::anImportedPackFileIsInTheLibrary() {
    QFETCH(PackFileKind, kind);
    QFETCH(QString, file);
    QFETCH(bool, documentsExist);
    QFETCH(AcceptBy, by);
    const QString folder = homeFolder(QStringLiteral("Documents"), documentsExist);
    const QString path = _files.filePath(file);
    // The file to import is written with the same text that an export must produce, so the two
    // tests together cover the way out and back.
    QVERIFY(writeFile(path, plainText(kind).toUtf8()));
    startLibraries();
    // Shows that the record is not there beforehand, so that finding it later can only come from
    // the import.
    QVERIFY(!inLibrary(kind));
    importThroughDialog(kind);
    expectThenChoose(filedialogtest::shownDialog(), folder, QString(), path, by);
    QTRY_VERIFY(inLibrary(kind));
}

void TestFileDialogs::theChosenAlarmSoundIsTaken() {
    const QString folder = homeFolder(QStringLiteral("Music"), true);
    const QString sound = _files.filePath(QStringLiteral("Temple Bell.wav"));
    // Not playable sound, only bytes that can be recognised in the copy; with the silent output in
    // place nothing has to decode them.
    QVERIFY(writeFile(sound, "RIFF....WAVE bell"));
    SoundService::setOutput(&_silence);
    startLibraries();
    std::unique_ptr<QWidget> settings(ScreenFactories::settings(_services));
    auto* view = qobject_cast<SettingsView*>(settings.get());
    QVERIFY(view);
    QTemporaryDir profile;
    // Sends the copy to a temporary folder instead of the user's real profile. The test does not
    // create custom_sounds itself, so taking the sound must also make the folder.
    view->soundsFolder = profile.filePath(QStringLiteral("custom_sounds"));
    ScreenFixture::showAt(settings.get(), 900, 900);
    CLICK_AS(QPushButton, view, QStringLiteral("customSoundUpload"));
    expectThenChoose(filedialogtest::shownDialog(), folder, QString(), sound, AcceptBy::returnKey);
    // The copy has a fixed name and keeps the ending: "Temple Bell.wav" is stored as
    // alarm_sound.wav.
    const QString copy = view->soundsFolder + QStringLiteral("/alarm_sound.wav");
    // Compared as an optional, so a path that is not set yet counts as a difference and the wait
    // goes on.
    QTRY_COMPARE(SoundService::customSoundPath(), std::optional<QString>(copy));
    QCOMPARE(readFile(copy), QByteArray("RIFF....WAVE bell"));
}

void TestFileDialogs::theChosenProofPhotoIsAttached() {
    // Only the path is wanted here: Pictures is left out, so the photo dialog must open in home.
    const QString folder = homeFolder(QStringLiteral("Pictures"), false);
    const QString photo = _files.filePath(QStringLiteral("shot.png"));
    QVERIFY(writeFile(photo, MessengerTest::imageBytes({64, 48})));
    startLibraries();
    ProofSubmissionDialog* proof = openProof();
    QVERIFY(proof);
    CLICK_AS(QPushButton, proof, QStringLiteral("proofAttachButton"));
    expectThenChoose(filedialogtest::shownDialog(), folder, QString(), photo, AcceptBy::button);
    QTRY_VERIFY(proof->photo().has_value());
    QCOMPARE(ChatPhotoCache::fullImage(*proof->photo()).size(), QSize(64, 48));
    // The button names the file alone, without its folder.
    QCOMPARE(proof->findChild<QPushButton*>(QStringLiteral("proofAttachButton"))->text(),
             QStringLiteral("Change Photo (shot.png)"));
}

ProofSubmissionDialog* TestFileDialogs::openProof() {
    const OrderItem directive = playertest::directive("Selfie", DurationType::instant, VerificationType::photoProof);
    // Assigning makes an active order with an id of its own, and the dialog is opened on the order
    // the engine holds under that id, not on the directive passed in.
    const QString id = _services->engine()->assignOrder(directive).id;
    return ProofSubmissionDialog::open(_window.get(), _services, *playertest::orderWithId(_services->engine(), id));
}

// A photo chosen from a folder of its own: the next photo dialog opens there,
// a pack dialog still in the documents.
void TestFileDialogs::aDialogOpensWhereTheLastOfItsKindWasChosen() {
    const QString documents = homeFolder(QStringLiteral("Documents"), true);
    // Pictures exists although its path is not used: the second photo dialog must pass over this
    // default in favour of the folder last chosen from.
    homeFolder(QStringLiteral("Pictures"), true);
    QDir(_files.path()).mkpath(QStringLiteral("holiday"));
    const QString photo = _files.filePath(QStringLiteral("holiday/beach.png"));
    QVERIFY(writeFile(photo, MessengerTest::imageBytes({64, 48})));
    startLibraries();
    ProofSubmissionDialog* proof = openProof();
    QVERIFY(proof);
    auto* attach = proof->findChild<QPushButton*>(QStringLiteral("proofAttachButton"));
    QTest::mouseClick(attach, Qt::LeftButton);
    // Chosen directly and not through expectThenChoose(), since where the first dialog opens is
    // not the point here.
    QVERIFY(filedialogtest::choose(filedialogtest::shownDialog(), photo, AcceptBy::returnKey));
    QTRY_VERIFY(proof->photo().has_value());

    QTest::mouseClick(attach, Qt::LeftButton);
    QFileDialog* again = filedialogtest::shownDialog();
    QVERIFY(again);
    QCOMPARE(filedialogtest::shownFolder(again), QDir(_files.filePath(QStringLiteral("holiday"))).canonicalPath());
    QCOMPARE(filedialogtest::nameField(again)->text(), QString());
    // Dismissed and waited out, so that the next lookup finds the pack dialog and not this one.
    again->reject();
    QTRY_VERIFY(!filedialogtest::shownDialog(0));

    OrderPackFiles::importFromFile(_window.get(), _services);
    QFileDialog* pack = filedialogtest::shownDialog();
    QVERIFY(pack);
    // The photo was chosen in holiday, yet this dialog opens in Documents: the last folder is
    // remembered for each kind of file, not once for all.
    QCOMPARE(filedialogtest::shownFolder(pack), documents);
    pack->reject();
}

// Widgets and dialogs need a QApplication, which this main function creates before the tests run.
QTEST_MAIN(TestFileDialogs)
#include "tst_file_dialogs.moc"
