/*
 * Shows incoming pairing requests and known partners in one scrolling list and carries out what
 * their rows, cards and dialog ask for. _refresh() reads both lists from PartnerService, at the
 * start and whenever that service or SyncService announces a change, and reuses the widgets kept
 * in _requestById and _cardById instead of building the list anew. Actions go the other way: they
 * call PartnerService or the pairing object of SyncService and leave the list to the next
 * announcement. Those that have to wait are coroutines, and after each co_await they check a
 * QPointer, since the page or dialog may be gone by then.
 */
#include "views/messenger/partner_directory_view.h"

#include "app/app_services.h"
#include "link/link_pairing.h"
#include "link/pairing_code.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "views/messenger/partner_contact_card.h"
#include "views/shell/incoming_pairing_dialog.h"
#include "views/shell/screen_factories.h"
#include "widgets/floating_notice.h"
#include "widgets/form_kit.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/labelled_combo_box.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_back_button.h"
#include "widgets/page_stack.h"
#include "widgets/theme_colors.h"
#include "widgets/tinted_box.h"
#include "widgets/wrapping_label.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// The two forms differ only in the object name, the header's left margin and the back button; the
// list and all it does are the same. The requests, the cards and the empty state are all created
// here and stay in the list, and _refresh() shows or hides them.
PartnerDirectoryView::PartnerDirectoryView(AppServices* services, Form form, QWidget* parent)
    : QWidget(parent), _services(services) {
    setObjectName(form == Form::page ? QStringLiteral("partnerDirectoryPage") : QStringLiteral("partnerDirectory"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(form == Form::page ? 8 : 20, 10, 12, 8);
    headerRow->setSpacing(8);
    if (form == Form::page)
        headerRow->addWidget(new PageBackButton(header));
    // A title longer than a narrow window goes on two lines rather than being cut.
    auto* title = new WrappingLabel(QStringLiteral("Partner Directory & Multi-Sync Hub"), header);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setObjectName(QStringLiteral("directoryTitle"));
    title->setProperty("role", QStringLiteral("title"));
    headerRow->addWidget(title, 1);
    auto* add = new QToolButton(header);
    add->setObjectName(QStringLiteral("directoryAddButton"));
    add->setAccessibleName(QStringLiteral("Add Partner"));
    add->setToolTip(QStringLiteral("Add Partner"));
    add->setIconSize(QSize(24, 24));
    add->setAutoRaise(true);
    add->setIcon(Icons::icon(QStringLiteral("person_add"), ThemeRole::primary));
    // No id is passed, so the dialog opens for adding; the button in the empty state does the
    // same.
    connect(add, &QToolButton::clicked, this, [this] { _showAddEditPartnerDialog(); });
    headerRow->addWidget(add);
    layout->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("directoryScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar, whatever is wider than the viewport is cut off and cannot be
    // reached. New content in the list has to wrap or stack, as the rows and cards do.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(scroll);
    _list = new QVBoxLayout(inner);
    _list->setContentsMargins(16, 8, 16, 24);
    _list->setSpacing(12);

    _requestsCard = new TintedBox(Accent::primary, TintStyle::frame(0.08), inner);
    _requestsCard->setObjectName(QStringLiteral("directoryRequests"));
    auto* requests = new QVBoxLayout(_requestsCard);
    requests->setContentsMargins(16, 14, 16, 14);
    requests->setSpacing(10);
    _requestsHeading = new QLabel(_requestsCard);
    _requestsHeading->setObjectName(QStringLiteral("directoryRequestsHeading"));
    QFont heading = _requestsHeading->font();
    heading.setBold(true);
    heading.setPixelSize(12);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    _requestsHeading->setFont(heading);
    requests->addWidget(_requestsHeading);
    // The rows have a layout apart from the heading, so a request's position in the service's list
    // is also its index here. _refreshRequests() relies on that when it puts rows in order.
    _requestRows = new QVBoxLayout;
    _requestRows->setSpacing(10);
    requests->addLayout(_requestRows);
    _list->addWidget(_requestsCard);

    // The cards have a holder of their own for the same reason, and so that the whole section can
    // be hidden in one step when there are no contacts.
    _cardsHolder = new QWidget(inner);
    _cards = new QVBoxLayout(_cardsHolder);
    _cards->setContentsMargins(0, 0, 0, 0);
    _cards->setSpacing(12);
    _list->addWidget(_cardsHolder);

    _empty = new QWidget(inner);
    _empty->setObjectName(QStringLiteral("directoryEmptyState"));
    auto* empty = new QVBoxLayout(_empty);
    empty->setContentsMargins(24, 48, 24, 24);
    empty->setSpacing(8);
    auto* emptyIcon = new IconLabel(QStringLiteral("group"), ThemeRole::textSecondary, 72, _empty);
    empty->addWidget(emptyIcon);
    auto* emptyTitle = new QLabel(QStringLiteral("No Partners Added Yet"), _empty);
    emptyTitle->setProperty("role", QStringLiteral("heading"));
    emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyTitle);
    auto* emptyText = new QLabel(QStringLiteral("Add multiple submissives or dominants to manage and message"), _empty);
    emptyText->setProperty("role", QStringLiteral("secondary"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    empty->addWidget(emptyText);
    auto* connectButton = new QPushButton(QStringLiteral("Connect with Partner"), _empty);
    connectButton->setObjectName(QStringLiteral("directoryConnectButton"));
    connectButton->setAccessibleName(QStringLiteral("Connect with Partner"));
    connect(connectButton, &QPushButton::clicked, this, [this] { _showAddEditPartnerDialog(); });
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(connectButton);
    buttonRow->addStretch(1);
    empty->addSpacing(12);
    empty->addLayout(buttonRow);
    _list->addWidget(_empty);
    // Takes up the height left over, so that a short list stays at the top instead of spreading.
    _list->addStretch(1);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);

    connect(services->partners(), &PartnerService::changed, this, &PartnerDirectoryView::_refresh);
    connect(services->sync(), &SyncService::changed, this, &PartnerDirectoryView::_refresh);
    // The services announce changes, not the state they are already in, so the first filling has
    // to be asked for. It comes last because it uses the widgets made above.
    _refresh();
}

// A name made only of blanks counts as none: with the code AB12-CD34 it gives "Partner
// (AB12-CD34)". Any other name is returned as it came, without trimming.
QString PartnerDirectoryView::requestName(const IncomingPairingRequest& request) {
    return request.senderName.trimmed().isEmpty() ? QStringLiteral("Partner (") + request.senderCode + u')'
                                                  : request.senderName;
}

// This and requestRowFor() give null for an id that is not on screen. The widget returned lives
// only until a refresh no longer finds its contact or request, so it should not be kept across
// one.
PartnerContactCard* PartnerDirectoryView::cardFor(const QString& contactId) const { return _cardById.value(contactId); }

QWidget* PartnerDirectoryView::requestRowFor(const QString& senderId) const { return _requestById.value(senderId); }

void PartnerDirectoryView::_refresh() {
    PartnerService* partners = _services->partners();
    // Each list is read once and used for both the widgets and the visibility below, so one pass
    // cannot mix two states.
    const QList<IncomingPairingRequest> requests = partners->pendingRequests();
    const QList<PartnerContact> contacts = partners->contacts();
    _refreshRequests(requests);
    _refreshCards(contacts, partners->activePartnerId());
    _requestsCard->setVisible(!requests.isEmpty());
    _cardsHolder->setVisible(!contacts.isEmpty());
    // A waiting request is already something to show, so the empty state needs both lists to be
    // empty. With one request and no contacts, only the requests card appears.
    _empty->setVisible(contacts.isEmpty() && requests.isEmpty());
}

// Works in two passes: the first makes, fills and places a row for each request, the second drops
// the rows whose sender is no longer in the list. Rows are kept by sender id, so a newer request
// from the same sender refills the row that is there, and a row in use is not replaced under the
// user's pointer.
void PartnerDirectoryView::_refreshRequests(const QList<IncomingPairingRequest>& requests) {
    _requestsHeading->setText(QStringLiteral("INCOMING PAIRING REQUESTS (%1)").arg(requests.size()));
    QSet<QString> keep;
    for (int i = 0; i < requests.size(); ++i) {
        const IncomingPairingRequest& request = requests[i];
        keep.insert(request.senderId);
        QWidget* row = _requestById.value(request.senderId);
        if (!row) {
            row = _makeRequestRow(request);
            _requestById.insert(request.senderId, row);
        }
        // These object names are the ones _makeRequestRow() gives, and the labels found are used
        // without a null check; rename them in both places or not at all.
        row->findChild<QLabel*>(QStringLiteral("requestName"))->setText(requestName(request));
        row->findChild<QLabel*>(QStringLiteral("requestDetails"))
            ->setText(partnerRoleName(request.role).toUpper() + QStringLiteral(" \u2022 Code: ") + request.senderCode);
        // Someone who read a partner's old request can claim to be that partner.
        const std::optional<PartnerContact> paired = _services->partners()->pairedContactOf(request);
        // Looked up again on each pass, because the contacts may have changed while the request
        // waited. The text is emptied and the label hidden as soon as no contact matches.
        auto* warning = row->findChild<QLabel*>(QStringLiteral("requestAlreadyPaired"));
        warning->setText(paired ? IncomingPairingDialog::alreadyPairedText(paired->displayName) : QString());
        warning->setVisible(paired.has_value());
        // Positions before i are already right, so one insertion puts this row in place. With rows
        // A, B, C and the requests C, A, B, row C moves to 0, and A and B then stand at 1 and 2
        // and are left alone. A new row has index -1 and takes the same path; removing it first
        // does nothing.
        if (_requestRows->indexOf(row) != i) {
            _requestRows->removeWidget(row);
            _requestRows->insertWidget(i, row);
        }
    }
    // The rows left over now stand behind the kept ones. erase() returns the next entry, so the
    // iterator is advanced by hand only for rows that stay.
    for (auto it = _requestById.begin(); it != _requestById.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        // Deleted later and not at once, because a refresh may be running inside the click of this
        // row's own button.
        it.value()->deleteLater();
        _requestRows->removeWidget(it.value());
        it = _requestById.erase(it);
    }
}

// Builds the frame of a row and its buttons; the texts and the warning are filled in by
// _refreshRequests() straight after, and again on later passes. Of the request itself only the
// sender's id is kept.
QWidget* PartnerDirectoryView::_makeRequestRow(const IncomingPairingRequest& request) {
    auto* row = new QWidget(_requestsCard);
    row->setObjectName(QStringLiteral("requestRow"));
    // The answers stand under the sender, so the row fits a narrow window.
    auto* rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(row);
    name->setObjectName(QStringLiteral("requestName"));
    // The name was written on another device. As plain text, any markup in it is displayed and not
    // interpreted.
    name->setTextFormat(Qt::PlainText);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    texts->addWidget(name);
    auto* details = new QLabel(row);
    details->setObjectName(QStringLiteral("requestDetails"));
    details->setTextFormat(Qt::PlainText);
    details->setProperty("role", QStringLiteral("caption"));
    texts->addWidget(details);
    auto* alreadyPaired = new QLabel(row);
    alreadyPaired->setObjectName(QStringLiteral("requestAlreadyPaired"));
    alreadyPaired->setTextFormat(Qt::PlainText);
    alreadyPaired->setWordWrap(true);
    alreadyPaired->setProperty("role", QStringLiteral("danger"));
    alreadyPaired->hide();
    texts->addWidget(alreadyPaired);
    rowLayout->addLayout(texts);
    auto* layout = new QHBoxLayout;
    layout->setSpacing(10);
    layout->addStretch(1);
    rowLayout->addLayout(layout);
    const QString senderId = request.senderId;
    // The request is looked up again when answered: it may have gone meanwhile.
    const auto current = [this, senderId]() -> std::optional<IncomingPairingRequest> {
        // Finding it by id also means that a sender who asked again has the newer request
        // answered, not the one this row was built from. If none is left, the click does nothing.
        for (const IncomingPairingRequest& pending : _services->partners()->pendingRequests())
            if (pending.senderId == senderId)
                return pending;
        return std::nullopt;
    };
    auto* decline = new QPushButton(QStringLiteral("Decline"), row);
    decline->setObjectName(QStringLiteral("requestDecline"));
    decline->setAccessibleName(QStringLiteral("Decline"));
    decline->setProperty("variant", QStringLiteral("danger"));
    connect(decline, &QPushButton::clicked, this, [this, current] {
        if (const auto request = current())
            _decline(*request);
    });
    layout->addWidget(decline);
    // A single ampersand in a button's text would mark a shortcut letter and vanish, so it is
    // doubled here. The accessible name is taken literally and has just one.
    auto* accept = new QPushButton(QStringLiteral("Accept && Pair"), row);
    accept->setObjectName(QStringLiteral("requestAccept"));
    accept->setAccessibleName(QStringLiteral("Accept & Pair"));
    connect(accept, &QPushButton::clicked, this, [this, current] {
        if (const auto request = current())
            _accept(*request);
    });
    layout->addWidget(accept);
    return row;
}

// Follows the same two passes as _refreshRequests(), with cards kept by contact id. A contact that
// stays keeps its card, and with it an open menu or a disabled Send Again button.
void PartnerDirectoryView::_refreshCards(const QList<PartnerContact>& contacts, const QString& activeId) {
    QSet<QString> keep;
    for (int i = 0; i < contacts.size(); ++i) {
        const PartnerContact& contact = contacts[i];
        keep.insert(contact.id);
        PartnerContactCard* card = _cardById.value(contact.id);
        if (!card) {
            card = new PartnerContactCard(_cardsHolder);
            // The signals are connected only when a card is made; doing it on each refresh would
            // make one click act several times. They carry the contact's id, so the handlers need
            // not know which card sent them.
            connect(card, &PartnerContactCard::editRequested, this,
                    [this](const QString& id) { _showAddEditPartnerDialog(id); });
            connect(card, &PartnerContactCard::toggleBlockRequested, this,
                    [this](const QString& id) { _services->partners()->toggleBlock(id); });
            connect(card, &PartnerContactCard::deleteRequested, this,
                    [this](const QString& id) { _services->partners()->deleteContact(id); });
            connect(card, &PartnerContactCard::switchRequested, this, [this](const QString& id) { _switchActive(id); });
            connect(card, &PartnerContactCard::openChatRequested, this, &PartnerDirectoryView::_openChat);
            connect(card, &PartnerContactCard::sendAgainRequested, this, &PartnerDirectoryView::_sendAgain);
            _cardById.insert(contact.id, card);
        }
        // Only the contact whose id equals activeId is drawn as active; an id that matches none
        // leaves all cards inactive.
        card->setContact(contact, contact.id == activeId);
        // A new contact at the head of the list costs one insertion: with cards A and B and the
        // contacts X, A, B, card X goes in at 0, which moves A and B to 1 and 2, where they
        // belong.
        if (_cards->indexOf(card) != i) {
            _cards->removeWidget(card);
            _cards->insertWidget(i, card);
        }
    }
    for (auto it = _cardById.begin(); it != _cardById.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        _cards->removeWidget(it.value());
        // Delete Contact in the card's own menu can lead here while the card is still emitting its
        // signal, so it must outlive the call.
        it.value()->deleteLater();
        it = _cardById.erase(it);
    }
}

// The request is taken by value: the click handler drops its own copy as soon as this coroutine
// first waits, but the name is still needed afterwards.
QCoro::Task<void> PartnerDirectoryView::_accept(IncomingPairingRequest request) {
    QPointer<PartnerDirectoryView> self(this);
    SyncService* sync = _services->sync();
    const std::optional<QString> noName;
    auto accepting = sync->pairing()->acceptPairingRequest(request, noName);
    // A false result does not mean that the pairing was turned down: the notice below still says
    // the partner was added and only the answer is outstanding.
    const bool answered = co_await accepting;
    // The page may have been closed during the wait, and then no member may be touched; this check
    // has to come before anything that uses this.
    if (!self)
        co_return;
    // The name the request's row showed, also when the sender gave none.
    const QString name = requestName(request);
    if (answered)
        FloatingNotice::show(
            this, QStringLiteral("Accepted pairing from ") + name + QStringLiteral("! You are now connected."));
    else
        FloatingNotice::show(this, QStringLiteral("Added ") + name +
                                       QStringLiteral(", but the answer has not reached the partner yet."));
}

void PartnerDirectoryView::_decline(const IncomingPairingRequest& request) {
    _services->sync()->pairing()->declinePairingRequest(request);
}

// The id is taken by value, since the reference handed over by the card's signal need not last
// through the wait.
QCoro::Task<void> PartnerDirectoryView::_switchActive(QString contactId) {
    QPointer<PartnerDirectoryView> self(this);
    PartnerService* partners = _services->partners();
    const std::optional<PartnerContact> contact = partners->findContactById(contactId);
    // The contact can have been deleted since its card was drawn; nothing is switched then.
    if (!contact)
        co_return;
    // Set before the link is switched, so that a refresh during the wait asks for the active id
    // after this call and not before it.
    partners->setActivePartner(contactId);
    SyncService* sync = _services->sync();
    // Used again after the wait for the notice, which therefore names the contact as it was when
    // the switch began.
    const PartnerContact target = *contact;
    auto switching = sync->switchActivePartner(target);
    co_await switching;
    if (self)
        FloatingNotice::show(this, QStringLiteral("Switched active sync to ") + target.displayName);
}

void PartnerDirectoryView::_openChat(const QString& contactId) {
    // Outside a PageStack there is nowhere to put the chat page, and the click has no effect.
    if (PageStack* stack = PageStack::of(this))
        stack->push(ScreenFactories::chatConversation(_services, contactId));
}

// One dialog with two uses. Without an id it adds a partner: it starts with the explanation and
// has no passphrase field. With an id it edits: the fields hold the stored values and the
// passphrase can be changed. An id that is no longer known opens nothing and returns null. The
// fields are not kept in members; _save() finds them by object name, so those names must stay in
// step with it.
OverlayDialog* PartnerDirectoryView::_showAddEditPartnerDialog(const std::optional<QString>& contactId) {
    std::optional<PartnerContact> contact;
    if (contactId) {
        contact = _services->partners()->findContactById(*contactId);
        if (!contact)
            return nullptr;
    }
    const bool editing = contact.has_value();
    OverlayDialog* dialog = OverlayDialog::open(
        this, editing ? QStringLiteral("Edit Partner Details") : QStringLiteral("Add / Connect Partner"));
    dialog->setObjectName(QStringLiteral("partnerDialog"));
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (!editing) {
        auto* info = new TintedBox(Accent::primary, TintStyle::frame().withRadius(12), form);
        info->setObjectName(QStringLiteral("partnerDialogInfo"));
        auto* infoLayout = new QVBoxLayout(info);
        infoLayout->setContentsMargins(12, 10, 12, 10);
        infoLayout->setSpacing(4);
        auto* infoTitle = new QLabel(QStringLiteral("1-Step Quick Pairing:"), info);
        QFont bold = infoTitle->font();
        bold.setBold(true);
        infoTitle->setFont(bold);
        infoLayout->addWidget(infoTitle);
        auto* infoText = new QLabel(
            QStringLiteral("Enter the code shown on your partner's pairing screen (e.g. AB12-CD34). Sending a request "
                           "creates a shared key for the two of you and sends it along with the request; your "
                           "messages are encrypted after pairing."),
            info);
        infoText->setWordWrap(true);
        infoText->setProperty("role", QStringLiteral("secondary"));
        infoLayout->addWidget(infoText);
        layout->addWidget(info);
        layout->addSpacing(4);
    }
    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Partner's Pairing Code"), form));
    auto* code = new QLineEdit(form);
    code->setObjectName(QStringLiteral("partnerCodeField"));
    code->setAccessibleName(QStringLiteral("Partner's Pairing Code"));
    code->setPlaceholderText(QStringLiteral("e.g. K8M2-9X4L"));
    // These are hints to an input method and not a check. A pasted code can have any form, which
    // is why _save() normalises it.
    code->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    if (editing)
        code->setText(contact->pairingCode);
    layout->addWidget(code);
    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Partner Nickname / Alias (Optional)"), form));
    auto* nickname = new QLineEdit(form);
    nickname->setObjectName(QStringLiteral("partnerNicknameField"));
    nickname->setAccessibleName(QStringLiteral("Partner Nickname / Alias (Optional)"));
    nickname->setPlaceholderText(QStringLiteral("e.g. My Submissive, or Mistress Jane"));
    if (editing)
        nickname->setText(contact->displayName);
    layout->addWidget(nickname);
    QLabel* roleLabel = FormKit::fieldLabel(QStringLiteral("Partner Role"), form);
    layout->addWidget(roleLabel);
    auto* role = new LabelledComboBox(roleLabel, form);
    role->setObjectName(QStringLiteral("partnerRoleField"));
    // The enum value goes along as the item's data and _save() reads it back, so the items can be
    // reordered or reworded without changing what is stored.
    role->addItem(QStringLiteral("Submissive / Player"), static_cast<int>(PartnerRole::submissive));
    role->addItem(QStringLiteral("Dominant / Director"), static_cast<int>(PartnerRole::dominant));
    role->addItem(QStringLiteral("Peer / Partner"), static_cast<int>(PartnerRole::peer));
    // A new partner most likely plays the other part: a Player adds its Director.
    const PartnerRole likelyRole =
        _services->sync()->role() == ConnectionRole::player ? PartnerRole::dominant : PartnerRole::submissive;
    // Chosen by value, not position. On a device whose link role is player, a new partner starts
    // as dominant, index 1; with any other role as submissive, index 0. Editing a peer selects
    // index 2.
    role->setCurrentIndex(role->findData(static_cast<int>(editing ? contact->role : likelyRole)));
    layout->addWidget(role);
    // When adding there is no such field at all, and _save() takes its absence as no passphrase
    // entered.
    if (editing) {
        layout->addWidget(FormKit::fieldLabel(QStringLiteral("E2EE Shared Passphrase"), form));
        auto* secretRow = new QHBoxLayout;
        secretRow->setSpacing(6);
        auto* secret = new QLineEdit(form);
        secret->setObjectName(QStringLiteral("partnerSecretField"));
        secret->setAccessibleName(QStringLiteral("E2EE Shared Passphrase"));
        secret->setPlaceholderText(QStringLiteral("Shared encryption password"));
        secret->setEchoMode(QLineEdit::Password);
        secret->setText(contact->pairingSecret);
        secretRow->addWidget(secret, 1);
        auto* reveal = new QToolButton(form);
        reveal->setObjectName(QStringLiteral("partnerSecretReveal"));
        reveal->setAccessibleName(QStringLiteral("Show passphrase"));
        reveal->setToolTip(QStringLiteral("Show passphrase"));
        reveal->setAutoRaise(true);
        reveal->setIconSize(QSize(22, 22));
        // Works out the icon, tooltip and spoken name from the echo mode alone, so the three
        // cannot disagree with the field. They name what a click will do: a hidden passphrase
        // offers "Show passphrase".
        const auto updateReveal = [reveal, secret] {
            const bool hidden = secret->echoMode() == QLineEdit::Password;
            reveal->setIcon(Icons::icon(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                                        ThemeRole::textPrimary));
            reveal->setToolTip(hidden ? QStringLiteral("Show passphrase") : QStringLiteral("Hide passphrase"));
            reveal->setAccessibleName(reveal->toolTip());
        };
        updateReveal();
        // With the form as context the connection ends when the form does, and the field and
        // button captured as plain pointers are its children.
        connect(reveal, &QToolButton::clicked, form, [secret, updateReveal] {
            secret->setEchoMode(secret->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
            updateReveal();
        });
        secretRow->addWidget(reveal);
        layout->addLayout(secretRow);
        // A key changed here is changed on this device alone.
        auto* warning = new QLabel(
            QStringLiteral("Both devices must hold the same passphrase: change it on your partner's device too, "
                           "or nothing sent between you can be read."),
            form);
        warning->setObjectName(QStringLiteral("partnerSecretWarning"));
        warning->setWordWrap(true);
        warning->setProperty("role", QStringLiteral("danger"));
        warning->setVisible(false);
        layout->addWidget(warning);
        const QString stored = contact->pairingSecret;
        // Compares the way _save() stores: trimmed, and with an empty field meaning that the old
        // passphrase stays. With "abc" stored, typing " abc " or clearing the field shows no
        // warning, while "abd" does. The field was filled before this connection, so opening the
        // dialog does not trigger it.
        connect(secret, &QLineEdit::textChanged, warning, [warning, stored](const QString& text) {
            warning->setVisible(!text.trimmed().isEmpty() && text.trimmed() != stored);
        });
    }
    dialog->setContent(form);
    QPushButton* cancel = dialog->addButton(QStringLiteral("Cancel"), {}, QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("partnerDialogCancel"));
    QPushButton* save =
        dialog->addActionButton(editing ? QStringLiteral("Save Changes") : QStringLiteral("Send Pairing Request"));
    save->setObjectName(QStringLiteral("partnerDialogSave"));
    dialog->setDefaultButton(save);
    QPointer<OverlayDialog> guard(dialog);
    // The dialog is closed by _save() and not by the click, so a refused code leaves it open with
    // everything that was typed.
    connect(save, &QPushButton::clicked, this, [this, guard, contactId] { _save(guard, contactId); });
    code->setFocus();
    return dialog;
}

// Reads the fields, checks the code and then takes one of two ways: without a contactId it sends a
// pairing request and waits for the outcome, with one it rewrites the stored contact without
// waiting. The guard and the id are held by value because the coroutine can outlast the click that
// started it.
QCoro::Task<void> PartnerDirectoryView::_save(QPointer<OverlayDialog> dialog, std::optional<QString> contactId) {
    if (!dialog)
        co_return;
    QPointer<PartnerDirectoryView> self(this);
    const QString nickname = dialog->findChild<QLineEdit*>(QStringLiteral("partnerNicknameField"))->text().trimmed();
    const QString code =
        PairingCode::normalise(dialog->findChild<QLineEdit*>(QStringLiteral("partnerCodeField"))->text());
    auto* secretField = dialog->findChild<QLineEdit*>(QStringLiteral("partnerSecretField"));
    const QString secret = secretField ? secretField->text().trimmed() : QString();
    const auto role = static_cast<PartnerRole>(
        dialog->findChild<QComboBox*>(QStringLiteral("partnerRoleField"))->currentData().toInt());
    // Tested after normalising, so it goes by what would really be sent. The dialog stays open,
    // without a notice, until a code is entered.
    if (code.isEmpty())
        co_return;
    // Comes before the button is disabled, so that the code can be corrected and saved again.
    if (const std::optional<QString> refusal = _codeRefusal(code, contactId)) {
        FloatingNotice::show(this, *refusal);
        co_return;
    }
    // A disabled button marks a save under way, and a second start ends here. It is never enabled
    // again, because each way out from this point closes the dialog.
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("partnerDialogSave"));
    if (save && !save->isEnabled())
        co_return;
    if (save)
        save->setEnabled(false);

    if (!contactId) {
        SyncService* sync = _services->sync();
        auto sending = sync->pairing()->sendPairingRequest(code, nickname, role);
        const bool sent = co_await sending;
        // Closed whether or not the request went out: after a failure the contact is kept, and its
        // card offers Send Again. Dialog and page are checked separately, since the user may have
        // closed only the dialog and should still get the notice.
        if (dialog)
            dialog->done(true);
        if (!self)
            co_return;
        _showRequestNotice(code, sent);
        co_return;
    }

    // The contact as stored now, not as it was when the dialog opened.
    const std::optional<PartnerContact> stored = _services->partners()->findContactById(*contactId);
    // The contact was deleted while its dialog was open. There is nothing left to update, and the
    // dialog closes without the true that a completed save passes.
    if (!stored) {
        if (dialog)
            dialog->done();
        co_return;
    }
    // An emptied name keeps the stored one, and the passphrase below is treated alike; neither can
    // be cleared through this dialog.
    const QString name = nickname.isEmpty() ? stored->displayName : nickname;
    // Names just the four fields the dialog edits; the others come from the contact as it is
    // stored.
    const PartnerContact updated = stored->copyWith({.displayName = name,
                                                     .pairingCode = code,
                                                     .pairingSecret = secret.isEmpty() ? stored->pairingSecret : secret,
                                                     .role = role});
    _services->partners()->updateContact(updated);
    if (dialog)
        dialog->done(true);
    FloatingNotice::show(this, QStringLiteral("Updated partner \"") + name + u'"');
}

// Shared by _save() and _sendAgain(), so the first attempt and a repeat report in the same words.
// Both pass the normalised code, which may look different from what was typed.
void PartnerDirectoryView::_showRequestNotice(const QString& code, bool sent) {
    FloatingNotice::show(
        this, sent ? QStringLiteral("Sent pairing request to ") + code + QStringLiteral("! Awaiting acceptance...")
                   : QStringLiteral("Pairing request to ") + code +
                         QStringLiteral(" was not delivered. The contact is kept; use \"Send Again\" "
                                        "on its card to try again."));
}

// Repeats the request for a contact that is already stored, with its own code and role, through
// the same call that adding a partner uses.
QCoro::Task<void> PartnerDirectoryView::_sendAgain(QString contactId) {
    QPointer<PartnerDirectoryView> self(this);
    const std::optional<PartnerContact> contact = _services->partners()->findContactById(contactId);
    // Checked afresh because the card can lag behind: a contact that has been deleted or has
    // accepted since needs no further request.
    if (!contact || contact->isAccepted)
        co_return;
    PartnerContactCard* card = cardFor(contactId);
    // The button itself records that a request is out, so the limit holds for each contact
    // separately and two contacts can be asked at once. A refresh reuses the card and does not
    // enable the button. If there is no card, the request is sent all the same.
    auto* button = card ? card->findChild<QPushButton*>(QStringLiteral("partnerCardSendAgain")) : nullptr;
    // One request at a time: a second click while it goes out sends nothing.
    if (button && !button->isEnabled())
        co_return;
    QPointer<QPushButton> guard(button);
    if (button)
        button->setEnabled(false);
    SyncService* sync = _services->sync();
    const QString code = PairingCode::normalise(contact->pairingCode);
    const QString keepName;
    auto sending = sync->pairing()->sendPairingRequest(code, keepName, contact->role);
    const bool sent = co_await sending;
    // Enabled again after success and failure alike; whether the button is still shown is for
    // setContact() to decide. The guard is null if a refresh removed the card during the wait.
    if (guard)
        guard->setEnabled(true);
    if (self)
        _showRequestNotice(code, sent);
}

// Returns the text to show when the code cannot be used, or nothing when it can. New contacts and
// edits go through different checks, and the one for edits is also given the id of the contact
// being edited.
std::optional<QString> PartnerDirectoryView::_codeRefusal(const QString& code,
                                                          const std::optional<QString>& contactId) const {
    if (!contactId)
        return _services->sync()->pairing()->pairingRequestRefusal(code);
    // An edit that keeps the stored code keeps what the contact was paired with.
    const std::optional<PartnerContact> stored = _services->partners()->findContactById(*contactId);
    // Both sides are normalised, so a difference in spelling alone does not count as a new code. A
    // changed nickname, role or passphrase thus passes without the code being examined again.
    if (stored && PairingCode::normalise(stored->pairingCode) == code)
        return std::nullopt;
    // Also reached when the contact has been deleted meanwhile; the code is still checked, and
    // _save() finds out afterwards that the contact is gone.
    return _services->sync()->pairing()->pairingCodeRefusal(code, *contactId);
}
