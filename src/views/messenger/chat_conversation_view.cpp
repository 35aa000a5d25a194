/*
 * Runs one conversation page: it shows a contact's messages, takes text and a photo, and passes
 * sending, retrying, editing and deleting to the chat link. Both services' changed signals lead to
 * _refresh(), which reads contact and messages, so state flows from the services into the widgets.
 * Mouse, long press and keys come in through eventFilter() and end in a message menu, an expanded
 * photo or the pack card. The link calls are coroutines that may outlast the page, so each holds a
 * QPointer and tests it after waiting. _sending, _preparingPhotos and _latestPick tie photo
 * preparation to sending.
 */
#include "views/messenger/chat_conversation_view.h"

#include "app/app_services.h"
#include "core/utils/image_compressor.h"
#include "core/utils/text_formats.h"
#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "views/messenger/chat_attach_sheet.h"
#include "views/messenger/chat_expanded_photo.h"
#include "views/messenger/chat_message_delegate.h"
#include "views/messenger/chat_message_field.h"
#include "views/messenger/chat_message_list_view.h"
#include "views/messenger/chat_message_model.h"
#include "views/messenger/chat_pack_card.h"
#include "views/messenger/chat_photo_cache.h"
#include "views/messenger/contact_avatar.h"
#include "views/messenger/progress_ring.h"
#include "widgets/accessible_roles.h"
#include "widgets/base64_image_view.h"
#include "widgets/elided_label.h"
#include "widgets/floating_notice.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/page_back_button.h"
#include "widgets/repolish.h"
#include "widgets/tinted_box.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QCoro/QCoroTimer>

#include <utility>

// The photo cache and the pack card are made in the initialiser list because _buildBody() hands
// raw pointers to both to the delegate.
ChatConversationView::ChatConversationView(AppServices* services, const PartnerContact& contact, QWidget* parent)
    : QWidget(parent),
      _services(services),
      _openedWith(contact),
      _chat(services->chat()),
      _picker(&ChatImagePicking::systemPicker),
      _photos(std::make_unique<ChatPhotoCache>()),
      _packCard(std::make_unique<ChatPackCard>()) {
    setObjectName(QStringLiteral("chatConversationPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The vertical layout set above must exist first: both builders fetch it with layout() and add
    // their parts from top to bottom.
    _buildHeader();
    _buildBody();

    _longPress.setSingleShot(true);
    connect(&_longPress, &QTimer::timeout, this, [this] {
        // Moving away or letting go clears _pressActive, so a timeout that still arrives opens
        // nothing.
        if (!_pressActive)
            return;
        // Raised even where no bubble was hit: the release that ends a long press then doesn't
        // count as a click.
        _longPressFired = true;
        const int row = _rowAt(_pressPosition);
        if (row >= 0)
            _showMessageContextMenu(row, _list->viewport()->mapToGlobal(_pressPosition));
    });

    // Connected after the widgets exist, since _refresh() writes to header, banner, list and
    // composer.
    connect(services->partners(), &PartnerService::changed, this, &ChatConversationView::_refresh);
    connect(services->chat(), &ChatService::changed, this, &ChatConversationView::_refresh);
    _refresh();
    // After the first frame: the conversation is read and the contact's count cleared.
    QTimer::singleShot(0, this, &ChatConversationView::_markRead);
}

ChatConversationView::~ChatConversationView() {
    // Another conversation may have become the active one before this page goes; its mark is then
    // left alone.
    if (_chat && _chat->activeChatPartnerId() == std::optional<QString>(_openedWith.id))
        _chat->setActiveChatPartnerId(std::nullopt);
}

// The contact as the service holds it now, so a new name or a block set elsewhere is seen. A
// contact no longer stored falls back to the copy the page was opened with, which keeps the id
// usable.
PartnerContact ChatConversationView::currentContact() const {
    if (const std::optional<PartnerContact> stored = _services->partners()->findContactById(_openedWith.id))
        return *stored;
    return _openedWith;
}

void ChatConversationView::setPackCard(std::unique_ptr<ChatPackCard> card) {
    // Null is replaced by a plain ChatPackCard, so _packCard isn't left empty. The old card is
    // destroyed here, and the delegate holds its pointer until the next line; nothing may be
    // painted in between.
    _packCard = card ? std::move(card) : std::make_unique<ChatPackCard>();
    _delegate->setPackCard(_packCard.get());
    _list->doItemsLayout();
}

QString ChatConversationView::_formatTime(const QDateTime& time) { return TextFormats::timeOfDay(time.time()); }

void ChatConversationView::_buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("titleBar"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(10);

    row->addWidget(new PageBackButton(header));

    _avatar = new ContactAvatar(40, header);
    _avatar->setObjectName(QStringLiteral("chatAvatar"));
    _avatar->setDistinguishesRoles(false);
    row->addWidget(_avatar);

    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    _name = new ElidedLabel(QString(), header);
    _name->setObjectName(QStringLiteral("chatContactName"));
    _name->setProperty("role", QStringLiteral("heading"));
    names->addWidget(_name);
    _subtitle = new QLabel(header);
    _subtitle->setObjectName(QStringLiteral("chatContactSubtitle"));
    // The pairing code is joined into this text; plain text keeps any markup-like characters in it
    // literal.
    _subtitle->setTextFormat(Qt::PlainText);
    names->addWidget(_subtitle);
    row->addLayout(names, 1);

    _menuButton = new QToolButton(header);
    _menuButton->setObjectName(QStringLiteral("chatMenuButton"));
    _menuButton->setAccessibleName(QStringLiteral("Conversation menu"));
    _menuButton->setToolTip(QStringLiteral("More"));
    _menuButton->setIconSize(QSize(22, 22));
    _menuButton->setAutoRaise(true);
    _menuButton->setIcon(Icons::icon(QStringLiteral("more_vert"), ThemeRole::textPrimary));
    connect(_menuButton, &QToolButton::clicked, this, [this] { _showTitleMenu(); });
    row->addWidget(_menuButton);

    static_cast<QVBoxLayout*>(layout())->addWidget(header);
}

void ChatConversationView::_buildBody() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());

    // Shown while the contact is blocked, when the composer is hidden; _refresh() keeps the two
    // opposite.
    _banner = new TintedBox(Accent::danger, TintStyle::frame(0.12, 0).withRadius(0), this);
    _banner->setObjectName(QStringLiteral("chatBlockedBanner"));
    auto* bannerRow = new QHBoxLayout(_banner);
    bannerRow->setContentsMargins(16, 10, 12, 10);
    bannerRow->setSpacing(10);
    auto* bannerIcon = new IconLabel(QStringLiteral("block"), ThemeRole::danger, 20, _banner);
    bannerIcon->setObjectName(QStringLiteral("chatBlockedIcon"));
    bannerIcon->setFixedSize(20, 20);
    bannerRow->addWidget(bannerIcon);
    auto* bannerText =
        new QLabel(QStringLiteral("This contact is blocked. Messages and task dispatches are suppressed."), _banner);
    bannerText->setObjectName(QStringLiteral("chatBlockedText"));
    bannerText->setWordWrap(true);
    bannerText->setProperty("role", QStringLiteral("danger"));
    bannerRow->addWidget(bannerText, 1);
    auto* unblock = new QPushButton(QStringLiteral("UNBLOCK"), _banner);
    unblock->setObjectName(QStringLiteral("chatUnblockButton"));
    unblock->setAccessibleName(QStringLiteral("Unblock"));
    unblock->setProperty("variant", QStringLiteral("text"));
    connect(unblock, &QPushButton::clicked, this, &ChatConversationView::_unblock);
    bannerRow->addWidget(unblock);
    layout->addWidget(_banner);

    auto* listArea = new QWidget(this);
    _listStack = new QStackedLayout(listArea);
    _list = new ChatMessageListView(listArea);
    _list->setObjectName(QStringLiteral("chatMessageList"));
    _list->setAccessibleName(QStringLiteral("Messages"));
    _list->setFrameShape(QFrame::NoFrame);
    // The scroll bar then counts pixels, which the animation in _scrollToEndAfterSend() needs to
    // glide rather than jump from row to row.
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Reached with Tab: the arrows move between messages, the menu key opens a message's menu.
    _list->setFocusPolicy(Qt::TabFocus);
    _list->setMouseTracking(false);
    _list->setResizeMode(QListView::Adjust);
    _list->setAutoFillBackground(false);
    _list->viewport()->setAutoFillBackground(false);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    _model = new ChatMessageModel(this);
    _delegate = new ChatMessageDelegate(_photos.get(), this);
    // A function rather than a date: a page left open past midnight can still get the right day.
    _delegate->setToday([clock = _services->clock()] { return clock->now().toLocalTime().date(); });
    _delegate->setPackCard(_packCard.get());
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    connect(_photos.get(), &ChatPhotoCache::thumbnailReady, this, &ChatConversationView::_repaintPhotoRow);
    // Mouse and context menu events arrive at the viewport, keys and focus at the list itself, so
    // both are watched.
    _list->viewport()->installEventFilter(this);
    _list->installEventFilter(this);
    _listStack->addWidget(_list);

    _emptyState = new QWidget(listArea);
    _emptyState->setObjectName(QStringLiteral("chatEmptyState"));
    auto* empty = new QVBoxLayout(_emptyState);
    empty->addStretch(1);
    auto* emptyIcon = new IconLabel(QStringLiteral("done_all"), ThemeRole::textSecondary, 56, _emptyState);
    emptyIcon->setObjectName(QStringLiteral("chatEmptyIcon"));
    empty->addWidget(emptyIcon);
    auto* emptyTitle = new QLabel(QStringLiteral("No messages yet"), _emptyState);
    emptyTitle->setObjectName(QStringLiteral("chatEmptyTitle"));
    emptyTitle->setProperty("role", QStringLiteral("heading"));
    emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyTitle);
    auto* emptyText = new QLabel(QStringLiteral("End-to-end encrypted direct communication"), _emptyState);
    emptyText->setProperty("role", QStringLiteral("secondary"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    empty->addWidget(emptyText);
    empty->addStretch(1);
    _listStack->addWidget(_emptyState);
    layout->addWidget(listArea, 1);

    _pendingStrip = new QWidget(this);
    _pendingStrip->setObjectName(QStringLiteral("chatPendingPhoto"));
    // Heard as it shows: the photo picked is the outcome of the file dialog.
    AccessibleRoles::markAsNotice(_pendingStrip);
    _pendingStrip->setAccessibleName(QStringLiteral("Attached photo ready to send"));
    auto* strip = new QHBoxLayout(_pendingStrip);
    strip->setContentsMargins(16, 8, 12, 4);
    strip->setSpacing(12);
    _pendingThumb = new Base64ImageView(_pendingStrip);
    _pendingThumb->setObjectName(QStringLiteral("chatPendingThumbnail"));
    _pendingThumb->setFixedSize(50, 50);
    _pendingThumb->setCropToFill(true);
    _pendingThumb->setCornerRadius(8);
    strip->addWidget(_pendingThumb);
    auto* ready = new QLabel(QStringLiteral("Attached photo ready to send"), _pendingStrip);
    ready->setProperty("role", QStringLiteral("secondary"));
    strip->addWidget(ready, 1);
    auto* discard = new QToolButton(_pendingStrip);
    discard->setObjectName(QStringLiteral("chatDiscardPhoto"));
    discard->setAccessibleName(QStringLiteral("Discard photo"));
    discard->setToolTip(QStringLiteral("Discard photo"));
    discard->setIcon(Icons::icon(QStringLiteral("close"), ThemeRole::textPrimary));
    discard->setAutoRaise(true);
    connect(discard, &QToolButton::clicked, this, [this] { setPendingPhoto(std::nullopt); });
    strip->addWidget(discard);
    _pendingStrip->hide();
    layout->addWidget(_pendingStrip);

    _composer = new QWidget(this);
    _composer->setObjectName(QStringLiteral("chatComposer"));
    auto* composer = new QHBoxLayout(_composer);
    composer->setContentsMargins(10, 8, 10, 10);
    composer->setSpacing(8);
    _attachButton = new QToolButton(_composer);
    _attachButton->setObjectName(QStringLiteral("chatAttachButton"));
    _attachButton->setAccessibleName(QStringLiteral("Share Pack or Media"));
    _attachButton->setToolTip(QStringLiteral("Share Pack or Media"));
    _attachButton->setIconSize(QSize(24, 24));
    _attachButton->setAutoRaise(true);
    _attachButton->setIcon(Icons::icon(QStringLiteral("add"), ThemeRole::textPrimary));
    connect(_attachButton, &QToolButton::clicked, this, [this] { _showAttachmentMenu(); });
    composer->addWidget(_attachButton, 0, Qt::AlignBottom);
    _field = new ChatMessageField(_composer);
    // The field's own request and the send button end in the same coroutine, whose _sending test
    // drops a second request.
    connect(_field, &ChatMessageField::sendRequested, this, [this] { _sendMessage(); });
    composer->addWidget(_field, 1);
    _sendButton = new QToolButton(_composer);
    _sendButton->setObjectName(QStringLiteral("chatSendButton"));
    _sendButton->setAccessibleName(QStringLiteral("Send"));
    _sendButton->setToolTip(QStringLiteral("Send"));
    _sendButton->setIconSize(QSize(24, 24));
    _sendButton->setAutoRaise(true);
    _sendButton->setIcon(Icons::icon(QStringLiteral("send"), ThemeRole::primary));
    connect(_sendButton, &QToolButton::clicked, this, [this] { _sendMessage(); });
    composer->addWidget(_sendButton, 0, Qt::AlignBottom);
    _sendRing = new ProgressRing(22, _composer);
    _sendRing->setObjectName(QStringLiteral("chatSendProgress"));
    _sendRing->hide();
    composer->addWidget(_sendRing, 0, Qt::AlignBottom);
    layout->addWidget(_composer);
}

// Runs at opening and at each change of either service. It rebuilds no widgets, just gives them
// new contents, so typed text and the pending photo survive a refresh.
void ChatConversationView::_refresh() {
    const PartnerContact contact = currentContact();
    if (_chat)
        _chat->setActiveChatPartnerId(contact.id);
    _refreshHeader(contact);
    _banner->setVisible(contact.isBlocked);
    // A message already typed stays in the hidden field and is back after unblocking.
    _composer->setVisible(!contact.isBlocked);
    if (_chat)
        _model->setMessages(_chat->getMessages(_openedWith.id));
    _listStack->setCurrentWidget(_model->rowCount() > 0 ? static_cast<QWidget*>(_list) : _emptyState);
}

void ChatConversationView::_refreshHeader(const PartnerContact& contact) {
    _avatar->setContact(contact.role, contact.isBlocked);
    _name->setFullText(contact.displayName);
    if (contact.isBlocked) {
        _subtitle->setText(QStringLiteral("BLOCKED"));
        _subtitle->setProperty("role", QStringLiteral("danger"));
        QFont font = _subtitle->font();
        // One label serves both states, so each branch sets text, role and weight in full;
        // otherwise the bold of BLOCKED would outlast the unblocking.
        font.setBold(true);
        font.setPixelSize(12);
        _subtitle->setFont(font);
    } else {
        _subtitle->setText(QStringLiteral("Encrypted \u2022 Code: ") + contact.pairingCode);
        _subtitle->setProperty("role", QStringLiteral("caption"));
        QFont font = _subtitle->font();
        font.setBold(false);
        font.setPixelSize(12);
        _subtitle->setFont(font);
    }
    // A changed dynamic property doesn't restyle a widget by itself; style sheet rules that depend
    // on the role apply after repolishing.
    repolish(_subtitle);
}

void ChatConversationView::_markRead() {
    if (!_chat)
        return;
    _chat->setActiveChatPartnerId(_openedWith.id);
    _chat->markAsRead(_openedWith.id);
    _services->partners()->resetUnread(_openedWith.id);
}

bool ChatConversationView::event(QEvent* event) {
    // The window's activation reaches its children as this event.
    if (event->type() == QEvent::WindowActivate)
        _tellPendingPhotoIfMissed();
    return QWidget::event(event);
}

void ChatConversationView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    _delegate->clearLayoutCache();
    if (_chat)
        _chat->setActiveChatPartnerId(currentContact().id);
}

void ChatConversationView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A hidden page may be resized too and must not claim to be the active conversation.
    if (_chat && isVisible())
        _chat->setActiveChatPartnerId(currentContact().id);
}

// The one place here that changes _pendingPhoto, so that value, thumbnail and strip stay in step.
// Passing nullopt drops the photo.
void ChatConversationView::setPendingPhoto(const std::optional<QString>& base64) {
    _pendingPhoto = base64;
    _pendingThumb->setBase64(base64.value_or(QString()));
    _pendingStrip->setVisible(base64.has_value());
    // A photo picked in the system's file dialog arrives while that dialog is
    // still giving the window back: a reader may pass over a notice shown by a
    // window that is not active, so it is told again once the window is.
    _pendingPhotoToTell = base64.has_value() && !isActiveWindow();
}

void ChatConversationView::_tellPendingPhotoIfMissed() {
    // exchange() lowers the flag before anything else, so the notice is repeated at most once per
    // photo, and not at all when the strip is hidden by then.
    if (!std::exchange(_pendingPhotoToTell, false) || !_pendingStrip->isVisible())
        return;
    QAccessibleEvent shown(_pendingStrip, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void ChatConversationView::_updateSendControls() {
    _sendButton->setVisible(!_sending);
    _sendButton->setEnabled(!_sending);
    _sendRing->setVisible(_sending);
}

// Sends the text and the pending photo as one message. _sending is up during both waits, for a
// photo being prepared and for the link, so a second click or key press returns at once. Each path
// that ends with the page alive after raising the flag must lower it again, or sending stays
// blocked.
QCoro::Task<void> ChatConversationView::_sendMessage() {
    if (_sending)
        co_return;
    // A photo picked a moment ago goes with this message: wait until it is ready.
    if (_preparingPhotos > 0) {
        // The page can be closed while this coroutine sleeps; the pointer turns null then, and no
        // member may be touched.
        QPointer<ChatConversationView> waiting(this);
        const quint64 awaitedPick = _latestPick;
        _sending = true;
        _updateSendControls();
        // Looks every 20 ms until _pickImage() has lowered the count for the compressions under
        // way. The flag goes down right afterwards because the checks below can still return
        // early.
        while (waiting && waiting->_preparingPhotos > 0) {
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(20));
            co_await pause;
        }
        if (!waiting)
            co_return;
        _sending = false;
        _updateSendControls();
        // The text was meant to go with that photo: it does not go out alone.
        if (_refusedPick == awaitedPick) {
            FloatingNotice::show(this, QStringLiteral("The photo was dropped (") + _refusal +
                                           QStringLiteral("); the message was not sent."));
            co_return;
        }
    }
    // Read after the wait, so words typed while the photo was prepared go along.
    const QString typed = _field->toPlainText();
    const QString text = typed.trimmed();
    // A copy, so picking another photo during the send doesn't change what goes out, and the two
    // can be compared afterwards.
    const std::optional<QString> photo = _pendingPhoto;
    if (text.isEmpty() && !photo)
        co_return;
    _sending = true;
    _updateSendControls();
    // The composer is hidden for a blocked contact, but a block can also arrive during the wait
    // above, so it is tested again.
    const PartnerContact contact = currentContact();
    if (contact.isBlocked) {
        FloatingNotice::show(this, QStringLiteral("Cannot send messages to a blocked contact."));
        _sending = false;
        _updateSendControls();
        co_return;
    }
    QPointer<ChatConversationView> self(this);
    SyncService* sync = _services->sync();
    auto sending = sync->chatLink()->send(contact, text, photo);
    const bool delivered = co_await sending;
    if (!self)
        co_return;
    // The untrimmed text is passed because it must match the start of the field: a typed `  hi `
    // is sent as `hi`, which the field doesn't start with. This happens whether or not the message
    // was delivered.
    _removeSentText(typed);
    // A photo picked while this one went out waits for its own send.
    if (_pendingPhoto == photo)
        setPendingPhoto(std::nullopt);
    _sending = false;
    _updateSendControls();
    _scrollToEndAfterSend();
    if (!delivered)
        FloatingNotice::show(this, notDeliveredNotice());
}

void ChatConversationView::_removeSentText(const QString& sent) {
    // What was typed while the message went out stays; when the sent text
    // itself was changed meanwhile, nothing is taken away.
    if (!_field->toPlainText().startsWith(sent))
        return;
    // An edit through a cursor on the document takes out just these characters and leaves the rest
    // of the field in place. With `hello` sent and `hello`, a line break and `more` in the field,
    // the break and `more` are left here, and `more` alone after the loop.
    QTextCursor cursor(_field->document());
    cursor.setPosition(0);
    cursor.setPosition(static_cast<int>(sent.size()), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The line break between the sent text and the new one goes too.
    while (!_field->document()->isEmpty() && _field->document()->characterAt(0).isSpace()) {
        // An empty document still has its closing paragraph separator, which counts as space, so
        // the isEmpty() test is what ends the loop.
        cursor.setPosition(0);
        cursor.setPosition(1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

// Takes the id by value: the coroutine keeps its own copy while it waits, although the menu action
// that held the original may be gone by then.
QCoro::Task<void> ChatConversationView::_retryMessage(QString messageId) {
    QPointer<ChatConversationView> self(this);
    SyncService* sync = _services->sync();
    const PartnerContact contact = currentContact();
    if (contact.isBlocked) {
        FloatingNotice::show(this, QStringLiteral("Cannot send messages to a blocked contact."));
        co_return;
    }
    auto retrying = sync->chatLink()->retry(contact, messageId);
    const bool delivered = co_await retrying;
    if (self && !delivered)
        FloatingNotice::show(this, notDeliveredNotice());
}

void ChatConversationView::_scrollToEndAfterSend() {
    // The delay gives the sent message time to reach the model; with `this` as context, the call
    // is dropped if the page is destroyed before.
    QTimer::singleShot(scrollDelayMs, this, [this] {
        if (!_list->isVisible() || _model->rowCount() == 0)
            return;
        // Laid out now, so that maximum() below includes a row just added.
        _list->doItemsLayout();
        QScrollBar* bar = _list->verticalScrollBar();
        // Two animations would pull the bar to different values; the stopped one deletes itself
        // and, cut short, doesn't emit finished().
        if (_scrollAnimation)
            _scrollAnimation->stop();
        auto* animation = new QVariantAnimation(this);
        animation->setStartValue(bar->value());
        animation->setEndValue(bar->maximum());
        animation->setDuration(scrollDurationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation, &QVariantAnimation::valueChanged, bar,
                [bar](const QVariant& value) { bar->setValue(value.toInt()); });
        // The end as it stands when the move is over.
        connect(animation, &QVariantAnimation::finished, bar, [bar] { bar->setValue(bar->maximum()); });
        _scrollAnimation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// Leads from the picker to a pending photo. Errors and a picking without bytes end early and leave
// an earlier pending photo as it is; past that point the newest pick replaces it, either with its
// own photo or with nothing.
QCoro::Task<void> ChatConversationView::_pickImage(ChatImageSource source) {
    QPointer<ChatConversationView> self(this);
    // A local copy lives in the coroutine and outlasts the page if that is closed while the picker
    // is still working.
    ChatImagePicker picker = _picker;
    auto picking = picker(this, source);
    const ChatPickedImage picked = co_await picking;
    if (!self)
        co_return;
    // However the picking ended, the next thing to do is to write or send.
    _field->setFocus(Qt::OtherFocusReason);
    if (!picked.error.isEmpty()) {
        FloatingNotice::show(this, QStringLiteral("Could not pick image: ") + picked.error);
        co_return;
    }
    if (!picked.bytes)
        co_return;
    const QByteArray bytes = *picked.bytes;
    // Numbers follow the order in which photos came back from the picker. The raised count makes
    // _sendMessage() wait until this photo is ready or refused.
    const quint64 pick = ++_latestPick;
    ++_preparingPhotos;
    const ImageCompressor::PhotoUse use = ImageCompressor::PhotoUse::chat;
    auto compressing = ImageCompressor::attachableAsync(bytes, use);
    const ImageCompressor::Attachment photo = co_await compressing;
    if (!self)
        co_return;
    // Lowered before the next test can return, as a superseded pick counts too; otherwise a
    // waiting send would not go on. With picks 1 and 2 under way and 2 done first, 1 is dropped
    // when it ends.
    --_preparingPhotos;
    // Compressions may end in any order; the photo picked last is the one kept.
    if (pick != _latestPick)
        co_return;
    // What does not decode or fit is not attached: the pending photo goes, and the notice says why.
    if (!photo.base64) {
        _refusedPick = pick;
        _refusal = photo.refusal;
        FloatingNotice::show(this, QStringLiteral("Could not attach image: ") + photo.refusal);
    }
    setPendingPhoto(photo.base64);
}

void ChatConversationView::_repaintPhotoRow(const QString& messageId) {
    // A paint asked for the photo, so its row is on screen unless the list
    // moved on meanwhile; a row off screen shows its photo when it is painted
    // again. Only the rows on screen are looked at, and only that row repaints.
    const QRect area = _list->viewport()->rect();
    const QModelIndex first = _list->indexAt(area.topLeft());
    const QModelIndex last = _list->indexAt(area.bottomLeft());
    // An index is invalid where no row lies at that point. With three messages that fill half the
    // viewport, `last` is invalid and the search runs from 0 to 2; with an empty model it runs to
    // -1, so not at all.
    const int from = first.isValid() ? first.row() : 0;
    const int to = last.isValid() ? last.row() : _model->rowCount() - 1;
    for (int row = from; row <= to; ++row)
        if (_model->messageAt(row).id == messageId) {
            _list->update(_model->index(row));
            return;
        }
}

// The row whose bubble lies under the point, or -1. The space beside a bubble belongs to the row's
// rectangle but not to the bubble, hence the hit test in bubble coordinates.
int ChatConversationView::_rowAt(const QPoint& viewportPosition) const {
    const QModelIndex index = _list->indexAt(viewportPosition);
    if (!index.isValid())
        return -1;
    const QRect rect = _list->visualRect(index);
    const ChatMessage& message = _model->messageAt(index.row());
    const QPoint bubbleOrigin = rect.topLeft() + QPoint(0, _delegate->bubbleTop(index));
    const auto hit = _delegate->hitTest(message, rect.width(), viewportPosition - bubbleOrigin);
    return hit == ChatMessageDelegate::Hit::none ? -1 : index.row();
}

void ChatConversationView::_clickAt(const QPoint& viewportPosition) {
    const QModelIndex index = _list->indexAt(viewportPosition);
    if (!index.isValid())
        return;
    const QRect rect = _list->visualRect(index);
    // A copy, since a click on the pack card may change the model while the message is still in
    // use.
    const ChatMessage message = _model->messageAt(index.row());
    QPoint local;
    const QPoint bubbleOrigin = rect.topLeft() + QPoint(0, _delegate->bubbleTop(index));
    const auto hit = _delegate->hitTest(message, rect.width(), viewportPosition - bubbleOrigin, &local);
    if (hit == ChatMessageDelegate::Hit::photo)
        _showExpandedImage(message.id);
    else if (hit == ChatMessageDelegate::Hit::pack && _packCard)
        _packCard->click(message, local, this);
}

// True means the event is used up and the list doesn't see it. Keys act on the current row, so
// without one they are left to the list.
bool ChatConversationView::_listKey(QEvent* event) {
    if (event->type() == QEvent::FocusIn && !_list->currentIndex().isValid() && _model->rowCount() > 0) {
        // The keyboard starts at the newest message.
        _list->setCurrentIndex(_model->index(_model->rowCount() - 1, 0));
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QModelIndex current = _list->currentIndex();
    if (!current.isValid())
        return false;
    const QRect rect = _list->visualRect(current);
    const ChatMessageDelegate::BubbleLayout layout =
        _delegate->_buildMessageBubble(_model->messageAt(current.row()), rect.width());
    // Without a mouse position the target is worked out from the layout: row corner, plus the
    // bubble's offset in the row, plus the centre of its rectangle, all in viewport coordinates.
    const QPoint bubble = rect.topLeft() + QPoint(0, _delegate->bubbleTop(current)) + layout.bubble.center();
    if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() & Qt::ShiftModifier)) {
        _showMessageContextMenu(current.row(), _list->viewport()->mapToGlobal(bubble));
        return true;
    }
    // A held key repeats; without the isAutoRepeat() test each repeat would open the photo again.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) &&
        !key->isAutoRepeat()) {
        // As a tap on the bubble: a photo opens, a pack card acts.
        const ChatMessage& message = _model->messageAt(current.row());
        // A photo goes before a pack. The pack is reached through _clickAt() at its centre, so
        // that the hit test supplies the local position as for a real click.
        if (!layout.photo.isNull())
            _showExpandedImage(message.id);
        else if (!layout.pack.isNull() && _packCard)
            _clickAt(rect.topLeft() + QPoint(0, _delegate->bubbleTop(current)) + layout.pack.center());
        // Enter and Space are used up even on a bubble with text alone, so the list doesn't act on
        // them.
        return true;
    }
    return false;
}

// Returning true keeps an event from its widget. Events of the list are offered to _listKey()
// first; from the viewport a press goes on to the list, while the release that completes a click
// or long press is used up.
bool ChatConversationView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _list && _listKey(event))
        return true;
    if (watched != _list->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ContextMenu: {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        const int row = _rowAt(menuEvent->pos());
        if (row >= 0)
            _showMessageContextMenu(row, menuEvent->globalPos());
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            _pressActive = true;
            _longPressFired = false;
            _pressPosition = mouse->position().toPoint();
            _longPress.start(longPressMs);
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // manhattanLength() adds both axes: a drift of 6 and 4 is still a press, 6 and 5 is a drag
        // and cancels click and long press.
        if (_pressActive && (mouse->position().toPoint() - _pressPosition).manhattanLength() > 10) {
            _pressActive = false;
            _longPress.stop();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && _pressActive) {
            _pressActive = false;
            _longPress.stop();
            if (!_longPressFired)
                _clickAt(mouse->position().toPoint());
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Builds the menu that fits the message and returns it, or null when there would be no entry: an
// incoming message without text has nothing to copy and can't be edited or deleted here. The menu
// deletes itself on closing, so the returned pointer is good only while it is open.
QMenu* ChatConversationView::_showMessageContextMenu(int row, const QPoint& globalPosition) {
    if (row < 0 || row >= _model->rowCount())
        return nullptr;
    const ChatMessage message = _model->messageAt(row);
    const bool hasText = !message.text.isEmpty();
    if (!hasText && !message.isOutgoing)
        return nullptr;
    if (_openMenu)
        _openMenu->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("chatMessageMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Actions carry the id, not the row: messages may come or go while the menu is open, and a row
    // number could then name another message.
    const QString id = message.id;
    if (message.isOutgoing && hasText) {
        QAction* edit = menu->addAction(Icons::icon(QStringLiteral("edit"), ThemeRole::textPrimary),
                                        QStringLiteral("Edit Message"));
        edit->setObjectName(QStringLiteral("chatEditMessage"));
        connect(edit, &QAction::triggered, this, [this, id] { _showEditMessageDialog(id); });
    }
    if (hasText) {
        QAction* copy = menu->addAction(Icons::icon(QStringLiteral("content_copy"), ThemeRole::textPrimary),
                                        QStringLiteral("Copy Text"));
        copy->setObjectName(QStringLiteral("chatCopyText"));
        const QString text = message.text;
        connect(copy, &QAction::triggered, this, [this, text] {
            QApplication::clipboard()->setText(text);
            FloatingNotice::show(this, QStringLiteral("Message copied to clipboard"), 1000);
        });
    }
    if (message.isOutgoing && message.delivery == ChatMessage::Delivery::notDelivered) {
        QAction* retry =
            menu->addAction(Icons::icon(QStringLiteral("refresh"), ThemeRole::textPrimary), QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("chatRetryMessage"));
        connect(retry, &QAction::triggered, this, [this, id] { _retryMessage(id); });
    }
    if (message.isOutgoing) {
        QAction* remove =
            menu->addAction(Icons::icon(QStringLiteral("delete"), ThemeRole::danger), QStringLiteral("Delete Message"));
        remove->setObjectName(QStringLiteral("chatDeleteMessage"));
        connect(remove, &QAction::triggered, this, [this, id] { _showDeleteMessageConfirm(id); });
    }
    _openMenu = menu;
    menu->popup(globalPosition);
    return menu;
}

QMenu* ChatConversationView::_showTitleMenu() {
    if (_openMenu)
        _openMenu->close();
    const PartnerContact contact = currentContact();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("chatTitleMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* clear = menu->addAction(Icons::icon(QStringLiteral("delete"), ThemeRole::textPrimary),
                                     QStringLiteral("Clear Chat History"));
    clear->setObjectName(QStringLiteral("chatClearHistory"));
    connect(clear, &QAction::triggered, this, &ChatConversationView::_clearChatHistory);
    QAction* block =
        contact.isBlocked
            ? menu->addAction(Icons::icon(QStringLiteral("check_circle"), ThemeRole::success),
                              QStringLiteral("Unblock Contact"))
            : menu->addAction(Icons::icon(QStringLiteral("block"), ThemeRole::danger), QStringLiteral("Block Contact"));
    block->setObjectName(QStringLiteral("chatToggleBlock"));
    connect(block, &QAction::triggered, this, &ChatConversationView::_toggleBlock);
    _openMenu = menu;
    // A negative x lines up the right edges: with a button 30 wide and a menu 200 wide, x is -170,
    // so the menu opens leftwards below the button.
    menu->popup(
        _menuButton->mapToGlobal(QPoint(_menuButton->width() - menu->sizeHint().width(), _menuButton->height())));
    return menu;
}

void ChatConversationView::_clearChatHistory() {
    if (_chat)
        _chat->clearChat(currentContact().id);
}

void ChatConversationView::_toggleBlock() {
    const PartnerContact contact = currentContact();
    _services->partners()->toggleBlock(contact.id);
    // Read again, because `contact` is a copy from before the toggle and still has the old state.
    const PartnerContact now = currentContact();
    FloatingNotice::show(this,
                         (now.isBlocked ? QStringLiteral("Blocked ") : QStringLiteral("Unblocked ")) + now.displayName);
}

// Sets the state outright instead of toggling, so a repeated click can't block the contact again.
void ChatConversationView::_unblock() { _services->partners()->setBlocked(currentContact().id, false); }

// Null when the message is gone or isn't an outgoing one. The text comes from the chat service
// rather than from the list's model.
OverlayDialog* ChatConversationView::_showEditMessageDialog(const QString& messageId) {
    if (!_chat)
        return nullptr;
    const std::optional<ChatMessage> message = _chat->findMessage(_openedWith.id, messageId);
    if (!message || !message->isOutgoing)
        return nullptr;
    OverlayDialog* dialog = OverlayDialog::open(this, QStringLiteral("Edit Message"));
    dialog->setObjectName(QStringLiteral("chatEditDialog"));
    auto* field = new ChatMessageField;
    field->setObjectName(QStringLiteral("chatEditField"));
    field->setPlaceholderText(QStringLiteral("Edit your message..."));
    field->setPlainText(message->text);
    dialog->setContent(field);
    QPushButton* cancel = dialog->addButton(QStringLiteral("Cancel"), {}, QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("chatEditCancel"));
    QPushButton* save = dialog->addActionButton(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("chatEditSave"));
    QPointer<OverlayDialog> guard(dialog);
    // One handler for the button and the field's send request. The disabled button doubles as a
    // lock: a second request returns before _saveEdit(). `guard` is tested first, since field and
    // button are parts of the dialog and go with it.
    const auto saving = [this, guard, field, messageId, save] {
        if (!guard || !save->isEnabled())
            return;
        save->setEnabled(false);
        _saveEdit(guard, messageId, field->toPlainText());
    };
    connect(save, &QPushButton::clicked, this, saving);
    connect(field, &ChatMessageField::sendRequested, this, saving);
    field->setFocus();
    // Typing continues after the existing text; the cursor would otherwise stand at its start.
    field->moveCursor(QTextCursor::End);
    return dialog;
}

// Closes the dialog whether or not there was something to save, but goes to the link only with a
// real change: text that is empty after trimming, or equal to the stored text such as `hi ` for
// `hi`, is dropped. A message deleted meanwhile isn't edited either.
QCoro::Task<void> ChatConversationView::_saveEdit(QPointer<OverlayDialog> dialog, QString messageId, QString text) {
    QPointer<ChatConversationView> self(this);
    const QString trimmed = text.trimmed();
    // The message as it stands now, not as it was when the dialog opened.
    const std::optional<ChatMessage> message = _chat ? _chat->findMessage(_openedWith.id, messageId) : std::nullopt;
    if (message && !trimmed.isEmpty() && trimmed != message->text) {
        SyncService* sync = _services->sync();
        const PartnerContact contact = currentContact();
        auto editing = sync->chatLink()->edit(contact, messageId, trimmed);
        co_await editing;
    }
    // Either may have gone during the wait: the page, or just the dialog by way of Cancel.
    if (self && dialog)
        dialog->done(true);
}

OverlayDialog* ChatConversationView::_showDeleteMessageConfirm(const QString& messageId) {
    OverlayDialog* dialog =
        OverlayDialog::open(this, QStringLiteral("Delete Message"),
                            QStringLiteral("Are you sure you want to delete this message for both participants?"));
    dialog->setObjectName(QStringLiteral("chatDeleteDialog"));
    QPushButton* cancel = dialog->addButton(QStringLiteral("Cancel"), {}, QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("chatDeleteCancel"));
    QPushButton* remove = dialog->addActionButton(QStringLiteral("Delete"), QStringLiteral("danger"));
    remove->setObjectName(QStringLiteral("chatDeleteConfirm"));
    QPointer<OverlayDialog> guard(dialog);
    connect(remove, &QPushButton::clicked, this, [this, guard, messageId, remove, cancel] {
        if (!guard)
            return;
        // From here the user can't leave the dialog until the removal has ended: both buttons, the
        // outside click and Escape are switched off.
        remove->setEnabled(false);
        cancel->setEnabled(false);
        guard->setClosesOnOutsideClick(false);
        guard->setClosesOnEscape(false);
        _confirmDelete(guard, messageId);
    });
    return dialog;
}

// Dialog and id are taken by value, so that they stay valid in the coroutine after the button's
// handler has returned.
QCoro::Task<void> ChatConversationView::_confirmDelete(QPointer<OverlayDialog> dialog, QString messageId) {
    QPointer<ChatConversationView> self(this);
    SyncService* sync = _services->sync();
    const PartnerContact contact = currentContact();
    auto deleting = sync->chatLink()->remove(contact, messageId);
    co_await deleting;
    if (self && dialog)
        dialog->done(true);
}

// Opens the photo in a panel of its own, or returns null when the message has left the model, has
// no photo or its data yields no image. The image is made here at the click, through the cache
// class's static function.
ChatExpandedPhoto* ChatConversationView::_showExpandedImage(const QString& messageId) {
    const int row = _model->rowOfId(messageId);
    if (row < 0 || !_model->messageAt(row).imageBase64)
        return nullptr;
    const QImage image = ChatPhotoCache::fullImage(*_model->messageAt(row).imageBase64);
    if (image.isNull())
        return nullptr;
    auto* panel = new ChatExpandedPhoto(image);
    OverlayDialogHost::of(this)->open(panel);
    return panel;
}

ChatAttachSheet* ChatConversationView::_showAttachmentMenu() {
    auto* sheet = new ChatAttachSheet(ChatImagePicking::canTakePhotos());
    connect(sheet, &OverlayPanel::finished, this, [this](const QVariant& result) {
        // An invalid result means the sheet was closed without a choice.
        if (result.isValid())
            _openAttachment(result.toString());
    });
    OverlayDialogHost::of(this)->open(sheet);
    return sheet;
}

// Camera and gallery are handled here; other keys go to the pack card, whose share() answers
// whether it took the key. The notice covers both a refusal and an absent card.
void ChatConversationView::_openAttachment(const QString& key) {
    if (key == QLatin1String("camera")) {
        _pickImage(ChatImageSource::camera);
    } else if (key == QLatin1String("gallery")) {
        _pickImage(ChatImageSource::gallery);
    } else if (!_packCard || !_packCard->share(key, currentContact(), this)) {
        FloatingNotice::show(this, QStringLiteral("Sharing packs from the chat is not available yet."));
    }
}
