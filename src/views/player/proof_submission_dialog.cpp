/*
 * Collects a note and an optional photo for one order and hands them to the order engine, which
 * either completes the order at once or puts it up for review. The constructor settles mode and
 * contact, builds the widgets and calls _refresh(), which derives what is shown from members such
 * as _mode, _photo, _attaching and _submitting, so changes to these are followed by a call to it.
 * Loading a photo and submitting are coroutines: the two busy flags keep them apart, and each
 * holds a QPointer because the dialog may be gone when it resumes.
 */
#include "views/player/proof_submission_dialog.h"

#include "app/app_services.h"
#include "core/utils/image_compressor.h"
#include "core/utils/text_formats.h"
#include "domain/order_engine.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/pool_task.h"
#include "views/player/player_colours.h"
#include "views/player/player_dashboard_view.h"
#include "views/player/proof_photo_preview.h"
#include "views/player/tone_line.h"
#include "widgets/eliding_button.h"
#include "widgets/floating_notice.h"
#include "widgets/icons.h"
#include "widgets/labelled_combo_box.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/system_file_dialog.h"
#include "widgets/tinted_box.h"
#include "widgets/wrapping_label.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

// Shared by all these dialogs. While it is empty, attachPhoto() uses the system's file dialog;
// once set, it is called instead.
ProofSubmissionDialog::ImagePicker ProofSubmissionDialog::imagePicker;

namespace {

// Also sets the dialog's maximum width (480 + 48 = 528), the scroll area's smallest width (240)
// and the width previews are shrunk for.
constexpr int kContentWidth = 480;

// What the worker hands back. Success is judged by base64 alone; without it, error holds the
// reason shown to the player.
struct PickedPhoto {
    std::optional<QString> base64;
    // The result decoded and shrunk for the preview; null when it is no picture.
    QImage preview;
    QString error;
};

// Reads and compresses the picked file on a worker thread, and decodes the
// small result for the preview there too: a large photo costs the user
// interface only the copy of a preview-sized picture.
QFuture<PickedPhoto> loadPickedPhoto(QString path, QSize previewBox) {
    // The worker gets its own copies of path and box and touches nothing of the dialog, so it may
    // finish after the dialog has gone.
    return runInSharedPool([path = std::move(path), previewBox] {
        PickedPhoto picked;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            picked.error = file.errorString();
        } else if (file.size() > ProofSubmissionDialog::kMaxPickedFileBytes) {
            picked.error = QStringLiteral("the file is larger than 64 MB");
        } else {
            const QByteArray bytes = file.readAll();
            // readAll() returns whatever it got when reading breaks off, so only the file's error
            // state tells a partial read from a whole one.
            if (file.error() != QFileDevice::NoError) {
                picked.error = file.errorString();
            } else {
                // Only a photo that decodes and fits is attached: anything else
                // would never reach the Director.
                ImageCompressor::Attachment photo =
                    ImageCompressor::attachable(bytes, ImageCompressor::PhotoUse::proof);
                picked.base64 = std::move(photo.base64);
                picked.error = photo.refusal;
                // Decoded from the compressed text rather than from the file, so the preview shows
                // what would be submitted.
                if (picked.base64)
                    picked.preview = ProofPhotoPreview::shrunk(*picked.base64, previewBox);
            }
        }
        return picked;
    });
}

// The dialog's body is as tall as its content at the width it is given (the
// notes and captions wrap), and the dialog's height limit then makes it
// scroll. The content does not sit in the dialog's layout, so a part of it
// appearing (the recipient list, a photo) would leave the dialog at its old
// height: the area passes the content's changes on to the dialog.
class ContentScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // QScrollArea caps its own hint, which would make the dialog scroll although there is room;
    // this one asks for the content's full size.
    QSize sizeHint() const override {
        const QWidget* inner = widget();
        if (!inner)
            return QScrollArea::sizeHint();
        return inner->sizeHint() + QSize(2 * frameWidth(), 2 * frameWidth());
    }
    QSize minimumSizeHint() const override { return {kContentWidth / 2, 120}; }
    bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }
    int heightForWidth(int width) const override {
        const QWidget* inner = widget();
        if (!inner)
            return QScrollArea::heightForWidth(width);
        // The frame takes its share of the width before the content wraps its text, and is added
        // back to the resulting height.
        return inner->heightForWidth(width - 2 * frameWidth()) + 2 * frameWidth();
    }

    // Call it after setWidget(): before that there is no content to watch and the call does
    // nothing.
    void followContent() {
        if (QWidget* inner = widget())
            inner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends a LayoutRequest to the content when something in its layout changes size or
        // visibility. updateGeometry() makes the layout around this area ask for the size hints
        // again; the event then goes on to the base class, which fits the content itself.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

// A radio button's own text does not wrap; in a narrow dialog the choice's
// text goes beside it in a wrapping label that a click passes on to it.
class ChoiceText : public WrappingLabel {
public:
    ChoiceText(const QString& text, QRadioButton* choice, QWidget* parent)
        : WrappingLabel(text, parent), _choice(choice) {
        setWordWrap(true);
        setBuddy(choice);
        setStyleSheet(QStringLiteral("font-weight: bold;"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        WrappingLabel::mouseReleaseEvent(event);
        // click() behaves like a press on the button itself, so the group's exclusivity and the
        // toggled handlers apply. A choice that is already on stays on.
        if (_choice->isEnabled())
            _choice->click();
    }

private:
    QRadioButton* _choice;
};

// The button carries no text of its own, so the accessible name has to say what the choice is. The
// caller still has to put the returned button in a group.
QRadioButton* addChoice(const QString& text, const QString& objectName, QWidget* parent, QVBoxLayout* into) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* choice = new QRadioButton(parent);
    choice->setObjectName(objectName);
    choice->setAccessibleName(text);
    row->addWidget(choice, 0, Qt::AlignTop);
    row->addWidget(new ChoiceText(text, choice, parent), 1);
    into->addLayout(row);
    return choice;
}

QLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* label = new WrappingLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13px;"));
    return label;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new WrappingLabel(text, parent);
    label->setProperty("role", QStringLiteral("caption"));
    label->setWordWrap(true);
    label->setIndent(26);
    return label;
}

// The states in which submit() turns the player away. An order under review is not among them, so
// its proof can be sent again.
bool isDecided(OrderStatus status) {
    return status == OrderStatus::completed || status == OrderStatus::failed || status == OrderStatus::cancelled;
}

}  // namespace

// Keeps a copy of the order, which does not follow later changes in the engine; submit() therefore
// looks the order up again by its id. The notice context is separate from the parent because
// messages are also shown after the dialog has closed.
ProofSubmissionDialog::ProofSubmissionDialog(AppServices* services, const ActiveOrder& order, QWidget* noticeContext,
                                             QWidget* parent)
    : OverlayDialog(order.status == OrderStatus::underReview ? QStringLiteral("Resubmit Proof")
                                                             : QStringLiteral("Proof Submission"),
                    parent),
      _services(services),
      _order(order),
      _noticeContext(noticeContext) {
    setObjectName(QStringLiteral("proofSubmissionDialog"));
    setTitleIcon(QStringLiteral("check_circle"), PlayerColours::cyan());
    setMaximumDialogWidth(kContentWidth + 48);
    _contacts = services->partners()->unblockedContacts();
    // A photo the order already carries counts as attached. Its file name is not known, so a fixed
    // name stands in the button's text.
    _photo = order.proofImageBase64;
    if (_photo)
        _photoName = QStringLiteral("Attached Photo");
    // These three have to be settled before _build(), which picks the banner or the choices by
    // _locked and selects the recipient by _selectedContactId.
    _locked = isLocked(order);
    _mode = _locked ? Mode::director : Mode::skip;
    _selectedContactId = initialContactId(order, _contacts);
    _build();
    _refresh();
}

ProofSubmissionDialog* ProofSubmissionDialog::open(QWidget* context, AppServices* services, const ActiveOrder& order) {
    auto* dialog = new ProofSubmissionDialog(services, order, context);
    // Without a host for the context the dialog is still returned, but it has not been opened.
    if (OverlayDialogHost* host = OverlayDialogHost::of(context))
        host->open(dialog);
    return dialog;
}

// Starts the player in the note when it can be reached by Tab, and otherwise leaves the choice to
// the base class.
QWidget* ProofSubmissionDialog::initialFocusWidget() {
    if (_note && _note->isEnabled() && tabChain().contains(_note))
        return _note;
    return OverlayDialog::initialFocusWidget();
}

// A locked order can only go to the Director who gave it. The flag alone is not enough: with both
// id and code missing or empty there is nobody to name, and the player may choose the method.
bool ProofSubmissionDialog::isLocked(const ActiveOrder& order) {
    const bool hasId = order.assignedByPartnerId && !order.assignedByPartnerId->isEmpty();
    const bool hasCode = order.assignedByPartnerCode && !order.assignedByPartnerCode->isEmpty();
    return order.assignedByDirector && (hasId || hasCode);
}

std::optional<QString> ProofSubmissionDialog::initialContactId(const ActiveOrder& order,
                                                               const QList<PartnerContact>& contacts) {
    // The id is returned even when it is not among the contacts. A locked order that has only a
    // code falls through to the first contact, which does not redirect it, since submit() writes a
    // contact only into orders no Director assigned.
    if (isLocked(order) && order.assignedByPartnerId)
        return order.assignedByPartnerId;
    if (!contacts.isEmpty())
        return contacts.first().id;
    return std::nullopt;
}

QString ProofSubmissionDialog::contactLabel(const PartnerContact& contact) {
    const QString role =
        contact.role == PartnerRole::dominant ? QStringLiteral("Director") : partnerRoleName(contact.role);
    return contact.displayName + QStringLiteral(" (") + role + QLatin1Char(')');
}

void ProofSubmissionDialog::_build() {
    auto* scroll = new ContentScrollArea;
    scroll->setObjectName(QStringLiteral("proofScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->setSpacing(10);

    auto* titleBox = new TintedBox(Accent::primary, TintStyle::panel(), content);
    auto* titleRow = new QHBoxLayout(titleBox);
    titleRow->setContentsMargins(12, 10, 12, 10);
    auto* titleLine = new ToneLine(_order.order.title, Accent::text, QStringLiteral("flag"), titleBox);
    titleLine->setWordWrap(true);
    titleLine->setTextStyle(QStringLiteral("font-weight: bold; font-size: 15px;"));
    _orderTitle = titleLine->label();
    _orderTitle->setObjectName(QStringLiteral("proofOrderTitle"));
    titleRow->addWidget(titleLine);
    layout->addWidget(titleBox);

    // A locked order gets a banner instead of the choices, so _skip, _director, _directorRow and
    // _combo stay null and _refresh() has to test them.
    if (_locked) {
        auto* banner = new TintedBox(Accent::cyan, TintStyle::panel(), content);
        banner->setObjectName(QStringLiteral("proofLockedBanner"));
        auto* bannerRow = new QHBoxLayout(banner);
        bannerRow->setContentsMargins(12, 10, 12, 10);
        const QString name = _order.assignedByPartnerName.value_or(QString());
        auto* line = new ToneLine(
            QStringLiteral("Assigned by Director: ") + (name.isEmpty() ? QStringLiteral("Connected Partner") : name),
            Accent::cyan, QStringLiteral("shield"), banner);
        line->setObjectName(QStringLiteral("proofLockedText"));
        line->setWordWrap(true);
        line->setTextStyle(QStringLiteral("font-weight: bold;"));
        bannerRow->addWidget(line);
        layout->addWidget(banner);
    } else {
        layout->addWidget(sectionLabel(QStringLiteral("Verification Method"), content));
        _methodArea = new TintedBox(Accent::neutral, TintStyle::panel(), content);
        auto* method = new QVBoxLayout(_methodArea);
        method->setContentsMargins(12, 10, 12, 10);
        method->setSpacing(4);
        auto* group = new QButtonGroup(_methodArea);
        _skip = addChoice(QStringLiteral("Self-Verify / Skip Director Verification"), QStringLiteral("proofModeSkip"),
                          _methodArea, method);
        group->addButton(_skip);
        method->addWidget(
            caption(QStringLiteral("Complete task instantly and award tokens immediately."), _methodArea));
        // A switch of choice makes one button report off and the other on; only the on half sets
        // the mode, so it is not set twice.
        connect(_skip, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                setMode(Mode::skip);
        });
        // With nobody to send to, the second choice is not offered; setMode() holds to the same
        // rule.
        if (!_contacts.isEmpty()) {
            auto* divider = new QFrame(_methodArea);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            method->addSpacing(4);
            method->addWidget(divider);
            method->addSpacing(4);
            _director = addChoice(QStringLiteral("Send to Connected Director for Review"),
                                  QStringLiteral("proofModeDirector"), _methodArea, method);
            group->addButton(_director);
            method->addWidget(
                caption(QStringLiteral("Submit note & photo proof to an attached Director to verify."), _methodArea));
            connect(_director, &QRadioButton::toggled, this, [this](bool on) {
                if (on)
                    setMode(Mode::director);
            });
            _directorRow = new QWidget(_methodArea);
            auto* row = new QVBoxLayout(_directorRow);
            row->setContentsMargins(0, 6, 0, 0);
            row->setSpacing(4);
            auto* comboLabel = new QLabel(QStringLiteral("Select Attached Director"), _directorRow);
            comboLabel->setProperty("role", QStringLiteral("caption"));
            _combo = new LabelledComboBox(comboLabel, _directorRow);
            _combo->setObjectName(QStringLiteral("proofDirectorCombo"));
            // Sized by a minimum of 12 characters instead of the longest entry, so a long contact
            // name cannot widen the dialog.
            _combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            _combo->setMinimumContentsLength(12);
            for (const PartnerContact& contact : std::as_const(_contacts))
                _combo->addItem(contactLabel(contact), contact.id);
            const int index = _selectedContactId ? _combo->findData(*_selectedContactId) : -1;
            _combo->setCurrentIndex(index);
            // Connected only after the entries and the selection are in place: both change the
            // current index, and the handler's _refresh() uses widgets such as _photoArea that are
            // created further down.
            connect(_combo, &QComboBox::currentIndexChanged, this, [this](int i) {
                if (i >= 0)
                    _selectedContactId = _combo->itemData(i).toString();
                _refresh();
            });
            row->addWidget(comboLabel);
            row->addWidget(_combo);
            method->addWidget(_directorRow);
        }
        layout->addWidget(_methodArea);
    }

    layout->addWidget(sectionLabel(QStringLiteral("Completion Note / Details"), content));
    _note = new QPlainTextEdit(content);
    _note->setObjectName(QStringLiteral("proofNote"));
    _note->setAccessibleName(QStringLiteral("Completion Note / Details"));
    _note->setPlaceholderText(QStringLiteral("e.g. Performed with zero infractions, ready for inspection..."));
    _note->setPlainText(_order.submissionProof.value_or(QString()));
    // Tab moves on to the next control instead of typing a tab into the note, so the keyboard can
    // leave the field.
    _note->setTabChangesFocus(true);
    _note->setFixedHeight(_note->fontMetrics().lineSpacing() * 3 + 34);
    layout->addWidget(_note);

    layout->addWidget(sectionLabel(QStringLiteral("Photo / Image Proof (Optional)"), content));
    _photoArea = new QWidget(content);
    // Preview, error panel and remove button share one cell. _refresh() shows one of the first
    // two; the button is created last and so lies on top of either.
    auto* grid = new QGridLayout(_photoArea);
    grid->setContentsMargins(0, 0, 0, 0);
    _photoView = new ProofPhotoPreview(_photoArea);
    _photoView->setObjectName(QStringLiteral("proofPhoto"));
    grid->addWidget(_photoView, 0, 0);
    _invalid = new TintedBox(Accent::danger, TintStyle::panel(), _photoArea);
    _invalid->setObjectName(QStringLiteral("proofPhotoInvalid"));
    _invalid->setFixedHeight(100);
    auto* invalidRow = new QHBoxLayout(_invalid);
    auto* invalidText =
        new ToneLine(QStringLiteral("Invalid image data"), Accent::danger, QStringLiteral("broken_image"), _invalid);
    invalidRow->addWidget(invalidText, 0, Qt::AlignCenter);
    grid->addWidget(_invalid, 0, 0);
    _remove = new QToolButton(_photoArea);
    _remove->setObjectName(QStringLiteral("proofPhotoRemove"));
    _remove->setAccessibleName(QStringLiteral("Remove Photo"));
    _remove->setToolTip(QStringLiteral("Remove Photo"));
    _remove->setFixedSize(28, 28);
    _remove->setIconSize(QSize(16, 16));
    _remove->setIcon(Icons::icon(QStringLiteral("close"), QColor(Qt::white)));
    // The photo's own colours lie under it: a dark disc reads on any of them.
    _remove->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0, 0, 0, 170); border-radius: 14px; }"));
    grid->addWidget(_remove, 0, 0, Qt::AlignTop | Qt::AlignRight);
    grid->setAlignment(_remove, Qt::AlignTop | Qt::AlignRight);
    _remove->setContentsMargins(0, 0, 0, 0);
    connect(_remove, &QToolButton::clicked, this, &ProofSubmissionDialog::removePhoto);
    layout->addWidget(_photoArea);

    _busy = new QWidget(content);
    _busy->setObjectName(QStringLiteral("proofPhotoBusy"));
    auto* busyRow = new QHBoxLayout(_busy);
    busyRow->setContentsMargins(0, 0, 0, 0);
    auto* busyText = new QLabel(QStringLiteral("Compressing photo..."), _busy);
    busyText->setProperty("role", QStringLiteral("secondary"));
    auto* bar = new QProgressBar(_busy);
    // An empty range makes the bar run without an end, as the compression reports no progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    busyRow->addWidget(busyText);
    busyRow->addWidget(bar, 1);
    layout->addWidget(_busy);

    _attach = new ElidingButton(content);
    // "Change Photo (…)" names the file: in a narrow dialog on two lines.
    _attach->setWrapsText(true);
    _attach->setObjectName(QStringLiteral("proofAttachButton"));
    _attach->setProperty("variant", QStringLiteral("outlined"));
    _attach->setIcon(Icons::icon(QStringLiteral("camera"), ThemeRole::primary));
    connect(_attach, &QPushButton::clicked, this, &ProofSubmissionDialog::attachPhoto);
    layout->addWidget(_attach);
    layout->addStretch(1);

    scroll->setWidget(content);
    scroll->followContent();
    setContent(scroll);

    QPushButton* cancel = addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("proofCancel"));
    // Text and icon depend on the mode, so _refresh() fills them in.
    _submit = addActionButton(QString());
    _submit->setObjectName(QStringLiteral("proofSubmitButton"));
    setDefaultButton(_submit);
    connect(_submit, &QPushButton::clicked, this, [this] { submit(); });
}

// Self-verifying reads the same whatever the order's state; only sending to a Director tells a
// first submission from a repeated one.
QString ProofSubmissionDialog::submitText() const {
    if (_mode == Mode::skip)
        return QStringLiteral("Self-Verify & Complete");
    return _order.status == OrderStatus::underReview ? QStringLiteral("Resubmit Proof")
                                                     : QStringLiteral("Submit to Director");
}

// Bends the request to what is possible: a locked order stays with its Director, and an unlocked
// one without contacts stays with self-verifying.
void ProofSubmissionDialog::setMode(Mode mode) {
    if (_locked)
        mode = Mode::director;
    if (mode == Mode::director && !_locked && _contacts.isEmpty())
        mode = Mode::skip;
    // Refreshes even when nothing changes, because a request that was bent back may have left the
    // radio buttons showing the other choice.
    if (mode == _mode)
        return _refresh();
    _mode = mode;
    _refresh();
}

// May run nested: checking a button emits toggled, which calls setMode() and comes back here. That
// ends at once, because _mode is already set and the inner call finds the buttons in step with it.
void ProofSubmissionDialog::_refresh() {
    if (_skip && _skip->isChecked() != (_mode == Mode::skip))
        _skip->setChecked(_mode == Mode::skip);
    // In an exclusive group the checked button cannot be unchecked directly, so a switch from
    // self-verifying to Director is made here: checking this button releases the other.
    if (_director && _director->isChecked() != (_mode == Mode::director))
        _director->setChecked(_mode == Mode::director);
    if (_directorRow)
        _directorRow->setVisible(_mode == Mode::director);

    _photoArea->setVisible(_photo.has_value());
    if (_photo) {
        // Decoding runs on the interface thread here, so it is done only when the text differs
        // from what the preview holds. That is the case for a photo the order brought along; a
        // newly picked one is already in the preview by now.
        if (_photoView->base64() != *_photo)
            _photoView->setPhoto(*_photo, ProofPhotoPreview::shrunk(
                                              *_photo, ProofPhotoPreview::boxFor(kContentWidth, devicePixelRatioF())));
        const bool valid = _photoView->hasValidImage();
        _photoView->setVisible(valid);
        _invalid->setVisible(!valid);
        // The area takes the height of whichever part is visible: 180 for the preview, 100 for the
        // error panel.
        _photoArea->setFixedHeight(valid ? 180 : 100);
    }
    _busy->setVisible(_attaching);
    const QString attachText =
        !_photo ? QStringLiteral("Attach Photo Proof")
                : QStringLiteral("Change Photo (") + _photoName.value_or(QStringLiteral("Attached")) + QLatin1Char(')');
    _attach->setFullText(attachText);
    _attach->setAccessibleName(attachText);
    _attach->setEnabled(!_attaching && !_submitting);

    const QString text = submitText();
    // A single & in a button's text marks a shortcut letter and vanishes, so "Self-Verify &
    // Complete" needs it doubled. The accessible name takes the text as it is.
    _submit->setText(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    _submit->setAccessibleName(text);
    _submit->setIcon(
        Icons::icon(_mode == Mode::skip ? QStringLiteral("check") : QStringLiteral("send"), ThemeRole::onPrimary));
    _submit->setEnabled(!_attaching && !_submitting);
    updatePlacement();
}

void ProofSubmissionDialog::attachPhoto() {
    if (_attaching)
        return;
    QPointer<ProofSubmissionDialog> self(this);
    // The answer may come after the dialog has gone, hence the guarded pointer. An empty path
    // means nothing was picked.
    const auto picked = [self](const QString& path) {
        if (self && !path.isEmpty())
            self->attachPhotoFromPath(path);
    };
    if (imagePicker) {
        imagePicker(this, picked);
        return;
    }
    // Window-modal and without an event loop of its own.
    SystemFileDialog::choosePath(this,
                                 FileDialogRequest{.mode = FileDialogRequest::Mode::open,
                                                   .title = QStringLiteral("Attach Photo Proof"),
                                                   .nameFilter = ImageCompressor::pickerFilter(),
                                                   .place = QStandardPaths::PicturesLocation,
                                                   .suggestedName = {}},
                                 picked);
}

// The path is taken by value: the coroutine still needs it after waiting, when a reference to the
// caller's string could be dangling.
QCoro::Task<void> ProofSubmissionDialog::attachPhotoFromPath(QString path) {
    QPointer<ProofSubmissionDialog> self(this);
    if (_attaching)
        co_return;
    // Set before waiting, so a second pick or a submit in the meantime returns at once; the
    // refresh disables both buttons.
    _attaching = true;
    _refresh();
    // Shrunk for the full content width whatever the dialog's present size, so a later widening
    // within that width needs no new decoding.
    const QSize previewBox = ProofPhotoPreview::boxFor(kContentWidth, devicePixelRatioF());
    QFuture<PickedPhoto> loading = loadPickedPhoto(path, previewBox);
    co_await loading;
    // No member may be touched before this test, as the dialog can be destroyed while the worker
    // runs.
    if (!self)
        co_return;
    const PickedPhoto picked = loading.result();
    _attaching = false;
    // A failed pick leaves the photo that was attached before, and its name, as they were.
    if (!picked.base64) {
        _refresh();
        _notice(QStringLiteral("Could not attach image: ") + picked.error);
        co_return;
    }
    _photo = picked.base64;
    // Has to come before _refresh(): with the same text already in the preview, the refresh skips
    // decoding the photo again on this thread.
    _photoView->setPhoto(*_photo, picked.preview);
    _photoName = QFileInfo(path).fileName();
    _photoRemoved = false;
    _refresh();
}

void ProofSubmissionDialog::removePhoto() {
    // Noted only when the order itself came with a photo, because submit() then has to take it off
    // the engine's copy too. A photo picked in this dialog is simply forgotten.
    if (_order.proofImageBase64)
        _photoRemoved = true;
    _photo.reset();
    _photoName.reset();
    _refresh();
}

// Falls back to the first contact when the selected id is not in the list, and gives nothing only
// without a selection or without contacts.
std::optional<PartnerContact> ProofSubmissionDialog::_chosenContact() const {
    if (!_selectedContactId)
        return std::nullopt;
    for (const PartnerContact& contact : _contacts)
        if (contact.id == *_selectedContactId)
            return contact;
    if (!_contacts.isEmpty())
        return _contacts.first();
    return std::nullopt;
}

// The engine's present copy of this order, or nothing once it has left the active orders.
std::optional<ActiveOrder> ProofSubmissionDialog::_currentOrder() const {
    for (const ActiveOrder& entry : _services->engine()->activeOrders())
        if (entry.id == _order.id)
            return entry;
    return std::nullopt;
}

// Looks for the reviewer by id first, then by code, and last at the active partner; the player's
// own entry does not count as someone to send to. The answer only chooses the closing message, as
// submit() sends the proof either way.
bool ProofSubmissionDialog::_hasRecipient(const ActiveOrder& order) const {
    PartnerService* partners = _services->partners();
    std::optional<PartnerContact> reviewer;
    if (order.assignedByPartnerId && !order.assignedByPartnerId->isEmpty())
        reviewer = partners->findContactById(*order.assignedByPartnerId);
    if (!reviewer && order.assignedByPartnerCode && !order.assignedByPartnerCode->isEmpty())
        reviewer = partners->findContactByCode(*order.assignedByPartnerCode);
    if (reviewer)
        return reviewer->id != QLatin1String(PartnerContact::kSelfId);
    // A code that matches no known contact still counts as a recipient.
    if (order.assignedByPartnerCode && !order.assignedByPartnerCode->isEmpty())
        return true;
    return partners->activePartner().id != QLatin1String(PartnerContact::kSelfId);
}

void ProofSubmissionDialog::_notice(const QString& text) {
    // Falls back to the dialog itself when the context was not given or has been destroyed.
    QWidget* context = _noticeContext ? _noticeContext.data() : static_cast<QWidget*>(this);
    FloatingNotice::show(context, text);
}

// Runs in two halves around one wait: first the question about an unfinished timer, then the
// submission. Everything after the wait runs in one go, so the order found there cannot be changed
// by other events on this thread between the steps.
QCoro::Task<void> ProofSubmissionDialog::submit() {
    QPointer<ProofSubmissionDialog> self(this);
    if (_submitting || _attaching)
        co_return;
    _submitting = true;
    _refresh();
    // The check judges the order as it is now: its timer ran on, or ended,
    // while this dialog was open.
    const ActiveOrder pressed = _currentOrder().value_or(_order);
    OrderEngine* judging = _services->engine();
    auto confirming = PlayerDashboardView::_confirmIncompleteActionTimerSubmission(this, pressed, judging);
    const bool goAhead = co_await confirming;
    // The question can stay open for long, and the dialog may be gone by the time it is answered.
    if (!self)
        co_return;
    // When the player goes ahead the buttons are left disabled: nothing below waits, so no second
    // press can get in before the dialog closes.
    _submitting = false;
    if (!goAhead) {
        _refresh();
        co_return;
    }

    OrderEngine* engine = _services->engine();
    const QString id = _order.id;
    const QString note = _note->toPlainText().trimmed();
    const qint64 reward = _order.order.rewardTokens;
    // Looked up once more, because the copy taken before the question may be out of date by now.
    std::optional<ActiveOrder> current = _currentOrder();
    // Decided while the dialog was open (a deadline, a verdict, a recall): nothing to submit.
    if (!current || isDecided(current->status)) {
        const QString text =
            current ? QStringLiteral("Could not submit: this order is already %1.").arg(valueName(current->status))
                    : QStringLiteral("Could not submit: this order is no longer on your dashboard.");
        // Closes the dialog before the message shows. The object must outlive this call, since
        // _notice() still reads its members; the later paths also emit submitted() after it.
        done();
        _notice(text);
        co_return;
    }
    // completeOrder() is given only the id and the note, so a removed photo has to be cleared on
    // the order itself or it would stay there.
    if (_photoRemoved && !_photo) {
        ActiveOrder cleared = *current;
        cleared.proofImageBase64.reset();
        current = cleared;
    }

    if (_mode == Mode::skip) {
        // Written back only when something changed. The lookup cannot come back empty here: the
        // order was found above and nothing has waited since.
        if (!(*current == *_currentOrder()))
            engine->replaceActiveOrder(*current);
        engine->completeOrder(id, note);
        // The engine's own state decides which message appears, as the call may not have completed
        // the order.
        const std::optional<ActiveOrder> after = _currentOrder();
        done();
        if (after && after->status == OrderStatus::completed)
            _notice(QStringLiteral("Task self-verified & completed! Awarded ") +
                    TextFormats::count(reward, QStringLiteral("token"), QStringLiteral("tokens")) + QLatin1Char('.'));
        else
            _notice(QStringLiteral("Could not complete this order."));
        emit submitted(id);
        co_return;
    }

    const std::optional<PartnerContact> contact = _chosenContact();
    // Only an order that no Director assigned takes on the chosen contact; an assigned one keeps
    // its sender. With the contact's id or code written in, isLocked() holds for the order from
    // then on.
    if (!current->assignedByDirector && contact) {
        current = current->copyWith({.assignedByDirector = true,
                                     .assignedByPartnerCode = contact->pairingCode,
                                     .assignedByPartnerId = contact->id,
                                     .assignedByPartnerName = contact->displayName});
    }
    // Must precede the submission, which is given only id, note and photo and so relies on the
    // engine already holding the recipient.
    if (!(*current == *_currentOrder()))
        engine->replaceActiveOrder(*current);
    engine->submitOrCompleteOrder(id, note, _photo);

    // The engine may complete the order instead of putting it under review, so its review list is
    // searched. The entry found there is what gets sent, as the engine recorded it, not the local
    // copy.
    std::optional<ActiveOrder> toSend;
    for (const ActiveOrder& entry : engine->underReviewOrders())
        if (entry.id == id) {
            toSend = entry;
            break;
        }
    done();
    // Not under review: the order was either completed directly or not accepted, and its status
    // tells which.
    if (!toSend) {
        const std::optional<ActiveOrder> after = _currentOrder();
        if (after && after->status == OrderStatus::completed)
            _notice(QStringLiteral("Task completed! Awarded ") +
                    TextFormats::count(reward, QStringLiteral("token"), QStringLiteral("tokens")) + QLatin1Char('.'));
        else
            _notice(QStringLiteral("Could not submit this order for review."));
        emit submitted(id);
        co_return;
    }
    const bool reachesSomeone = _hasRecipient(*toSend);
    _services->sync()->orderLink()->sendProofForReview(*toSend);
    if (reachesSomeone) {
        const QString name = toSend->assignedByPartnerName.value_or(QString());
        _notice(QStringLiteral("Submission sent to %1 for verification")
                    .arg(name.isEmpty() ? QStringLiteral("Director") : name));
    } else {
        // With no one to reach, the message says that the proof stays on this device rather than
        // naming a recipient.
        _notice(QStringLiteral("Proof saved for review on this device; no linked Director to send it to."));
    }
    // Emitted on each path that handed the order to the engine, including those where it did not
    // accept it, but not when the player backs out or the order was already decided. Listeners
    // have to check the order's status themselves.
    emit submitted(id);
}
