// The quest studio and its ways of moving quests: cards that follow the
// library in place, deletes, the dispatch dialog, and export / import round
// trips through the dialogs with and without passwords.

#include "app/app_services.h"
#include "core/security/encryption_helper.h"
#include "core/theme/app_theme.h"
#include "domain/quest_service.h"
#include "link/partner_service.h"
#include "support/checked_widgets.h"
#include "support/record_time.h"
#include "support/screen_fixture.h"
#include "views/director/quests/quest_card.h"
#include "views/director/quests/quest_dispatch_dialog.h"
#include "views/director/quests/quest_import_dialog.h"
#include "views/director/quests/quest_pack_card.h"
#include "views/director/quests/quest_studio_view.h"
#include "views/director/quests/quest_transfer.h"
#include "views/packs/pack_export_dialog.h"
#include "views/packs/pack_file_dialogs.h"
#include "views/packs/pack_files.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/overlay_panel.h"
#include "widgets/theme_colors.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <limits>
#include <memory>

namespace {

// Builds a quest whose figures the tests check by hand: the two steps pay 4 + 6 = 10 tokens, so
// the default bonus of 10 gives a card total of 20. A change to these rewards also changes the
// totals expected in cardsFollowTheLibraryInPlace().
Quest customQuest(const QString& id, const QString& title, qint64 bonus = 10) {
    return Quest{.id = id,
                 .title = title,
                 .description = QStringLiteral("About ") + title,
                 .category = QStringLiteral("Chores"),
                 .bonusTokensOnComplete = bonus,
                 .steps = {QuestStep{.orderIndex = 1, .title = QStringLiteral("One"), .rewardTokens = 4},
                           QuestStep{.orderIndex = 2, .title = QStringLiteral("Two"), .rewardTokens = 6}},
                 .createdAt = recordTime()};
}

// Returns an empty string when the window shows no notice, so a missing notice fails a comparison
// with readable output instead of dereferencing null.
QString noticeText(QWidget* window) {
    FloatingNotice* notice = FloatingNotice::current(window);
    return notice ? notice->text() : QString();
}

}  // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so every case
// starts with its own services, window and studio. State set by one test does not reach the next.
class TestQuestStudio : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void cardsFollowTheLibraryInPlace();
    void presetAndCustomCardsAndDeletes();
    void longLibraryInOrderOnScreen();
    void cardsFitANarrowWindow();
    void dispatchDialogRecipients();
    void exportImportRoundTrip_data();
    void exportImportRoundTrip();
    void importFailures_data();
    void importFailures();
    void importAsksBeforeReplacingAnotherTitle();
    void importFromFileUsesThePasswordTyped();

private:
    // Null when no dialog is open; the tests rely on that to check that a dialog has closed.
    OverlayPanel* topPanel() const { return OverlayDialogHost::of(_window.get())->topPanel(); }
    QString exportThroughDialog(QWidget* dialog, const QString& password);
    // The checks inside return only from this helper, not from the test that called it. A caller
    // that goes on afterwards has to ask QTest::currentTestFailed() first.
    void verifyCardsFollowTheLibrary();
    void importThroughDialog(const QString& text, const QString& password);

    std::unique_ptr<ScreenFixture> _fixture;
    std::unique_ptr<QWidget> _window;
    // Plain pointers, set anew by init(): the services come from _fixture, and the studio is
    // created with _window as its parent. Neither may be used once cleanup() has run.
    AppServices* _services = nullptr;
    QuestStudioView* _studio = nullptr;
    // Takes the place of the system clipboard, so the tests neither read nor overwrite what the
    // desktop holds.
    QString _clipboard;
};

// The services have to be started before the studio is built on them. The window is shown at a
// fixed 900 x 1200 because the number of cards that exist depends on how much of the list is in
// view.
void TestQuestStudio::init() {
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
    _window = std::make_unique<QWidget>();
    _studio = new QuestStudioView(_services, _window.get());
    _studio->resize(900, 1200);
    ScreenFixture::showAt(_window.get(), 900, 1200);
    _clipboard.clear();
    // Both hooks capture this and work on _clipboard, so a copy made in a dialog can be read
    // straight back by the test. cleanup() takes them out again, before this object can go away.
    PackFileDialogs::current().setClipboardText = [this](const QString& text) { _clipboard = text; };
    PackFileDialogs::current().clipboardText = [this] { return _clipboard; };
}

// The window goes before the fixture because the studio inside it holds a pointer to the fixture's
// services.
void TestQuestStudio::cleanup() {
    PackFileDialogs::restore();
    _window.reset();
    _fixture.reset();
}

void TestQuestStudio::cardsFollowTheLibraryInPlace() {
    QuestService* quests = _services->quests();
    auto* packsHeading = _studio->findChild<QLabel*>("questPacksHeading");
    QVERIFY(!packsHeading->isVisibleTo(_studio));
    // Nothing custom is saved yet, so the presets are the whole library. The card count can equal
    // it only while all presets lie in or near the view, since questCards() lists just the cards
    // that exist.
    const int presets = static_cast<int>(quests->presetQuests().size());
    QCOMPARE(_studio->questCards().size(), presets);
    QCOMPARE(_studio->findChild<QLabel*>("questsHeading")->text(), QStringLiteral("QUEST PLAYLISTS (%1)").arg(presets));

    // waitFor() runs the event loop until the save has finished, which is why the card can be
    // looked up on the next line without a retry.
    QCoro::waitFor(quests->saveCustomQuest(customQuest("c1", "Chore Chain")));
    QuestCard* card = _studio->questCard("c1");
    QVERIFY(card);
    // 4 + 6 from the steps plus the default bonus of 10.
    QCOMPARE(card->findChild<QLabel*>("questTotalTokens")->text(), QStringLiteral("\u2605 +20 Total Tokens"));
    QCOMPARE(card->findChild<QLabel*>("questStepCount")->text(), QStringLiteral("\u2630 2 Steps"));
    // Kept to compare by address after the next save: a rebuilt list would hold other card objects
    // even if they showed the same text.
    QuestCard* firstPreset = _studio->questCards().constFirst();

    // A changed quest refreshes its own card; nothing is rebuilt.
    Quest renamed = customQuest("c1", "Chore Chain II", 0);
    // With the bonus already 0, clearing the steps brings both the step count and the total to
    // zero, so the card must show zeros and not keep the old 2 and 20.
    renamed.steps.clear();
    QCoro::waitFor(quests->saveCustomQuest(renamed));
    QCOMPARE(_studio->questCard("c1"), card);
    QCOMPARE(_studio->questCards().constFirst(), firstPreset);
    QCOMPARE(card->findChild<QLabel*>("questTitle")->text(), QStringLiteral("Chore Chain II"));
    QCOMPARE(card->findChild<QLabel*>("questStepCount")->text(), QStringLiteral("\u2630 0 Steps"));
    QCOMPARE(card->findChild<QLabel*>("questTotalTokens")->text(), QStringLiteral("\u2605 +0 Total Tokens"));

    // The first pack makes the pack section appear.
    QuestPack pack{.id = QStringLiteral("p1"),
                   .title = QStringLiteral("Bundle"),
                   .author = QStringLiteral("Me"),
                   .createdAt = recordTime(),
                   .quests = {customQuest("c2", "Packed", 5)}};
    // The pack's one quest has a bonus of 5, so its totals read 4 + 6 + 5 = 15 tokens over 2
    // steps.
    QCoro::waitFor(quests->saveQuestPack(pack));
    QVERIFY(packsHeading->isVisibleTo(_studio));
    QCOMPARE(packsHeading->text(), QStringLiteral("CRAFTED QUEST PACKS (1)"));
    QuestPackCard* packCard = _studio->packCard("p1");
    QVERIFY(packCard);
    QCOMPARE(packCard->findChild<QLabel*>("questPackTotals")->text(),
             QStringLiteral("1 Quest  \u2022  2 Steps  \u2022  +15 Tokens  \u2022  by Me"));
    // The pack above sets no version, so this is the default one. The text is read as a property
    // because the widget is looked up only as a QWidget.
    QCOMPARE(packCard->findChild<QWidget*>("questPackVersion")->property("text").toString(), QStringLiteral("v1.0.0"));
    // The pack has no description either, and its label has to be hidden, not left as an empty
    // line.
    QVERIFY(!packCard->findChild<QLabel*>("questPackDescription")->isVisibleTo(packCard));
    // The pack's quest joined the library.
    QVERIFY(_studio->questCard("c2"));

    // Deleting the quest leaves the pack's copy; deleting the pack leaves its quests.
    CLICK_AS(QToolButton, _studio->questCard("c2"), "questDelete");
    // The click only starts the delete, so the check is retried until the card is gone.
    QTRY_VERIFY(!_studio->questCard("c2"));
    QCOMPARE(packCard->findChild<QLabel*>("questPackTotals")->text(),
             QStringLiteral("1 Quest  \u2022  2 Steps  \u2022  +15 Tokens  \u2022  by Me"));
    CLICK_AS(QToolButton, packCard, "questPackDelete");
    QTRY_VERIFY(!_studio->packCard("p1"));
    QVERIFY(!packsHeading->isVisibleTo(_studio));
    QVERIFY(_studio->questCard("c1"));
}

// Uses the second preset, not the first, so that the later checks on index 1 show the card kept
// its place in the list and did not move to either end.
void TestQuestStudio::presetAndCustomCardsAndDeletes() {
    const Quest preset = _services->quests()->presetQuests()[1];
    QuestCard* card = _studio->questCard(preset.id);
    QVERIFY(card->findChild<QWidget*>("questPresetChip")->isVisibleTo(card));
    QCOMPARE(card->findChild<QToolButton*>("questEdit")->toolTip(), QStringLiteral("Customize / Edit Quest"));
    QVERIFY(!card->findChild<QToolButton*>("questDelete")->isVisibleTo(card));

    // Saved from the editor it becomes the custom quest in the preset's place.
    CLICK_AS(QToolButton, card, "questEdit");
    QVERIFY(topPanel());
    CLICK_AS(QPushButton, topPanel(), "questSave");
    // The same card object at the same index: saving under the preset's id updates the card where
    // it stands.
    QCOMPARE(_studio->questCards()[1], card);
    QVERIFY(!card->findChild<QWidget*>("questPresetChip")->isVisibleTo(card));
    QCOMPARE(card->findChild<QToolButton*>("questEdit")->toolTip(), QStringLiteral("Edit Quest"));
    QVERIFY(card->findChild<QToolButton*>("questDelete")->isVisibleTo(card));

    // Deleting the copy brings the preset back in the same place.
    CLICK_AS(QToolButton, card, "questDelete");
    // Looks the card up afresh on each try and does not use the earlier pointer, so the check
    // holds whether the card is kept or replaced when the preset returns.
    QTRY_VERIFY(
        _studio->questCards()[1]->findChild<QWidget*>("questPresetChip")->isVisibleTo(_studio->questCards()[1]));
    QCOMPARE(_studio->questCards()[1]->questId(), preset.id);
}

// One row per quest, in the library's order; the cards that exist (those in
// and near the view) show their rows' quests and stand on screen in that
// order too, each below the one before, with the view's rows all covered.
void TestQuestStudio::verifyCardsFollowTheLibrary() {
    // Waits until the studio has caught up with the library, then lets pending events run so that
    // the positions measured below are final.
    QTRY_VERIFY(_studio->isComplete());
    QApplication::processEvents();
    const QList<Quest> quests = _services->quests()->allQuests();
    QStringList ids;
    for (const Quest& quest : quests)
        ids.append(quest.id);
    QCOMPARE(_studio->questIds(), ids);
    const QList<QuestCard*> cards = _studio->questCards();
    QVERIFY(!cards.isEmpty());
    // The lowest possible value lets the first card pass wherever it stands, even above the
    // studio's top edge after scrolling.
    int lastBottom = std::numeric_limits<int>::min();
    qsizetype lastRow = -1;
    for (QuestCard* card : cards) {
        const qsizetype row = ids.indexOf(card->questId());
        // One comparison covers three mistakes. A card out of order has a smaller row, a second
        // card for the same quest has an equal row, and a card whose quest left the library gets
        // -1 from indexOf(), which is not above the starting -1.
        QVERIFY(row > lastRow);
        lastRow = row;
        QCOMPARE(_studio->questCard(card->questId()), card);
        QCOMPARE(card->findChild<QLabel*>("questTitle")->text(), quests[row].title);
        QVERIFY(card->isVisibleTo(_studio));
        // Mapped into the studio's coordinates so that cards can be compared with each other
        // whatever widget they sit in.
        const QRect place(card->mapTo(_studio, QPoint(0, 0)), card->size());
        // QRect::bottom() is the last row inside the rectangle. A card at top 0 with height 100
        // has bottom 99, so a neighbour starting at 100 passes and one starting at 99 overlaps and
        // fails.
        QVERIFY2(place.top() > lastBottom, qPrintable(QStringLiteral("card %1").arg(row)));
        lastBottom = place.bottom();
    }
}

void TestQuestStudio::longLibraryInOrderOnScreen() {
    // More quests than a screenful, so most rows have no card until scrolled to.
    QuestService* service = _services->quests();
    for (int i = 0; i < 24; ++i)
        QCoro::waitFor(
            service->saveCustomQuest(customQuest(QStringLiteral("c%1").arg(i), QStringLiteral("Chain %1").arg(i))));
    verifyCardsFollowTheLibrary();
    // A failed check in the helper returns only from the helper; without this the test would go on
    // with a list already known to be wrong.
    if (QTest::currentTestFailed())
        return;

    // A card leaves from the middle; the others close up.
    _studio->scrollToQuest(QStringLiteral("c9"));
    QuestCard* middle = _studio->questCard(QStringLiteral("c9"));
    QVERIFY(middle);
    CLICK_AS(QToolButton, middle, "questDelete");
    QTRY_VERIFY(!_studio->questCard(QStringLiteral("c9")));
    verifyCardsFollowTheLibrary();
    if (QTest::currentTestFailed())
        return;

    // A preset replaced by its custom copy and given back comes back in its
    // place, between cards that stayed.
    const Quest preset = service->presetQuests()[1];
    Quest copy = preset;
    // The copy keeps the preset's id, and that is what makes it take the preset's row instead of
    // adding a new one.
    copy.isPreset = false;
    copy.title = QStringLiteral("My Copy");
    QCoro::waitFor(service->saveCustomQuest(copy));
    verifyCardsFollowTheLibrary();
    if (QTest::currentTestFailed())
        return;
    _studio->scrollToQuest(preset.id);
    CLICK_AS(QToolButton, _studio->questCard(preset.id), "questDelete");
    // The id is the same for the copy and the preset, so the title is what tells when the preset
    // is back.
    QTRY_COMPARE(_studio->questCard(preset.id)->findChild<QLabel*>("questTitle")->text(), preset.title);
    verifyCardsFollowTheLibrary();
}

void TestQuestStudio::cardsFitANarrowWindow() {
    // Under the real theme (its style sheet sizes the chips and buttons) and as
    // narrow as a phone: every card's total and Dispatch lie inside the studio.
    ThemeColors::apply(AppThemes::getByPreset(AppThemePreset::obsidianCyberpunk).toThemeData());
    // The style sheet belongs to the whole application and init() does not reset it. The guard
    // clears it even when a failed check returns early, so later tests are not measured under this
    // theme.
    const auto plainAgain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    // The studio was given its size by hand in init(), so the window and the studio are both
    // resized here.
    _window->resize(420, 1200);
    _studio->resize(420, 1200);
    QTRY_VERIFY(_studio->isComplete());
    QApplication::processEvents();
    const QList<QuestCard*> cards = _studio->findChildren<QuestCard*>();
    QVERIFY(!cards.isEmpty());
    for (QuestCard* card : cards) {
        for (const char* name : {"questTotalTokens", "questDispatch", "questCategory"}) {
            auto* widget = card->findChild<QWidget*>(QString::fromLatin1(name));
            const QRect inStudio(widget->mapTo(_studio, QPoint(0, 0)), widget->size());
            // QRect::right() is the last column inside the rectangle: in a studio 420 wide, a
            // widget that ends exactly at the edge has 419 and passes, while 420 is cut off. The
            // name is printed on failure to tell which widget it was.
            QVERIFY2(inStudio.right() < _studio->width(), name);
        }
    }
}

void TestQuestStudio::dispatchDialogRecipients() {
    const Quest quest = _services->quests()->presetQuests()[0];
    // No contact: the broadcast line, and dispatching runs it on this device.
    CLICK_AS(QPushButton, _studio->questCard(quest.id), "questDispatch");
    auto* dialog = qobject_cast<QuestDispatchDialog*>(topPanel());
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>("questDispatchNoPartners")->text(),
             QStringLiteral("No paired partners found. Will broadcast to paired channel."));
    QCOMPARE(dialog->text(),
             QStringLiteral("Dispatch \"%1\" (%2 steps) to your submissive:").arg(quest.title).arg(quest.steps.size()));
    CLICK_AS(QPushButton, dialog, "questDispatchConfirm");
    QVERIFY(!topPanel());
    QCOMPARE(noticeText(_window.get()),
             QStringLiteral("Dispatched quest \"%1\" to Myself (This Device)!").arg(quest.title));
    // Checked first because the next line dereferences it.
    QVERIFY(_services->quests()->activeQuest());
    QCOMPARE(_services->quests()->activeQuest()->quest.id, quest.id);

    // Contacts: the blocked one is not listed, and this device active shows no entry.
    PartnerService* partners = _services->partners();
    partners->addContact(PartnerContact{
        .id = QStringLiteral("k1"), .displayName = QStringLiteral("Kit"), .pairingCode = QStringLiteral("KIT-1")});
    partners->addContact(PartnerContact{.id = QStringLiteral("k2"),
                                        .displayName = QStringLiteral("Blocked"),
                                        .pairingCode = QStringLiteral("BLK-2"),
                                        .isBlocked = true});
    // With this device active, the box has no entry that matches. It must stay at index -1 and not
    // fall to the first contact, while chosenRecipient() still answers with this device.
    partners->setActivePartner(QString::fromLatin1(PartnerContact::kSelfId));
    dialog = QuestDispatchDialog::open(_studio, _services, quest);
    auto* box = dialog->findChild<QComboBox*>("questDispatchRecipient");
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->itemText(0), QStringLiteral("Kit (KIT-1)"));
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(dialog->chosenRecipient().id, QString::fromLatin1(PartnerContact::kSelfId));
    box->setCurrentIndex(0);
    // QComboBox emits activated() only when the user picks an entry, not on setCurrentIndex(), so
    // the signal is sent by hand to act as the user's choice.
    emit box->activated(0);
    QCOMPARE(dialog->chosenRecipient().id, QStringLiteral("k1"));
    CLICK_AS(QPushButton, dialog, "questDispatchCancel");
    QVERIFY(!topPanel());

    // A quest without steps could never complete: it is not dispatched, and the notice says so.
    QCoro::waitFor(_services->quests()->abandonActiveQuest());
    // A dispatch to this device sets the active quest, as seen above, so with this recipient a
    // wrongly accepted empty quest would show up in the last check.
    partners->setActivePartner(QString::fromLatin1(PartnerContact::kSelfId));
    const Quest empty{.title = QStringLiteral("Hollow"), .createdAt = recordTime()};
    dialog = QuestDispatchDialog::open(_studio, _services, empty);
    CLICK_AS(QPushButton, dialog, "questDispatchConfirm");
    QCOMPARE(noticeText(_window.get()), QStringLiteral("\"Hollow\" has no steps and cannot be dispatched."));
    QVERIFY(!_services->quests()->activeQuest());
}

// QVERIFY returns without a value and cannot be used in a function that returns a string. Each
// failure gives an empty string instead, and the caller checks for that.
QString TestQuestStudio::exportThroughDialog(QWidget* dialog, const QString& password) {
    if (!dialog)
        return {};
    auto* field = dialog->findChild<QLineEdit*>("packExportPassword");
    if (!field)
        return {};
    field->setText(password);
    if (!checkedwidgets::click<QPushButton>(dialog, "packExportClipboard"))
        return {};
    // The clipboard hook has filled this during the click. init() cleared it, so a click that
    // copied nothing also gives an empty result.
    return _clipboard;
}

// Goes through the studio's own import button and stops after the confirm click. The import may
// end in a notice or in a question about replacing, so each caller waits for the outcome it
// expects.
void TestQuestStudio::importThroughDialog(const QString& text, const QString& password) {
    CLICK_AS(QToolButton, _studio, "questStudioImport");
    auto* dialog = qobject_cast<QuestImportDialog*>(topPanel());
    QVERIFY(dialog);
    dialog->textField()->setPlainText(text);
    // Typed key by key as a user would; an empty password types nothing and leaves the field as it
    // is.
    QTest::keyClicks(dialog->passwordField(), password);
    CLICK_AS(QPushButton, dialog, "questImportConfirm");
}

// The passwords for export and import are separate columns so that they can differ in outer
// blanks. Blanks alone count as no password, and " s3cret " on one side has to match "s3cret" on
// the other because the blanks are trimmed.
void TestQuestStudio::exportImportRoundTrip_data() {
    QTest::addColumn<bool>("pack");
    QTest::addColumn<QString>("exportPassword");
    QTest::addColumn<QString>("importPassword");
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("quest, plain") << false << QString() << QString() << false;
    QTest::newRow("quest, blanks only is plain") << false << QStringLiteral("   ") << QString() << false;
    QTest::newRow("quest, password") << false << QStringLiteral("s3cret") << QStringLiteral("s3cret") << true;
    QTest::newRow("quest, blanks around, typed the same")
        << false << QStringLiteral(" s3cret ") << QStringLiteral(" s3cret ") << true;
    QTest::newRow("quest, blanks around, typed without")
        << false << QStringLiteral(" s3cret ") << QStringLiteral("s3cret") << true;
    QTest::newRow("pack, plain") << true << QString() << QString() << false;
    QTest::newRow("pack, password") << true << QStringLiteral("pw") << QStringLiteral("pw") << true;
}

void TestQuestStudio::exportImportRoundTrip() {
    QFETCH(bool, pack);
    QFETCH(QString, exportPassword);
    QFETCH(QString, importPassword);
    QFETCH(bool, encrypted);
    QuestService* quests = _services->quests();
    const Quest quest = customQuest("rt", "Round Trip");
    QCoro::waitFor(quests->saveCustomQuest(quest));
    const QuestPack questPack{.id = QStringLiteral("rtp"),
                              .title = QStringLiteral("Trip Pack"),
                              .author = QStringLiteral("Me"),
                              .createdAt = recordTime(),
                              .quests = {quest}};
    if (pack)
        QCoro::waitFor(quests->saveQuestPack(questPack));

    // Both kinds of card export through the same dialog, so from here on one path serves the quest
    // rows and the pack rows.
    QToolButton* exportButton = pack ? _studio->packCard("rtp")->findChild<QToolButton*>("questPackExport")
                                     : _studio->questCard("rt")->findChild<QToolButton*>("questExport");
    QTest::mouseClick(exportButton, Qt::LeftButton);
    const QString text = exportThroughDialog(topPanel(), exportPassword);
    QVERIFY(!text.isEmpty());
    QCOMPARE(noticeText(_window.get()),
             pack ? QStringLiteral("Quest pack copied to clipboard!") : QStringLiteral("Quest copied to clipboard!"));
    // A plain export is a JSON object and starts with a brace; an encrypted one must not. That is
    // enough to tell them apart without reading the content.
    QCOMPARE(text.startsWith(QLatin1Char('{')), !encrypted);
    if (encrypted)  // under the trimmed password
        QVERIFY(EncryptionHelper::decryptString(text, exportPassword.trimmed()).startsWith(QLatin1Char('{')));

    // Gone from the library, then back from the text (with blanks and line breaks around it).
    if (pack)
        QCoro::waitFor(quests->deleteQuestPack("rtp"));
    QCoro::waitFor(quests->deleteCustomQuest("rt"));
    QVERIFY(!_studio->questCard("rt"));
    importThroughDialog(QStringLiteral("\n  ") + text + QStringLiteral(" \n"), importPassword);
    QTRY_VERIFY(_studio->questCard("rt"));
    QCOMPARE(noticeText(_window.get()), QStringLiteral("Successfully imported \"Round Trip\"!"));
    // Compares the stored steps whole, so a title, order or reward lost on the way through the
    // text is noticed.
    QCOMPARE(QuestTransfer::findQuest(_services, "rt")->steps, quest.steps);
    if (pack) {
        QVERIFY(_studio->packCard("rtp"));
        QCOMPARE(QuestTransfer::findPack(_services, "rtp")->quests.size(), 1);
    }
}

// Qt Test calls a data function before init(), so the rows are built from PackFiles and
// EncryptionHelper alone and must not touch _services or _studio.
void TestQuestStudio::importFailures_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("password");
    const QString plain = PackFiles::plainText(customQuest("bad", "Bad"));
    const QString encrypted = EncryptionHelper::encryptString(plain, QStringLiteral("right"));
    QTest::newRow("wrong password") << encrypted << QStringLiteral("wrong");
    QTest::newRow("no password for an encrypted text") << encrypted << QString();
    // A password typed for a plain text is an error too: the import does not fall back to reading
    // the text as it stands.
    QTest::newRow("a password for a plain text") << plain << QStringLiteral("right");
    QTest::newRow("a JSON list") << QStringLiteral("[1, 2]") << QString();
    QTest::newRow("not JSON") << QStringLiteral("hello") << QString();
    // Valid JSON with a usable id, but the steps are a string. It carries the id "bad", the one
    // importFailures() looks for in the studio afterwards.
    QTest::newRow("a value of the wrong kind") << QStringLiteral("{\"id\":\"bad\",\"steps\":\"none\"}") << QString();
}

void TestQuestStudio::importFailures() {
    QFETCH(QString, text);
    QFETCH(QString, password);
    // Taken before the import, so that the comparison at the end shows nothing was stored, under
    // this id or another.
    const qsizetype quests = _services->quests()->customQuests().size();
    importThroughDialog(text, password);
    QTRY_VERIFY(noticeText(_window.get()).startsWith(QStringLiteral("Import failed: Check password or JSON format (")));
    QVERIFY(noticeText(_window.get()).endsWith(QLatin1Char(')')));
    // The prefix and the closing bracket would also match an empty pair of brackets. Being longer
    // than that shows a reason stands between them.
    QVERIFY(noticeText(_window.get()).size() >
            QStringLiteral("Import failed: Check password or JSON format ()").size());
    QCOMPARE(_services->quests()->customQuests().size(), quests);
    QVERIFY(!_studio->questCard("bad"));
}

void TestQuestStudio::importAsksBeforeReplacingAnotherTitle() {
    QCoro::waitFor(_services->quests()->saveCustomQuest(customQuest("same", "Installed Title")));
    // Same id as the installed quest but another title, which is what brings up the question. The
    // negative bonus and reward are there for the bounds checked after the replace.
    Quest incoming = customQuest("same", "Incoming Title", -40);
    incoming.steps[0].rewardTokens = -3;
    const QString text = PackFiles::plainText(incoming);

    importThroughDialog(text, QString());
    auto* question = topPanel();
    QVERIFY(question);
    QCOMPARE(qobject_cast<OverlayDialog*>(question)->title(), QStringLiteral("Replace \"Installed Title\"?"));
    CLICK_AS(QPushButton, question, "questReplaceCancel");
    // Gives a replace wrongly started by Cancel the chance to run before the stored title is
    // checked.
    QCoreApplication::processEvents();
    QCOMPARE(QuestTransfer::findQuest(_services, "same")->title, QStringLiteral("Installed Title"));

    importThroughDialog(text, QString());
    CLICK_AS(QPushButton, topPanel(), "questReplaceConfirm");
    QTRY_COMPARE(QuestTransfer::findQuest(_services, "same")->title, QStringLiteral("Incoming Title"));
    // Figures bounded as the editors bound them.
    QCOMPARE(QuestTransfer::findQuest(_services, "same")->bonusTokensOnComplete, 0);
    QCOMPARE(QuestTransfer::findQuest(_services, "same")->steps[0].rewardTokens, 0);
    QCOMPARE(noticeText(_window.get()), QStringLiteral("Successfully imported \"Incoming Title\"!"));

    // The same title replaces without asking; an empty pack names itself.
    const QuestPack empty{.id = QStringLiteral("ep"),
                          .title = QStringLiteral("Empty Pack"),
                          .author = QStringLiteral("A"),
                          .createdAt = recordTime()};
    // Nothing installed has the id "ep", so the import finishes without a question. The pack has
    // no quests, so the name in the notice has to come from the pack itself.
    importThroughDialog(PackFiles::plainText(empty), QString());
    QTRY_COMPARE(noticeText(_window.get()), QStringLiteral("Successfully imported \"Empty Pack\"!"));
    QVERIFY(_studio->packCard("ep"));
}

void TestQuestStudio::importFromFileUsesThePasswordTyped() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("filed.questpack"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(_services->quests()->exportQuest(customQuest("filed", "From File"), QStringLiteral("pw")).toUtf8());
    }
    QStringList askedFor;
    // Answers in place of the system's open dialog. askedFor is captured by reference and lives as
    // long as this test function; the hook is replaced further down and restored in cleanup().
    PackFileDialogs::current().chooseOpenFiles = [&askedFor, path](
                                                     QWidget*, QStringList extensions) -> QCoro::Task<PackOpenChoice> {
        askedFor = extensions;
        co_return PackOpenChoice{.files = {QUrl::fromLocalFile(path)}, .error = {}};
    };
    CLICK_AS(QToolButton, _studio, "questStudioImport");
    auto* dialog = qobject_cast<QuestImportDialog*>(topPanel());
    // Without the password it fails and nothing is stored.
    CLICK_AS(QPushButton, dialog, "questImportPickFile");
    QTRY_VERIFY(noticeText(_window.get()).startsWith(QStringLiteral("Import failed: Check password or JSON format (")));
    // The extra parentheses keep the commas in the list from being taken as separate arguments of
    // the macro.
    QCOMPARE(askedFor, (QStringList{"questpack", "json", "txt"}));
    QVERIFY(!_studio->questCard("filed"));

    CLICK_AS(QToolButton, _studio, "questStudioImport");
    // The dialog is fetched again after the second click on import, so the pointer from the failed
    // attempt is not used any more.
    dialog = qobject_cast<QuestImportDialog*>(topPanel());
    QTest::keyClicks(dialog->passwordField(), QStringLiteral("pw"));
    CLICK_AS(QPushButton, dialog, "questImportPickFile");
    QTRY_VERIFY(_studio->questCard("filed"));
    QCOMPARE(noticeText(_window.get()), QStringLiteral("Successfully imported \"From File\"!"));
    QVERIFY(!topPanel());

    // A failing open dialog says so and keeps the import dialog.
    PackFileDialogs::current().chooseOpenFiles = [](QWidget*, QStringList) -> QCoro::Task<PackOpenChoice> {
        co_return PackOpenChoice{.files = {}, .error = QStringLiteral("no disk")};
    };
    CLICK_AS(QToolButton, _studio, "questStudioImport");
    CLICK_AS(QPushButton, topPanel(), "questImportPickFile");
    QTRY_COMPARE(noticeText(_window.get()), QStringLiteral("Failed to read file: no disk"));
    QVERIFY(qobject_cast<QuestImportDialog*>(topPanel()));
}

// Supplies main() with the application object that widgets need. The class is declared in a source
// file, so its generated moc code has to be included after it.
QTEST_MAIN(TestQuestStudio)
#include "tst_quest_studio.moc"
