/*
 * Lets the user pick an order pack, reward pack, quest or quest pack and sends it to the given
 * contact. Each entry point reads its records, stops with a notice when there are none, and
 * otherwise turns them into PickerEntry values, which pickerList() lays out as clickable cards.
 * The dialog is created before the list, because the card clicks are connected with it as their
 * context, and is opened last, once its content is set. A click closes the dialog, builds the
 * payload of that entry and starts sendPayload(), which runs on without the picker.
 */
#include "views/packs/pack_share_pickers.h"

#include "app/app_services.h"
#include "core/utils/text_formats.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "link/chat_link.h"
#include "link/sync_service.h"
#include "views/packs/pack_files.h"
#include "views/packs/pack_kind_style.h"
#include "views/packs/pack_notices.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_dialog_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// Contact and payload are taken by value because the click handler returns without waiting;
// references to its captures could dangle after the first suspension.
QCoro::Task<void> sendPayload(AppServices* services, PartnerContact contact, PackChatPayload payload) {
    // These locals live in the coroutine frame until the send has finished, so the link may refer
    // to them for as long as it runs.
    const std::optional<QString> noImage;
    const std::optional<QString> packType = payload.packType;
    const std::optional<QString> packTitle = payload.packTitle;
    const std::optional<qint64> count = payload.packItemCount;
    const std::optional<QString> packData = payload.packData;
    const QString text = payload.chatText;
    auto sending = services->sync()->chatLink()->send(contact, text, noImage, packType, packTitle, count, packData);
    co_await sending;
}

// Reduces the four record types to one shape, so that the card and list code need not know which
// type they show.
struct PickerEntry {
    QString id;
    QString title;
    QString detail;
    // Called on the click, so a payload is built only for the chosen record and not for each card
    // when the picker opens.
    std::function<PackChatPayload()> payload;
};

// The card is a button without text of its own; labels in a layout on top of it allow a bold
// title, a caption and an icon at the right.
QPushButton* pickerCard(const PickerEntry& entry, const QColor& accent, QWidget* parent) {
    auto* card = new QPushButton(parent);
    card->setObjectName(QStringLiteral("packPickerCard"));
    card->setProperty("recordId", entry.id);
    card->setProperty("variant", QStringLiteral("tonal"));
    card->setAccessibleName(entry.title);
    card->setCursor(Qt::PointingHandCursor);
    // The button's own padding is removed so that the layout margins below alone set the inner
    // spacing.
    card->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; text-align: left; }"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(entry.title, card);
    // Record titles may contain anything, and a QLabel left on automatic detection would render
    // markup found in them.
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // The labels lie over the button, so mouse events must pass through them for hover and clicks
    // to reach the card.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    auto* detail = new QLabel(entry.detail, card);
    detail->setTextFormat(Qt::PlainText);
    detail->setProperty("role", QStringLiteral("caption"));
    detail->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    auto* send = new QLabel(card);
    // Drawn at the screen's pixel ratio, so the 20 px icon stays sharp on high-density displays.
    send->setPixmap(Icons::pixmap(QStringLiteral("send"), accent, 20, card->devicePixelRatioF()));
    send->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(send, 0, Qt::AlignVCenter);
    // A QPushButton takes its size hint from its own text and icon, which are unset here, and not
    // from its layout. Without a minimum the card would be too low for its two lines. listHeight()
    // counts on this value.
    card->setMinimumHeight(58);
    return card;
}

QWidget* pickerList(const QList<PickerEntry>& entries, const QColor& accent, OverlayDialog* dialog,
                    AppServices* services, const PartnerContact& contact) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->setSpacing(8);
    for (const PickerEntry& entry : entries) {
        QPushButton* card = pickerCard(entry, accent, body);
        layout->addWidget(card);
        // Copied out of the entry so that the handler owns it; the caller's list of entries is
        // gone by the time a card is clicked.
        const auto payload = entry.payload;
        // With the dialog as context object, the connection ends when the dialog is destroyed.
        QObject::connect(card, &QPushButton::clicked, dialog, [dialog, services, contact, payload] {
            dialog->done(true);
            sendPayload(services, contact, payload());
        });
    }
    // Takes up the spare height, so that a few cards stay together at the top instead of spreading
    // out.
    layout->addStretch(1);
    scroll->setWidget(body);
    return scroll;
}

// Centres the lines vertically between two stretches; the first is styled as a heading and any
// further ones as secondary text.
QWidget* emptyTab(const QStringList& lines) {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->addStretch(1);
    for (int i = 0; i < lines.size(); ++i) {
        auto* label = new QLabel(lines[i], tab);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setProperty("role", i == 0 ? QStringLiteral("heading") : QStringLiteral("secondary"));
        layout->addWidget(label);
    }
    layout->addStretch(1);
    return tab;
}

// Builds the dialog with its Cancel button but does not show it; the caller sets the content and
// then passes it to OverlayDialogHost.
OverlayDialog* openPicker(QWidget* context, const QString& title, const QString& icon, const QColor& accent) {
    auto* dialog = new OverlayDialog(title);
    dialog->setObjectName(QStringLiteral("packPicker"));
    dialog->setTitleIcon(icon, accent);
    dialog->addButton(QStringLiteral("Cancel"), {}, QStringLiteral("text"))
        ->setObjectName(QStringLiteral("packPickerCancel"));
    return dialog;
}

// Each entry takes 66 px, the 58 px card plus 8 px of spacing. Two entries give 132 px, while five
// or twelve both give 330 px, and longer lists scroll. If the card height or the spacing changes,
// this must follow.
int listHeight(qsizetype count) { return int(std::min<qsizetype>(count, 5) * 66); }

}  // namespace

OverlayDialog* PackSharePickers::showSendOrderPackPicker(QWidget* context, AppServices* services,
                                                         const PartnerContact& contact) {
    const QList<OrderPack> packs = services->engine()->packs();
    if (packs.isEmpty()) {
        PackNotices::show(context, QStringLiteral("No order packs available to share."));
        return nullptr;
    }
    const PackKindStyle style = PackKindStyle::of(QStringLiteral("orderPack"));
    OverlayDialog* dialog = openPicker(context, QStringLiteral("Share Order Pack"), style.icon, style.colour);
    QList<PickerEntry> entries;
    // Each payload function holds its own copy of the pack, so the pack is sent as it was when the
    // picker opened, even if it is edited or removed meanwhile.
    for (const OrderPack& pack : packs)
        entries.append(
            {pack.id, pack.title,
             TextFormats::count(pack.orders.size(), QStringLiteral("Directive"), QStringLiteral("Directives")) +
                 QStringLiteral(" • by ") + pack.author,
             [pack] { return PackFiles::chatPayload(pack); }});
    QWidget* list = pickerList(entries, style.colour, dialog, services, contact);
    list->setMinimumHeight(listHeight(entries.size()));
    dialog->setContent(list);
    OverlayDialogHost::of(context)->open(dialog);
    return dialog;
}

OverlayDialog* PackSharePickers::showSendRewardPackPicker(QWidget* context, AppServices* services,
                                                          const PartnerContact& contact) {
    const QList<RewardPack> packs = services->engine()->rewardPacks();
    if (packs.isEmpty()) {
        PackNotices::show(context, QStringLiteral("No reward packs available to share."));
        return nullptr;
    }
    const PackKindStyle style = PackKindStyle::of(QStringLiteral("rewardPack"));
    // Only the colour comes from the kind's style here; the icon is named directly.
    OverlayDialog* dialog =
        openPicker(context, QStringLiteral("Share Reward Pack"), QStringLiteral("shopping_bag"), style.colour);
    QList<PickerEntry> entries;
    for (const RewardPack& pack : packs)
        entries.append({pack.id, pack.title,
                        TextFormats::count(pack.rewards.size(), QStringLiteral("Privilege & Reward"),
                                           QStringLiteral("Privileges & Rewards")) +
                            QStringLiteral(" • by ") + pack.author,
                        [pack] { return PackFiles::chatPayload(pack); }});
    QWidget* list = pickerList(entries, style.colour, dialog, services, contact);
    list->setMinimumHeight(listHeight(entries.size()));
    dialog->setContent(list);
    OverlayDialogHost::of(context)->open(dialog);
    return dialog;
}

OverlayDialog* PackSharePickers::showSendQuestPackPicker(QWidget* context, AppServices* services,
                                                         const PartnerContact& contact) {
    const QList<Quest> quests = services->quests()->allQuests();
    const QList<QuestPack> packs = services->quests()->questPacks();
    // Gives up only when both lists are empty; if just one is, its tab stays and shows a message
    // instead of cards.
    if (quests.isEmpty() && packs.isEmpty()) {
        PackNotices::show(context, QStringLiteral("No quests or quest packs available to share."));
        return nullptr;
    }
    const PackKindStyle style = PackKindStyle::of(QStringLiteral("quest"));
    OverlayDialog* dialog = openPicker(context, QStringLiteral("Share Quest or Quest Pack"), style.icon, style.colour);
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("packPickerTabs"));
    // Fixed at 356 px whatever the number of entries, so the tab area keeps its height when the
    // user switches between a long and a short list.
    tabs->setFixedHeight(320 + 36);
    QList<PickerEntry> questEntries;
    for (const Quest& quest : quests)
        questEntries.append({quest.id, quest.title,
                             TextFormats::steps(quest.steps.size()) + QStringLiteral(" • ") + quest.category,
                             [quest] { return PackFiles::chatPayload(quest); }});
    QList<PickerEntry> packEntries;
    for (const QuestPack& pack : packs)
        packEntries.append({pack.id, pack.title,
                            TextFormats::count(pack.quests.size(), QStringLiteral("Quest"), QStringLiteral("Quests")) +
                                QStringLiteral(" • by ") + pack.author,
                            [pack] { return PackFiles::chatPayload(pack); }});
    // With three quests and no packs, this tab lists three cards and the next one shows its two
    // lines of text.
    tabs->addTab(questEntries.isEmpty() ? emptyTab({QStringLiteral("No quests found.")})
                                        : pickerList(questEntries, style.colour, dialog, services, contact),
                 QStringLiteral("Individual Quests"));
    tabs->addTab(packEntries.isEmpty()
                     ? emptyTab({QStringLiteral("No crafted quest packs yet."),
                                 QStringLiteral("You can package single quests or create packs in the Quest Studio.")})
                     : pickerList(packEntries, style.colour, dialog, services, contact),
                 QStringLiteral("Quest Packs"));
    dialog->setContent(tabs);
    OverlayDialogHost::of(context)->open(dialog);
    return dialog;
}
