#pragma once

#include "models/chat_message.h"
#include "models/partner_contact.h"
#include "views/messenger/chat_image_picker.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AppServices;
class Base64ImageView;
class ChatAttachSheet;
class ChatExpandedPhoto;
class ChatMessageDelegate;
class ChatMessageField;
class ChatMessageModel;
class ChatPackCard;
class ChatPhotoCache;
class ChatService;
class ContactAvatar;
class ElidedLabel;
class OverlayDialog;
class ProgressRing;
class QLabel;
class QListView;
class QMenu;
class QStackedLayout;
class QToolButton;
class QVariantAnimation;
class TintedBox;

// The full-page conversation with one partner contact: the messages, the
// composer for text and a photo, the per-message menu (edit, copy, delete),
// blocking and unblocking. Messages live in the chat store and go out through
// the link; the page follows both stores' announcements and updates its
// widgets in place. While open it names its contact as the conversation on
// screen, so what arrives from that contact is read at once.
class ChatConversationView : public QWidget {
    Q_OBJECT
public:
    ChatConversationView(AppServices* services, const PartnerContact& contact, QWidget* parent = nullptr);
    ~ChatConversationView() override;

    // The stored contact with the opened contact's id, else the contact the
    // page was opened with.
    PartnerContact currentContact() const;

    ChatMessageModel* model() const { return _model; }
    QListView* messageList() const { return _list; }
    ChatMessageDelegate* delegate() const { return _delegate; }
    ChatPhotoCache* photoCache() const { return _photos.get(); }
    ChatMessageField* messageField() const { return _field; }
    std::optional<QString> pendingPhoto() const { return _pendingPhoto; }
    bool isSending() const { return _sending; }
    // Whether a picked photo is still being compressed.
    bool isPreparingPhoto() const { return _preparingPhotos > 0; }

    // How photos are picked (the system's dialog unless a test says otherwise).
    void setImagePicker(ChatImagePicker picker) { _picker = std::move(picker); }
    // The card pack messages show (a plain "shared pack" card by default).
    void setPackCard(std::unique_ptr<ChatPackCard> card);
    ChatPackCard* packCard() const { return _packCard.get(); }

    // The follow-up of a send: the wait before the list moves and how long it moves.
    int scrollDelayMs = 100;
    int scrollDurationMs = 300;
    // A press held this long opens the message menu.
    int longPressMs = 550;

    // The page's operations.
    QCoro::Task<void> _sendMessage();
    // Sends an undelivered message of this device again, under its own id.
    QCoro::Task<void> _retryMessage(QString messageId);
    // What a send or a retry that no relay took says.
    static QString notDeliveredNotice() { return QStringLiteral("Saved on this device but not delivered."); }
    QCoro::Task<void> _pickImage(ChatImageSource source);
    void _markRead();
    static QString _formatTime(const QDateTime& time);
    // The menu of the message in that row, opened at `globalPosition`; null
    // when it would offer nothing.
    QMenu* _showMessageContextMenu(int row, const QPoint& globalPosition);
    OverlayDialog* _showEditMessageDialog(const QString& messageId);
    OverlayDialog* _showDeleteMessageConfirm(const QString& messageId);
    ChatExpandedPhoto* _showExpandedImage(const QString& messageId);
    ChatAttachSheet* _showAttachmentMenu();
    // The title bar's menu.
    QMenu* _showTitleMenu();

    // The photo waiting to be sent (none discards it).
    void setPendingPhoto(const std::optional<QString>& base64);
    void _tellPendingPhotoIfMissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _buildHeader();
    void _buildBody();
    void _refresh();
    void _refreshHeader(const PartnerContact& contact);
    void _updateSendControls();
    void _scrollToEndAfterSend();
    // Takes the text that was sent from the front of the field.
    void _removeSentText(const QString& sent);
    void _clearChatHistory();
    void _toggleBlock();
    void _unblock();
    void _openAttachment(const QString& key);
    // Repaints the row of a message whose photo has just been decoded.
    void _repaintPhotoRow(const QString& messageId);
    int _rowAt(const QPoint& viewportPosition) const;
    void _clickAt(const QPoint& viewportPosition);
    // The message list's keys (menu, Enter); true when one was used.
    bool _listKey(QEvent* event);
    QCoro::Task<void> _saveEdit(QPointer<OverlayDialog> dialog, QString messageId, QString text);
    QCoro::Task<void> _confirmDelete(QPointer<OverlayDialog> dialog, QString messageId);

    AppServices* _services;
    PartnerContact _openedWith;
    QPointer<ChatService> _chat;
    std::optional<QString> _pendingPhoto;
    // The pending photo's notice came while the window was not active.
    bool _pendingPhotoToTell = false;
    bool _sending = false;
    // Picks whose photo is still being compressed, and the latest pick: only
    // its photo becomes the pending one.
    int _preparingPhotos = 0;
    quint64 _latestPick = 0;
    // The last pick whose photo was refused, and why: a send that waited for
    // that photo keeps its text instead of sending it alone.
    quint64 _refusedPick = 0;
    QString _refusal;
    ChatImagePicker _picker;
    std::unique_ptr<ChatPhotoCache> _photos;
    std::unique_ptr<ChatPackCard> _packCard;

    ContactAvatar* _avatar = nullptr;
    ElidedLabel* _name = nullptr;
    QLabel* _subtitle = nullptr;
    QToolButton* _menuButton = nullptr;
    TintedBox* _banner = nullptr;
    QStackedLayout* _listStack = nullptr;
    QWidget* _emptyState = nullptr;
    QListView* _list = nullptr;
    ChatMessageModel* _model = nullptr;
    ChatMessageDelegate* _delegate = nullptr;
    QWidget* _pendingStrip = nullptr;
    Base64ImageView* _pendingThumb = nullptr;
    QWidget* _composer = nullptr;
    QToolButton* _attachButton = nullptr;
    ChatMessageField* _field = nullptr;
    QToolButton* _sendButton = nullptr;
    ProgressRing* _sendRing = nullptr;
    QPointer<QVariantAnimation> _scrollAnimation;
    QPointer<QMenu> _openMenu;

    QTimer _longPress;
    QPoint _pressPosition;
    bool _pressActive = false;
    bool _longPressFired = false;
};
