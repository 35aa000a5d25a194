/*
 * Builds the wording for sending a pack or quest, lets the user choose a recipient and sends the
 * payload over the chat link. open() gathers the unblocked contacts and creates the dialog only
 * when there is at least one. The combo box rows follow the order of _contacts, so the current
 * index serves both to enable the send button and to find the contact on a click. _sendTo() then
 * makes the payload, closes the dialog and awaits the send, working from local copies because the
 * dialog may be gone by then.
 */
#include "views/packs/pack_send_dialog.h"

#include "app/app_services.h"
#include "core/utils/text_formats.h"
#include "link/chat_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "views/packs/pack_notices.h"
#include "widgets/overlay_dialog_host.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

// Fills in the common texts first and then lets the kind override them. stepCount matters only for
// a quest pack; for a single quest, itemCount is the number of steps. A quest pack with itemCount
// 2 and stepCount 7 reads "Send this quest pack (2 quests, 7 steps) to:".
PackSendTexts PackSendTexts::forKind(PackFileKind kind, const QString& title, qint64 itemCount, qint64 stepCount) {
    PackSendTexts texts;
    texts.title = QStringLiteral("Send \"%1\" in Chat").arg(title);
    // The title is captured by value, since these functions are called after the send, when the
    // reference passed in may no longer be valid.
    texts.sentNotice = [title](const QString& name) { return QStringLiteral("Sent \"%1\" to %2!").arg(title, name); };
    texts.notDeliveredNotice = [title](const QString& name) {
        return QStringLiteral("\"%1\" was saved in the chat but not delivered to %2.").arg(title, name);
    };
    // Whatever a case leaves alone keeps the common text above or the struct's default, such as
    // "Send Pack" on the button.
    switch (kind) {
    case PackFileKind::orderPack:
        texts.noPartners = QStringLiteral("No paired partners found to send pack.");
        texts.text = QStringLiteral("Send this order pack (%1) to:")
                         .arg(TextFormats::count(itemCount, QStringLiteral("directive"), QStringLiteral("directives")));
        break;
    case PackFileKind::rewardPack:
        texts.noPartners = QStringLiteral("No paired partners found to send reward pack.");
        texts.text = QStringLiteral("Send this reward pack (%1) to:")
                         .arg(TextFormats::count(itemCount, QStringLiteral("reward"), QStringLiteral("rewards")));
        break;
    case PackFileKind::quest:
        texts.noPartners = QStringLiteral("No paired partners found to send quest.");
        texts.text = QStringLiteral("Send this quest (%1) to:")
                         .arg(TextFormats::count(itemCount, QStringLiteral("step"), QStringLiteral("steps")));
        texts.sendButton = QStringLiteral("Send Quest");
        // Replaces only the success text; an undelivered quest keeps the common wording.
        texts.sentNotice = [title](const QString& name) {
            return QStringLiteral("Sent quest \"%1\" to %2!").arg(title, name);
        };
        break;
    case PackFileKind::questPack:
        texts.noPartners = QStringLiteral("No paired partners found to send quest pack.");
        texts.text = QStringLiteral("Send this quest pack (%1, %2) to:")
                         .arg(TextFormats::count(itemCount, QStringLiteral("quest"), QStringLiteral("quests")),
                              TextFormats::count(stepCount, QStringLiteral("step"), QStringLiteral("steps")));
        texts.titleIcon = QStringLiteral("menu_book");
        break;
    }
    return texts;
}

QString PackSendDialog::recipientLabel(const PartnerContact& contact) {
    return QStringLiteral("%1 (%2)").arg(contact.displayName, contact.pairingCode);
}

// The base class gets an empty title because the real one must first be measured and cut, which
// happens in the body.
PackSendDialog::PackSendDialog(QWidget* context, AppServices* services, const PackSendTexts& texts,
                               PayloadFunction payload, QList<PartnerContact> contacts)
    : OverlayDialog(QString()),
      _context(context),
      _services(services),
      _texts(texts),
      _payload(std::move(payload)),
      _contacts(std::move(contacts)) {
    setObjectName(QStringLiteral("packSendDialog"));
    // Used only for measuring: the cut fits as long as the title is drawn in this same size and
    // weight.
    QFont titleFont = font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    // One line: a long title is cut rather than wrapped.
    const int windowWidth = context ? context->window()->width() : maximumDialogWidth();
    // A narrow window limits the width further. Without a context the window counts as wide as the
    // maximum, so the two margins still come off.
    const int dialogWidth = std::min(maximumDialogWidth(), windowWidth - 2 * windowMargin);
    // Keeps 110 px of the width free of title text: a 400 px dialog cuts the title at 290 px. The
    // tooltip carries the whole title.
    setTitle(QFontMetrics(titleFont).elidedText(texts.title, Qt::ElideRight, dialogWidth - 110));
    setToolTip(texts.title);
    setTitleIcon(texts.titleIcon, palette().color(QPalette::Highlight));
    setText(texts.text);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Recipient"), content);
    label->setProperty("role", QStringLiteral("secondary"));
    layout->addWidget(label);
    _recipients = new QComboBox(content);
    _recipients->setObjectName(QStringLiteral("packSendRecipient"));
    _recipients->setAccessibleName(QStringLiteral("Recipient"));
    _recipients->setPlaceholderText(QStringLiteral("Choose a contact"));
    // Row i must stay _contacts[i]; sorting or filtering only one of the two would send to the
    // wrong contact.
    for (const PartnerContact& contact : _contacts)
        _recipients->addItem(recipientLabel(contact), contact.id);
    label->setBuddy(_recipients);
    layout->addWidget(_recipients);
    setContent(content);

    const PartnerContact active = services->partners()->activePartner();
    // Stays -1 when the active partner is the user or is not in the list. The box then shows its
    // placeholder and the send button is disabled until a contact is chosen.
    int start = -1;
    for (int i = 0; i < _contacts.size(); ++i)
        if (_contacts[i].id == active.id && !active.isSelf())
            start = i;
    _recipients->setCurrentIndex(start);

    addButton(QStringLiteral("Cancel"), {}, QStringLiteral("text"))->setObjectName(QStringLiteral("packSendCancel"));
    _send = addActionButton(texts.sendButton);
    _send->setObjectName(QStringLiteral("packSendConfirm"));
    _send->setIcon(QIcon());
    setDefaultButton(_send);
    auto updateSend = [this] {
        _send->setEnabled(_recipients->currentIndex() >= 0 && _recipients->currentIndex() < _contacts.size());
    };
    // Called once by hand, because the starting index was set before the signal was connected.
    updateSend();
    connect(_recipients, &QComboBox::currentIndexChanged, this, updateSend);
    connect(_send, &QPushButton::clicked, this, [this] {
        const int index = _recipients->currentIndex();
        if (index < 0 || index >= _contacts.size())
            return;
        _sendTo(_contacts[index]);
    });
}

PackSendDialog* PackSendDialog::open(QWidget* context, AppServices* services, const PackSendTexts& texts,
                                     PayloadFunction payload) {
    QList<PartnerContact> contacts = services->partners()->unblockedContacts();
    if (contacts.isEmpty()) {
        PackNotices::show(context, texts.noPartners);
        return nullptr;
    }
    auto* dialog = new PackSendDialog(context, services, texts, std::move(payload), std::move(contacts));
    OverlayDialogHost::of(context)->open(dialog);
    return dialog;
}

// The contact is taken by value so that it lives in the coroutine's frame; a reference into
// _contacts could dangle once the dialog is destroyed during the wait.
QCoro::Task<void> PackSendDialog::_sendTo(PartnerContact contact) {
    // Everything the flow needs after the dialog has gone.
    QPointer<PackSendDialog> self = this;
    QPointer<QWidget> context = _context;
    AppServices* services = _services;
    const PackSendTexts texts = _texts;
    // Re-read the record now: it may have changed or gone while the dialog was open.
    const std::optional<PackChatPayload> payload = _payload ? _payload() : std::nullopt;
    // The dialog may be destroyed from here on, so _payload has to be called before this and
    // members are out of reach after it. Without a payload the flow ends here, with no notice and
    // no sendFinished.
    done(true);
    if (!payload)
        co_return;
    // Named locals stay alive in the coroutine frame across the wait, even if the link keeps
    // references to its arguments.
    const std::optional<QString> packType = payload->packType;
    const std::optional<QString> packTitle = payload->packTitle;
    const std::optional<qint64> count = payload->packItemCount;
    const std::optional<QString> packData = payload->packData;
    const std::optional<QString> noImage;
    const QString chatText = payload->chatText;
    auto sending = services->sync()->chatLink()->send(contact, chatText, noImage, packType, packTitle, count, packData);
    const bool delivered = co_await sending;
    const auto& notice = delivered || !texts.notDeliveredNotice ? texts.sentNotice : texts.notDeliveredNotice;
    if (context && notice)
        PackNotices::show(context, notice(contact.displayName));
    // Emitted last, and only if the dialog still exists after the wait.
    if (self)
        emit self->sendFinished(delivered);
}
