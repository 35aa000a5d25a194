/*
 * Asks who should receive a quest and sends it there, reporting the outcome as a notice. The
 * constructor copies the quest and reads the contacts and the active partner; the combo box then
 * only changes the chosen contact. Confirming runs dispatch(), which checks that contact once
 * more, closes the dialog and hands copies of everything to a coroutine. The coroutine outlives
 * the dialog, so it shows its notice over the widget the dialog was opened from.
 */
#include "views/director/quests/quest_dispatch_dialog.h"

#include "app/app_services.h"
#include "core/utils/text_formats.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "views/director/delivery_notices.h"
#include "views/director/director_palette.h"
#include "views/director/quests/quest_form.h"
#include "widgets/floating_notice.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/theme_colors.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The choice starts as the active partner, independent of the contact list, so it is set even when
// no combo box is built or no entry matches it.
QuestDispatchDialog::QuestDispatchDialog(QWidget* context, AppServices* services, const Quest& quest)
    : OverlayDialog(QStringLiteral("Dispatch Quest Playlist")),
      _context(context),
      _services(services),
      _quest(quest),
      _contacts(services->partners()->unblockedContacts()),
      _chosen(services->partners()->activePartner()) {
    setObjectName(QStringLiteral("questDispatchDialog"));
    setTitleIcon(QStringLiteral("send"), DirectorPalette::colour(Accent::purple));
    setText(
        QStringLiteral("Dispatch \"%1\" (%2) to your submissive:")
            .arg(quest.title, TextFormats::count(quest.steps.size(), QStringLiteral("step"), QStringLiteral("steps"))));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Without contacts _recipients stays null, which recipientBox() passes on to its callers.
    // Confirming still works and goes to the active partner held in _chosen.
    if (_contacts.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("No paired partners found. Will broadcast to paired channel."), content);
        none->setObjectName(QStringLiteral("questDispatchNoPartners"));
        none->setWordWrap(true);
        none->setProperty("role", QStringLiteral("secondary"));
        layout->addWidget(none);
    } else {
        layout->addWidget(QuestForm::caption(QStringLiteral("Select Recipient"), content));
        _recipients = new QComboBox(content);
        _recipients->setObjectName(QStringLiteral("questDispatchRecipient"));
        _recipients->setAccessibleName(QStringLiteral("Select Recipient"));
        _recipients->setPlaceholderText(QStringLiteral("Select Recipient"));
        // Stays -1 when no entry has the active partner's id. The box then shows its placeholder,
        // while _chosen still holds that partner and is what gets dispatched until the user picks
        // an entry.
        int chosenIndex = -1;
        for (int i = 0; i < _contacts.size(); ++i) {
            const PartnerContact& contact = _contacts[i];
            _recipients->addItem(QStringLiteral("%1 (%2)").arg(contact.displayName, contact.pairingCode), contact.id);
            if (contact.id == _chosen.id)
                chosenIndex = i;
        }
        // This device itself or a blocked active partner is not among the entries.
        _recipients->setCurrentIndex(chosenIndex);
        // activated fires for a user's pick only, not for setCurrentIndex, so preselecting an
        // entry or none leaves _chosen as it was. Entries were added in the order of _contacts, so
        // the index fits both.
        connect(_recipients, &QComboBox::activated, this, [this](int index) {
            if (index >= 0 && index < _contacts.size())
                _chosen = _contacts[index];
        });
        layout->addWidget(_recipients);
    }
    setContent(content);
    QPushButton* cancel = addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("questDispatchCancel"));
    QPushButton* confirm = addActionButton(QStringLiteral("Dispatch Quest"));
    confirm->setObjectName(QStringLiteral("questDispatchConfirm"));
    confirm->setIcon(Icons::icon(QStringLiteral("send"), ThemeRole::onPrimary));
    setDefaultButton(confirm);
    connect(confirm, &QPushButton::clicked, this, &QuestDispatchDialog::dispatch);
}

QuestDispatchDialog* QuestDispatchDialog::open(QWidget* context, AppServices* services, const Quest& quest) {
    auto* dialog = new QuestDispatchDialog(context, services, quest);
    OverlayDialogHost::of(context)->open(dialog);
    return dialog;
}

// Does nothing once the dialog is closed, so a second click cannot send the quest twice. An
// unreachable recipient leaves the dialog open for another choice.
void QuestDispatchDialog::dispatch() {
    if (!isOpen())
        return;
    // The notice needs a widget that is still there after this dialog has closed. The parent is
    // asked for now, as a fallback for a context that is already gone.
    QPointer<QWidget> where(_context ? _context.data() : parentWidget());
    AppServices* services = _services;
    const Quest quest = _quest;
    // The contact was read when the dialog opened; this looks it up again at the moment of sending
    // and yields the contact to use from here on.
    const std::optional<PartnerContact> reachable = deliverynotice::stillReachable(services, _chosen);
    if (!reachable) {
        // Nothing goes to whoever is active instead.
        FloatingNotice::show(window(), deliverynotice::unreachable(_chosen.displayName));
        return;
    }
    const PartnerContact recipient = *reachable;
    // Everything the delivery needs was copied into locals above, so no member is read after the
    // dialog closes.
    done(QStringLiteral("dispatch"));
    _dispatchAndReport(where, services, quest, recipient);  // not waited for
}

// Static and with its parameters by value: the coroutine's frame owns the quest and the recipient,
// and nothing in it refers to the dialog, which may be destroyed while the relay's answer is
// awaited.
QCoro::Task<void> QuestDispatchDialog::_dispatchAndReport(QPointer<QWidget> where, AppServices* services, Quest quest,
                                                          PartnerContact recipient) {
    const QString title = quest.title;
    const bool empty = quest.steps.isEmpty();
    bool started = false;
    // The link reports through `started` whether sending began. The variable lives in the
    // coroutine's frame, so the pointer stays valid across the wait below. `services` is not used
    // after that wait.
    auto delivering = services->sync()->orderLink()->deliverQuestToPlayer(quest, recipient, &started);
    // Like a directive's dispatch: the notice waits for the relay's answer.
    const bool delivered = co_await delivering;
    // The window may have been closed during the wait; then there is nowhere to show a notice and
    // the outcome is dropped.
    if (!where)
        co_return;
    // The order matters: an empty quest is named as the reason before the result is looked at.
    // After that, `started` separates a quest the relay did not take from one that was never sent.
    if (empty)
        FloatingNotice::show(where, QStringLiteral("\"%1\" has no steps and cannot be dispatched.").arg(title));
    else if (delivered)
        FloatingNotice::show(where, QStringLiteral("Dispatched quest \"%1\" to %2!").arg(title, recipient.displayName));
    else if (started)
        FloatingNotice::show(where, QStringLiteral("Quest \"%1\" was not delivered to %2: the relay did not take it.")
                                        .arg(title, recipient.displayName));
    else
        FloatingNotice::show(
            where, QStringLiteral("Could not dispatch quest \"%1\" to %2.").arg(title, recipient.displayName));
}
