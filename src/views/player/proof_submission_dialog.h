#pragma once

#include "models/active_order.h"
#include "models/partner_contact.h"
#include "widgets/overlay_dialog.h"

#include <QList>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppServices;
class ElidingButton;
class ProofPhotoPreview;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QToolButton;
class TintedBox;
class ToneLine;

// Where the Player finishes an order with proof: a note and optionally a
// photo, either verified by the Player (the order completes and pays) or sent
// to a Director for review. An order assigned by a Director is locked to that
// Director. The services are read once, when the dialog opens, and the order
// is addressed by its id.
// objectNames: "proofSubmissionDialog", "proofOrderTitle", "proofLockedBanner", "proofModeSkip",
// "proofModeDirector", "proofDirectorCombo", "proofNote", "proofPhoto", "proofPhotoInvalid",
// "proofPhotoRemove", "proofPhotoBusy", "proofAttachButton", "proofCancel", "proofSubmitButton".
class ProofSubmissionDialog : public OverlayDialog {
    Q_OBJECT
public:
    enum class Mode { skip, director };

    // Asks the user for an image file and hands its path to the callback (an
    // empty path when nothing was picked). Replaceable so tests pick without a
    // file dialog; empty means the system's file dialog.
    using ImagePicker = std::function<void(QWidget* context, std::function<void(const QString& path)> picked)>;
    static ImagePicker imagePicker;

    // Picked files larger than this are refused before they are read.
    static constexpr qint64 kMaxPickedFileBytes = 64LL * 1024 * 1024;

    ProofSubmissionDialog(AppServices* services, const ActiveOrder& order, QWidget* noticeContext,
                          QWidget* parent = nullptr);
    static ProofSubmissionDialog* open(QWidget* context, AppServices* services, const ActiveOrder& order);

    // Locked to the assigning Director: assigned by one with an id or a code.
    static bool isLocked(const ActiveOrder& order);
    static std::optional<QString> initialContactId(const ActiveOrder& order, const QList<PartnerContact>& contacts);
    // "<name> (<role>)" as the drop-down lists a contact.
    static QString contactLabel(const PartnerContact& contact);

    const ActiveOrder& order() const { return _order; }
    bool locked() const { return _locked; }
    Mode mode() const { return _mode; }
    void setMode(Mode mode);
    std::optional<QString> selectedContactId() const { return _selectedContactId; }
    std::optional<QString> photo() const { return _photo; }
    std::optional<QString> photoName() const { return _photoName; }
    bool isAttaching() const { return _attaching; }
    QString submitText() const;

    // The photo steps: pick, read and compress off the user-interface thread, show.
    void attachPhoto();
    QCoro::Task<void> attachPhotoFromPath(QString path);
    void removePhoto();
    QCoro::Task<void> submit();

    // The note: what the Player came to write, whichever method is chosen.
    QWidget* initialFocusWidget() override;

signals:
    // After a submission went through (the dialog closes with it).
    void submitted(const QString& activeOrderId);

private:
    void _build();
    void _refresh();
    void _notice(const QString& text);
    std::optional<PartnerContact> _chosenContact() const;
    // Whether sendProofForReview has somewhere to publish this order.
    bool _hasRecipient(const ActiveOrder& order) const;
    std::optional<ActiveOrder> _currentOrder() const;

    AppServices* _services;
    ActiveOrder _order;
    QPointer<QWidget> _noticeContext;
    QList<PartnerContact> _contacts;
    std::optional<QString> _photo;
    std::optional<QString> _photoName;
    // The order's earlier photo was taken off with the cross and nothing replaced it.
    bool _photoRemoved = false;
    bool _locked = false;
    Mode _mode = Mode::skip;
    std::optional<QString> _selectedContactId;
    bool _attaching = false;
    bool _submitting = false;

    QLabel* _orderTitle = nullptr;
    QWidget* _methodArea = nullptr;
    QRadioButton* _skip = nullptr;
    QRadioButton* _director = nullptr;
    QWidget* _directorRow = nullptr;
    QComboBox* _combo = nullptr;
    QPlainTextEdit* _note = nullptr;
    QWidget* _photoArea = nullptr;
    ProofPhotoPreview* _photoView = nullptr;
    TintedBox* _invalid = nullptr;
    QToolButton* _remove = nullptr;
    QWidget* _busy = nullptr;
    ElidingButton* _attach = nullptr;
    QPushButton* _submit = nullptr;
};
