// The proof dialog: locked or free choice of reviewer, the two modes, the
// photo (attached off the user-interface thread, removed, not a picture), the
// self-drawn order's new assigner, and what the notices say happened.

#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "support/checked_widgets.h"
#include "support/screen_fixture.h"
#include "views/player/player_dashboard_view.h"
#include "views/player/player_test_support.h"
#include "views/player/proof_photo_preview.h"
#include "views/player/proof_submission_dialog.h"
#include "widgets/floating_notice.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace playertest;

namespace {

// The secret is derived from the id, so contact("vale-id", ...) carries "secret-vale-id" and two
// contacts with different ids never share one. The code is passed separately because some rows
// below lock an order by code alone.
PartnerContact contact(const QString& id, const QString& name, PartnerRole role, const QString& code) {
    PartnerContact partner;
    partner.id = id;
    partner.displayName = name;
    partner.pairingCode = code;
    partner.pairingSecret = QStringLiteral("secret-") + id;
    partner.role = role;
    return partner;
}

// A picture small enough to attach as it is.
QByteArray smallPicture() {
    // A 64 x 48 PNG in one flat colour is built in memory, so the tests need no image file on disk
    // beside them.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into bytes through the pointer it was given. It has to be open
    // for writing before save() can encode into it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

// Qt Test runs init() and cleanup() around every test function and around every data row, so each
// starts with its own services, engine and window. A slot whose name ends in _data supplies the
// rows for the slot with the same name without the ending.
class TestProofSubmission : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lockModeAndContact_data();
    void lockModeAndContact();
    void skipModeCompletesWithoutThePhoto();
    void removedPhotoIsClearedFromTheOrder();
    void attachingCompressesOffTheUiThreadAndNotAPictureIsRefused();
    void attachedPhotoArrivesShrunkForThePreview();
    void thinPhotosShowInThePreview_data();
    void thinPhotosShowInThePreview();
    void unreadableFileSaysWhy();
    void selfDrawnOrderTakesTheChosenReviewer();
    void noticeWhenNothingCouldBeSent();
    void noticeWhenTheOrderWasDecidedMeanwhile();
    void cancelledEarlyCheckKeepsTheDialog();
    void earlyQuestionAsksAboutTheOrderAsItIsNow();
    void dialogGrowsWithTheRecipientListAndThePhoto();

private:
    ProofSubmissionDialog* openFor(const QString& id);
    QString notice() const;
    QString writeFile(const QString& name, const QByteArray& bytes);

    // Owns the services. The two raw pointers below are borrowed from it and are valid only from
    // init() until cleanup() resets it.
    std::unique_ptr<ScreenFixture> _fixture;
    AppServices* _services = nullptr;
    OrderEngine* _engine = nullptr;
    std::unique_ptr<QWidget> _window;
    // Lives as long as the test object, not one test, so files written by earlier tests stay in it
    // until the whole run ends. A test that needs a missing file must use a name that nothing
    // writes.
    QTemporaryDir _dir;
    // The path the replaced picker hands back. It is read when the picker runs, so a test sets it
    // before clicking the attach button.
    QString _pickedPath;
};

void TestProofSubmission::init() {
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
    _engine = _services->engine();
    _window = std::make_unique<QWidget>();
    // The window is really shown, because isVisible() on a child is true only when its parents are
    // shown too, and many checks below rely on that.
    ScreenFixture::showAt(_window.get(), 900, 1000);
    _pickedPath.clear();
    // The picker is a static hook of the dialog class, replaced here so that no file chooser
    // opens. It calls back before returning, so the attach click has already passed on _pickedPath
    // by the time the click ends.
    ProofSubmissionDialog::imagePicker = [this](QWidget*, std::function<void(const QString&)> picked) {
        picked(_pickedPath);
    };
}

void TestProofSubmission::cleanup() {
    // The hook outlives a single test and its lambda captures this, so it is emptied here and set
    // again by the next init().
    ProofSubmissionDialog::imagePicker = {};
    // The window goes before the fixture: dialogs opened in it were handed the services that the
    // fixture provides, so those must still exist while the dialogs are destroyed.
    _window.reset();
    _fixture.reset();
}

ProofSubmissionDialog* TestProofSubmission::openFor(const QString& id) {
    // The lookup result is dereferenced without a check, so the id must belong to an order the
    // engine already holds.
    ProofSubmissionDialog* dialog = ProofSubmissionDialog::open(_window.get(), _services, *orderWithId(_engine, id));
    // Lets the posted events of the opening, such as layout and showing, run before the test looks
    // at the widgets.
    QApplication::processEvents();
    return dialog;
}

QString TestProofSubmission::notice() const {
    FloatingNotice* current = FloatingNotice::current(_window.get());
    // With no notice on screen this gives an empty string, so a missing notice shows up as a
    // failed comparison of texts and not as a null pointer.
    return current ? current->text() : QString();
}

QString TestProofSubmission::writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = _dir.filePath(name);
    QFile file(path);
    // WriteOnly truncates, so writing a name again replaces the old content. The file object
    // closes at the end of the function, which flushes the data before the caller can hand the
    // path to the dialog.
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// The rows cross who assigned the order with what is known of that person. An empty "selected"
// stands for no contact, as the test turns a missing id into an empty string.
void TestProofSubmission::lockModeAndContact_data() {
    QTest::addColumn<bool>("byDirector");
    QTest::addColumn<QString>("assignerId");
    QTest::addColumn<QString>("assignerCode");
    QTest::addColumn<bool>("withContacts");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("directorOption");
    QTest::addColumn<QString>("button");
    QTest::newRow("director with id") << true << "vale-id"
                                      << "VALE-0001" << true << true << "vale-id" << false << "Submit to Director";
    // A code is enough to lock the dialog, but no contact id is then selected, even though Vale
    // with this very code is among the contacts.
    QTest::newRow("director with code only") << true << ""
                                             << "VALE-0001" << true << true << "" << false << "Submit to Director";
    // A director who left neither id nor code cannot be addressed, so the dialog treats the order
    // like a self-drawn one: unlocked, opening on self-verification, with the first contact
    // preselected.
    QTest::newRow("director without id or code") << true << ""
                                                 << "" << true << false << "sam-id" << true << "Self-Verify & Complete";
    QTest::newRow("self-drawn") << false << ""
                                << "" << true << false << "sam-id" << true << "Self-Verify & Complete";
    // Without contacts there is nobody to choose, so the director option is absent and only
    // self-verification remains.
    QTest::newRow("self-drawn, no contacts") << false << ""
                                             << "" << false << false << "" << false << "Self-Verify & Complete";
    // The lock comes from the order and not from the contact list: the assigner's id stays
    // selected although no such contact exists.
    QTest::newRow("locked, no contacts") << true << "gone-id"
                                         << "GONE-0001" << false << true << "gone-id" << false << "Submit to Director";
}

void TestProofSubmission::lockModeAndContact() {
    QFETCH(bool, byDirector);
    QFETCH(QString, assignerId);
    QFETCH(QString, assignerCode);
    QFETCH(bool, withContacts);
    QFETCH(bool, locked);
    QFETCH(QString, selected);
    QFETCH(bool, directorOption);
    QFETCH(QString, button);
    if (withContacts) {
        // Sam is added although not a director, and is the one expected as the preselected contact
        // in the unlocked rows. Choosing Vale therefore takes a deliberate change of the list.
        _services->partners()->addContact(contact("sam-id", "Sam", PartnerRole::submissive, "SAMM-0001"));
        _services->partners()->addContact(contact("vale-id", "Vale", PartnerRole::dominant, "VALE-0001"));
    }
    OrderAssignment assignment;
    assignment.assignedByDirector = byDirector;
    // For a self-drawn order the id, code and name keep their defaults, so the empty strings in
    // those rows never reach the engine.
    if (byDirector) {
        assignment.assignedByPartnerId = assignerId;
        assignment.assignedByPartnerCode = assignerCode;
        assignment.assignedByPartnerName = QStringLiteral("Vale");
    }
    const QString id =
        _engine->assignOrder(directive("Proof", DurationType::instant, VerificationType::noteProof), assignment).id;
    ProofSubmissionDialog* dialog = openFor(id);
    QCOMPARE(dialog->locked(), locked);
    // Locked or with a choice of method, the dialog opens on the note, where the typing goes.
    QTRY_COMPARE(_window->focusWidget(), dialog->findChild<QWidget*>("proofNote"));
    QCOMPARE(dialog->mode(), locked ? ProofSubmissionDialog::Mode::director : ProofSubmissionDialog::Mode::skip);
    QCOMPARE(dialog->selectedContactId().value_or(QString()), selected);
    QCOMPARE(dialog->findChild<QWidget*>("proofLockedBanner") != nullptr, locked);
    QCOMPARE(dialog->findChild<QRadioButton*>("proofModeSkip") != nullptr, !locked);
    QCOMPARE(dialog->findChild<QRadioButton*>("proofModeDirector") != nullptr, directorOption);
    // Qt button texts write a literal ampersand as "&&", since a single one marks a shortcut. The
    // pairs are folded back so that the rows can hold the text as the user sees it.
    QCOMPARE(dialog->findChild<QPushButton*>("proofSubmitButton")->text().replace("&&", "&"), button);
    if (directorOption) {
        CLICK_AS(QRadioButton, dialog, "proofModeDirector");
        // Switching by hand must change three things together: the mode, the visible recipient
        // list and the label of the submit button.
        QCOMPARE(dialog->mode(), ProofSubmissionDialog::Mode::director);
        auto* combo = dialog->findChild<QComboBox*>("proofDirectorCombo");
        QVERIFY(combo->isVisible());
        QCOMPARE(combo->itemText(0), QStringLiteral("Sam (submissive)"));
        QCOMPARE(combo->itemText(1), QStringLiteral("Vale (Director)"));
        QCOMPARE(dialog->findChild<QPushButton*>("proofSubmitButton")->text(), QStringLiteral("Submit to Director"));
    }
}

void TestProofSubmission::skipModeCompletesWithoutThePhoto() {
    const QString id =
        _engine->assignOrder(directive("Selfie", DurationType::instant, VerificationType::photoProof)).id;
    // The balance is taken before submitting, so the later check measures the award alone and
    // holds whatever balance the fixture starts with.
    const qint64 before = _engine->stats().tokens;
    ProofSubmissionDialog* dialog = openFor(id);
    _pickedPath = writeFile(QStringLiteral("shot.png"), smallPicture());
    CLICK_AS(QPushButton, dialog, "proofAttachButton");
    // The photo is set only after the worker is done, so its arrival is waited for. The file name
    // in the button text can be checked from then on.
    QTRY_VERIFY(dialog->photo().has_value());
    QCOMPARE(dialog->findChild<QPushButton*>("proofAttachButton")->text(), QStringLiteral("Change Photo (shot.png)"));
    // The spaces on both sides are there to be trimmed: the order is expected to store "Smiled for
    // it".
    dialog->findChild<QPlainTextEdit*>("proofNote")->setPlainText(QStringLiteral("  Smiled for it  "));
    CLICK_AS(QPushButton, dialog, "proofSubmitButton");
    QTRY_COMPARE(orderWithId(_engine, id)->status, OrderStatus::completed);
    // A photo was attached and still none is stored: self-verification has no reviewer who would
    // look at it. The note is kept all the same.
    QCOMPARE(orderWithId(_engine, id)->proofImageBase64, std::nullopt);
    QCOMPARE(orderWithId(_engine, id)->submissionProof, std::optional<QString>(QStringLiteral("Smiled for it")));
    QCOMPARE(_engine->stats().tokens, before + 15);
    QCOMPARE(notice(), QStringLiteral("Task self-verified & completed! Awarded 15 tokens."));
}

void TestProofSubmission::removedPhotoIsClearedFromTheOrder() {
    const QString id =
        _engine->assignOrder(directive("Again", DurationType::instant, VerificationType::photoProof), fromDirector())
            .id;
    // A first proof with a photo goes straight to the engine, so the dialog opens on an order that
    // already holds one. No file name goes with it, which is why the dialog shows the general name
    // "Attached Photo".
    _engine->submitOrCompleteOrder(id, QStringLiteral("first"), QStringLiteral("b2xkIHBob3Rv"));
    ProofSubmissionDialog* dialog = openFor(id);
    QCOMPARE(dialog->photoName(), std::optional<QString>(QStringLiteral("Attached Photo")));
    QCOMPARE(dialog->submitText(), QStringLiteral("Resubmit Proof"));
    CLICK_AS(QToolButton, dialog, "proofPhotoRemove");
    QVERIFY(!dialog->photo());
    QCOMPARE(dialog->findChild<QPushButton*>("proofAttachButton")->text(), QStringLiteral("Attach Photo Proof"));
    CLICK_AS(QPushButton, dialog, "proofSubmitButton");
    // The wait is for the dialog to close. The status checked below could not tell this submission
    // from the first one.
    QTRY_VERIFY(!openPanel<ProofSubmissionDialog>(_window.get()));
    const ActiveOrder after = *orderWithId(_engine, id);
    QCOMPARE(after.status, OrderStatus::underReview);
    // A removed photo must be stored as none, not read as "unchanged", or the old picture would
    // stay on the order. The note was not touched in the dialog and comes back as "first".
    QCOMPARE(after.proofImageBase64, std::nullopt);
    QCOMPARE(after.submissionProof, std::optional<QString>(QStringLiteral("first")));
}

void TestProofSubmission::attachingCompressesOffTheUiThreadAndNotAPictureIsRefused() {
    const QString id =
        _engine->assignOrder(directive("Any", DurationType::instant, VerificationType::photoProof), fromDirector()).id;
    ProofSubmissionDialog* dialog = openFor(id);
    const QByteArray notAPicture("plain words, no picture here");
    _pickedPath = writeFile(QStringLiteral("notes.txt"), notAPicture);
    CLICK_AS(QPushButton, dialog, "proofAttachButton");
    // The picked file is read and compressed on a worker: until then the dialog says it is busy.
    // A file this small may be done before the click returns, so the busy state is checked
    // only while it lasts.
    if (dialog->isAttaching()) {
        QVERIFY(dialog->findChild<QWidget*>("proofPhotoBusy")->isVisible());
        QVERIFY(!dialog->findChild<QPushButton*>("proofSubmitButton")->isEnabled());
    }
    // Attaching ends on failure as well as on success, so this wait works for a refused file,
    // where waiting for a photo would time out.
    QTRY_VERIFY(!dialog->isAttaching());
    // What does not decode would never reach the Director: nothing is attached, and the notice says why.
    QCOMPARE(dialog->photo(), std::nullopt);
    QCOMPARE(dialog->photoName(), std::nullopt);
    QCOMPARE(notice(), QStringLiteral("Could not attach image: the file is not a photo this build can read"));
    // The refusal does not block the dialog: an order that asks for a photo can still be submitted
    // without one, and goes to review with no image.
    CLICK_AS(QPushButton, dialog, "proofSubmitButton");
    QTRY_COMPARE(orderWithId(_engine, id)->status, OrderStatus::underReview);
    QCOMPARE(orderWithId(_engine, id)->proofImageBase64, std::nullopt);
}

// The recipient list and the photo appear inside the dialog's scrolling body:
// the dialog grows by them instead of leaving them to be scrolled to.
void TestProofSubmission::dialogGrowsWithTheRecipientListAndThePhoto() {
    // One contact is needed, or the director option and its list would not be offered.
    _services->partners()->addContact(contact("vale-id", "Vale", PartnerRole::dominant, "VALE-0001"));
    const QString id = _engine->assignOrder(directive("Grow", DurationType::instant, VerificationType::photoProof)).id;
    ProofSubmissionDialog* dialog = openFor(id);
    auto* scroll = dialog->findChild<QScrollArea*>("proofScroll");
    // Laid out and placed again as often as the last change asks for.
    const auto settled = [] {
        // Handling one layout request can post another, for example when the body grows and the
        // dialog is then resized and placed anew. Several rounds let such a chain finish before
        // heights are measured.
        for (int round = 0; round < 5; ++round)
            QApplication::processEvents();
    };
    // True when nothing has to be scrolled to vertically: the content is no taller than the part
    // of it that is shown.
    const auto bodyFits = [scroll] { return scroll->widget()->height() <= scroll->viewport()->height(); };
    settled();
    QVERIFY(bodyFits());
    // The baseline is read only after settling. A height taken during layout would make the growth
    // checks below meaningless.
    const int closed = dialog->height();

    CLICK_AS(QRadioButton, dialog, "proofModeDirector");
    auto* combo = dialog->findChild<QComboBox*>("proofDirectorCombo");
    QVERIFY(combo->isVisible());
    settled();
    // The dialog must gain at least the height of the list. Spacing may add more, so this is a
    // lower bound; the actual height is printed on failure.
    QVERIFY2(dialog->height() >= closed + combo->height(), qPrintable(QString::number(dialog->height())));
    QVERIFY(bodyFits());
    const int withList = dialog->height();

    _pickedPath = writeFile(QStringLiteral("small.png"), smallPicture());
    CLICK_AS(QPushButton, dialog, "proofAttachButton");
    QTRY_VERIFY(dialog->photo().has_value());
    settled();
    // The preview is 180 high, so a dialog of 500 with the list must now be 680 or more. The fit
    // is checked again after it, since growth alone would not prove that the body is fully shown.
    QVERIFY2(dialog->height() >= withList + 180, qPrintable(QString::number(dialog->height())));
    QVERIFY(bodyFits());
}

// The worker hands over the preview decoded and no larger than the view needs:
// the user-interface thread neither decodes the result nor scales a large picture.
void TestProofSubmission::attachedPhotoArrivesShrunkForThePreview() {
    const QString id = _engine->assignOrder(directive("Wide", DurationType::instant, VerificationType::photoProof)).id;
    ProofSubmissionDialog* dialog = openFor(id);
    // The picture is made by a lambda called on the spot. At 2400 x 1200 it is larger than both
    // the stored result and the preview, so both reductions have work to do.
    _pickedPath = writeFile(QStringLiteral("wide.jpg"), [] {
        QImage image(2400, 1200, QImage::Format_RGB32);
        image.fill(Qt::darkMagenta);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 80);
        return bytes;
    }());
    CLICK_AS(QPushButton, dialog, "proofAttachButton");
    QTRY_VERIFY(dialog->photo().has_value());
    auto* preview = dialog->findChild<ProofPhotoPreview*>("proofPhoto");
    QVERIFY(preview->isVisible());
    QVERIFY(preview->hasValidImage());
    // The preview holds the same encoded text that would be submitted, so what the user sees
    // belongs to the photo that is sent.
    QCOMPARE(preview->base64(), *dialog->photo());
    // The 1600x800 result covers the 480x180 box at 480x240, no smaller and no larger.
    const QSize box = ProofPhotoPreview::boxFor(480, preview->devicePixelRatioF());
    // Expanding keeps the 2:1 shape and covers both sides of the box: a width of 480 needs a
    // height of 240, whereas a height of 180 would give a width of only 360 and leave a gap.
    QCOMPARE(preview->picture().size(), QSize(1600, 800).scaled(box, Qt::KeepAspectRatioByExpanding));
    QVERIFY(!dialog->findChild<QWidget*>("proofPhotoInvalid")->isVisible());
}

// A photo one pixel across either way still fills the preview with its colour.
void TestProofSubmission::thinPhotosShowInThePreview_data() {
    // The rows take the narrow side in each direction and then both at once, since scaling and
    // cropping treat width and height differently.
    QTest::addColumn<QSize>("size");
    QTest::newRow("1 x 1") << QSize(1, 1);
    QTest::newRow("1 pixel wide") << QSize(1, 400);
    QTest::newRow("1 pixel tall") << QSize(400, 1);
}

void TestProofSubmission::thinPhotosShowInThePreview() {
    QFETCH(QSize, size);
    const QString id = _engine->assignOrder(directive("Thin", DurationType::instant, VerificationType::photoProof)).id;
    ProofSubmissionDialog* dialog = openFor(id);
    QImage image(size, QImage::Format_RGB32);
    // A strong red, so that the centre of the preview can be told from a grey, white or black
    // background.
    image.fill(QColor(200, 30, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    _pickedPath = writeFile(QStringLiteral("thin.png"), bytes);
    CLICK_AS(QPushButton, dialog, "proofAttachButton");
    QTRY_VERIFY(dialog->photo().has_value());
    auto* preview = dialog->findChild<ProofPhotoPreview*>("proofPhoto");
    // Being visible is not enough: the widget may not have its laid-out width yet, and a grab of a
    // tiny widget would say nothing about its middle.
    QTRY_VERIFY(preview->isVisible() && preview->width() > 40);
    // grab() renders the widget itself, so the check covers the painting and not merely the stored
    // picture.
    const QImage shown = preview->grab().toImage();
    const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    // Scaling and colour conversion may shift the values a little, so red may lie from 177 to 223,
    // with green below 60 and blue below 70. The painted colour is printed on failure.
    QVERIFY2(qAbs(middle.red() - 200) < 24 && middle.green() < 60 && middle.blue() < 70, qPrintable(middle.name()));
}

void TestProofSubmission::unreadableFileSaysWhy() {
    const QString id = _engine->assignOrder(directive("Any", DurationType::instant, VerificationType::photoProof)).id;
    ProofSubmissionDialog* dialog = openFor(id);
    // Only a path is formed here and no file is written, so reading it fails.
    _pickedPath = _dir.filePath(QStringLiteral("missing.jpg"));
    CLICK_AS(QPushButton, dialog, "proofAttachButton");
    QTRY_VERIFY(!dialog->isAttaching());
    QVERIFY(!dialog->photo());
    QVERIFY(notice().startsWith(QStringLiteral("Could not attach image: ")));
    // The reason after the prefix can differ by platform, so the test demands only that there is
    // one. The dialog stays open for another try.
    QVERIFY(notice().size() > QStringLiteral("Could not attach image: ").size());
    QVERIFY(dialog->isOpen());
}

void TestProofSubmission::selfDrawnOrderTakesTheChosenReviewer() {
    _services->partners()->addContact(contact("sam-id", "Sam", PartnerRole::submissive, "SAMM-0001"));
    _services->partners()->addContact(contact("vale-id", "Vale", PartnerRole::dominant, "VALE-0001"));
    const QString id = _engine->assignOrder(directive("Honor")).id;
    ProofSubmissionDialog* dialog = openFor(id);
    CLICK_AS(QRadioButton, dialog, "proofModeDirector");
    auto* combo = dialog->findChild<QComboBox*>("proofDirectorCombo");
    // Vale is the second entry. Since the first is preselected, a dialog that ignored the choice
    // would send the order to Sam and fail the checks below.
    combo->setCurrentIndex(1);
    QCOMPARE(dialog->selectedContactId(), std::optional<QString>(QStringLiteral("vale-id")));
    CLICK_AS(QPushButton, dialog, "proofSubmitButton");
    QTRY_COMPARE(orderWithId(_engine, id)->status, OrderStatus::underReview);
    const ActiveOrder after = *orderWithId(_engine, id);
    // Submitting turns the self-drawn order into one assigned by the chosen reviewer, with id,
    // code and name all taken from that contact.
    QVERIFY(after.assignedByDirector);
    QCOMPARE(after.assignedByPartnerId, std::optional<QString>(QStringLiteral("vale-id")));
    QCOMPARE(after.assignedByPartnerCode, std::optional<QString>(QStringLiteral("VALE-0001")));
    QCOMPARE(after.assignedByPartnerName, std::optional<QString>(QStringLiteral("Vale")));
    QCOMPARE(notice(), QStringLiteral("Submission sent to Vale for verification"));
}

void TestProofSubmission::noticeWhenNothingCouldBeSent() {
    // Dispatched by this device to itself: the review stays here.
    const QString id =
        _engine
            ->assignOrder(directive("Self", DurationType::instant, VerificationType::noteProof),
                          fromDirector(QStringLiteral("Alex (Self)"), QString(), QStringLiteral("__self__")))
            .id;
    ProofSubmissionDialog* dialog = openFor(id);
    // The order names an assigner by code, which is enough to lock the dialog even though that
    // code leads to no linked partner.
    QVERIFY(dialog->locked());
    CLICK_AS(QPushButton, dialog, "proofSubmitButton");
    // Having nobody to send to is no failure: the order still goes to review, and only the notice
    // differs.
    QTRY_COMPARE(orderWithId(_engine, id)->status, OrderStatus::underReview);
    QCOMPARE(notice(), QStringLiteral("Proof saved for review on this device; no linked Director to send it to."));
}

void TestProofSubmission::noticeWhenTheOrderWasDecidedMeanwhile() {
    const QString id =
        _engine->assignOrder(directive("Late", DurationType::instant, VerificationType::noteProof), fromDirector()).id;
    ProofSubmissionDialog* dialog = openFor(id);
    // The order is failed behind the open dialog, so the submission has to go by the engine's
    // present state and not by what held when the dialog opened.
    _engine->failOrder(id, OrderEngine::kDeadlineExpiredReason);
    CLICK_AS(QPushButton, dialog, "proofSubmitButton");
    // The notice is waited for because the status was failed before the click and would prove
    // nothing about the submission.
    QTRY_COMPARE(notice(), QStringLiteral("Could not submit: this order is already failed."));
    QCOMPARE(orderWithId(_engine, id)->status, OrderStatus::failed);
}

void TestProofSubmission::cancelledEarlyCheckKeepsTheDialog() {
    const QString id = _engine
                           ->assignOrder(directive("Hold", DurationType::actionTimer, VerificationType::noteProof, 120),
                                         fromDirector())
                           .id;
    ProofSubmissionDialog* dialog = openFor(id);
    dialog->findChild<QPlainTextEdit*>("proofNote")->setPlainText(QStringLiteral("typed"));
    CLICK_AS(QPushButton, dialog, "proofSubmitButton");
    // The question is looked up right after the click without waiting, so it has to open within
    // the click itself.
    OverlayDialog* question = openPanel<OverlayDialog>(_window.get(), QStringLiteral("incompleteTimerDialog"));
    QVERIFY(question);
    CLICK_AS(QPushButton, question, "incompleteCancel");
    // Cancelling must leave the submit button usable again, or the player could not submit later.
    // The typed note and the active status show that nothing was sent or lost.
    QTRY_VERIFY(dialog->findChild<QPushButton*>("proofSubmitButton")->isEnabled());
    QVERIFY(dialog->isOpen());
    QCOMPARE(dialog->findChild<QPlainTextEdit*>("proofNote")->toPlainText(), QStringLiteral("typed"));
    QCOMPARE(orderWithId(_engine, id)->status, OrderStatus::active);
}

// The timer runs on while the proof dialog is open: a submission after it
// ended is not early and is not asked about; a question open when it ends
// says it has completed.
void TestProofSubmission::earlyQuestionAsksAboutTheOrderAsItIsNow() {
    const QString id =
        _engine
            ->assignOrder(directive("Hold", DurationType::actionTimer, VerificationType::noteProof, 3), fromDirector())
            .id;
    _engine->startActionTimer(id);
    ProofSubmissionDialog* dialog = openFor(id);
    QVERIFY(PlayerDashboardView::needsEarlySubmissionCheck(*orderWithId(_engine, id)));
    // The engine's clock is moved by hand, one second a tick, so three calls take the timer from 3
    // to 0 without real waiting.
    for (int second = 0; second < 3; ++second)
        _engine->tick();
    QVERIFY(!PlayerDashboardView::needsEarlySubmissionCheck(*orderWithId(_engine, id)));
    CLICK_AS(QPushButton, dialog, "proofSubmitButton");
    QTRY_COMPARE(orderWithId(_engine, id)->status, OrderStatus::underReview);
    // The search covers the whole window, so it shows that the submission went through without a
    // question being opened.
    QVERIFY(!_window->findChild<OverlayDialog*>(QStringLiteral("incompleteTimerDialog")));

    const QString next =
        _engine
            ->assignOrder(directive("Hold", DurationType::actionTimer, VerificationType::noteProof, 2), fromDirector())
            .id;
    _engine->startActionTimer(next);
    dialog = openFor(next);
    CLICK_AS(QPushButton, dialog, "proofSubmitButton");
    OverlayDialog* question = openPanel<OverlayDialog>(_window.get(), QStringLiteral("incompleteTimerDialog"));
    QVERIFY(question);
    auto* text = question->findChild<QLabel*>("incompleteText");
    // No tick has run since this timer started, so the full 2 seconds remain.
    QVERIFY(text->text().startsWith(QStringLiteral("There is still 2s left")));
    QVERIFY(question->findChild<QLabel*>("incompleteHeadline")->isVisible());
    // The two ticks end the timer while the question is open. Its text must change in place and
    // its headline must vanish, without the question being opened again.
    _engine->tick();
    _engine->tick();
    QCOMPARE(text->text(), PlayerDashboardView::timerCompletedText(2));
    QVERIFY(!question->findChild<QLabel*>("incompleteHeadline")->isVisible());
    // Confirming in the question carries the submission through by itself; the submit button of
    // the proof dialog is not clicked a second time.
    CLICK_AS(QPushButton, question, "incompleteSubmit");
    QTRY_COMPARE(orderWithId(_engine, next)->status, OrderStatus::underReview);
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestProofSubmission)
#include "tst_proof_submission.moc"
