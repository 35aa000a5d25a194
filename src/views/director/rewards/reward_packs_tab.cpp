/*
 * Shows the installed reward packs as a scrolling column of cards below a header with totals and
 * the create and import buttons. refresh() reads the packs from the order engine and hands them to
 * the card list, which makes cards through _makeCard() and refills existing ones through
 * setPack(). A card reports an action with nothing but a pack id; the handler here passes that id
 * on or looks the pack up again. Changes go to the engine, the studio page or RewardPackFiles, and
 * the tab shows them at the next refresh().
 */
#include "views/director/rewards/reward_packs_tab.h"

#include "app/app_services.h"
#include "core/utils/text_formats.h"
#include "domain/order_engine.h"
#include "views/director/rewards/reward_pack_card.h"
#include "views/director/rewards/reward_studio_view.h"
#include "views/packs/reward_pack_files.h"
#include "widgets/card.h"
#include "widgets/card_list_impl.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/theme_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Searches the engine's list for the id and returns a copy, which stays valid when that list
// changes later. An unknown id gives nullopt, the normal answer for a pack that has been removed
// meanwhile.
std::optional<RewardPack> installedPack(AppServices* services, const QString& id) {
    for (const RewardPack& pack : services->engine()->rewardPacks())
        if (pack.id == id)
            return pack;
    return std::nullopt;
}

}  // namespace

// _cards is built from _list, so _list has to be declared, and thereby initialised, before it. The
// lambda with _makeCard() runs only when cards are updated, by which time the content widget
// exists.
RewardPacksTab::RewardPacksTab(AppServices* services, QWidget* parent)
    : QScrollArea(parent),
      _services(services),
      _list(new QVBoxLayout),
      _cards(
          _list, [this](const RewardPack& pack) { return _makeCard(pack); },
          [](RewardPackCard* card, const RewardPack& pack) { card->setPack(pack); }) {
    setObjectName(QStringLiteral("rewardPacksTab"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 24);
    layout->setSpacing(12);
    // Must come before the first refresh(), because _makeCard() takes widget() as the parent of
    // new cards.
    setWidget(content);

    auto* header = new Card(content);
    header->setObjectName(QStringLiteral("rewardPacksHeader"));
    auto* heading = new QLabel(QStringLiteral("Privilege Packs & Economies"), header);
    heading->setProperty("role", QStringLiteral("heading"));
    header->body()->addWidget(heading);
    _summary = new QLabel(header);
    _summary->setObjectName(QStringLiteral("rewardPacksSummary"));
    _summary->setProperty("role", QStringLiteral("secondary"));
    _summary->setWordWrap(true);
    header->body()->addWidget(_summary);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* create = new QPushButton(QStringLiteral("Create Pack"), header);
    create->setObjectName(QStringLiteral("rewardCreatePack"));
    create->setAccessibleName(QStringLiteral("Create Pack"));
    create->setIcon(Icons::icon(QStringLiteral("add"), ThemeRole::onPrimary));
    auto* import = new QPushButton(QStringLiteral("Import"), header);
    import->setObjectName(QStringLiteral("rewardImport"));
    import->setAccessibleName(QStringLiteral("Import"));
    import->setProperty("variant", QStringLiteral("outlined"));
    import->setIcon(Icons::icon(QStringLiteral("download"), ThemeRole::primary));
    buttons->addWidget(create, 1);
    buttons->addWidget(import, 1);
    header->body()->addSpacing(4);
    header->body()->addLayout(buttons);
    layout->addWidget(header);

    _empty = new QLabel(QStringLiteral("No reward packs yet. Create one or import a .rewardpack file."), content);
    _empty->setObjectName(QStringLiteral("rewardPacksEmpty"));
    _empty->setProperty("role", QStringLiteral("secondary"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    layout->addWidget(_empty);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(12);
    // _list was created without a parent; adding it here hands it to the content's layout, which
    // deletes it from then on.
    layout->addLayout(_list);
    // Takes up the spare height, so a few cards stay at the top instead of spreading over the
    // page.
    layout->addStretch(1);

    connect(create, &QPushButton::clicked, this, &RewardPacksTab::createPack);
    connect(import, &QPushButton::clicked, this, &RewardPacksTab::showImportDialog);
    // The first fill needs the summary label, the empty notice and the card layout, so it closes
    // the constructor.
    refresh();
}

RewardPacksTab::~RewardPacksTab() = default;

// TextFormats::count gets both the singular and the plural noun for each number. The two results
// are put in by one arg() call.
QString RewardPacksTab::summaryText(qsizetype rewardCount, qsizetype enabledPackCount) {
    return QStringLiteral("%1 active across %2")
        .arg(TextFormats::count(rewardCount, QStringLiteral("reward"), QStringLiteral("rewards")),
             TextFormats::count(enabledPackCount, QStringLiteral("enabled pack"), QStringLiteral("enabled packs")));
}

// This class connects to no engine signal, so whoever owns the tab has to call this after the
// packs change. Calling it without a change is harmless: the summary is compared first and the
// cards are matched by id.
void RewardPacksTab::refresh() {
    const OrderEngine* engine = _services->engine();
    const QList<RewardPack>& packs = engine->rewardPacks();
    const qsizetype enabled =
        std::count_if(packs.begin(), packs.end(), [](const RewardPack& p) { return p.isEnabled; });
    // The two numbers have different sources: the rewards are those the engine lists in rewards(),
    // the packs are counted here by their isEnabled flag.
    const QString summary = summaryText(engine->rewards().size(), enabled);
    if (_summary->text() != summary)
        _summary->setText(summary);
    _empty->setVisible(packs.isEmpty());
    // The id is the key that ties a card to its pack. A card that is kept goes through setPack(),
    // which leaves it open or closed as it was.
    _cards.update(packs, [](const RewardPack& pack) { return pack.id; });
}

RewardPackCard* RewardPacksTab::_makeCard(const RewardPack& pack) {
    auto* card = new RewardPackCard(pack, widget());
    connect(card, &RewardPackCard::toggleRequested, this, &RewardPacksTab::togglePack);
    connect(card, &RewardPackCard::editRequested, this, &RewardPacksTab::editPack);
    connect(card, &RewardPackCard::exportRequested, this, &RewardPacksTab::exportPack);
    connect(card, &RewardPackCard::sendRequested, this, &RewardPacksTab::sendPack);
    connect(card, &RewardPackCard::deleteRequested, this, &RewardPacksTab::deletePack);
    return card;
}

// Only asks the engine to flip the flag; the card gets its new state through refresh(), not from
// here.
void RewardPacksTab::togglePack(const QString& packId) {
    if (installedPack(_services, packId))
        _services->engine()->toggleRewardPackEnabled(packId);
    else
        refresh();  // the card outlived its pack; put the switch back
}

// The studio gets a copy of the pack as it is stored now, not the one the card holds. If the pack
// is gone, nothing opens.
void RewardPacksTab::editPack(const QString& packId) {
    const std::optional<RewardPack> pack = installedPack(_services, packId);
    if (pack)
        RewardStudioView::push(this, _services, pack);
}

// Without a pack the studio starts with empty fields and creates a new id when it saves.
void RewardPacksTab::createPack() { RewardStudioView::push(this, _services, std::nullopt); }

void RewardPacksTab::exportPack(const QString& packId) { RewardPackFiles::exportPack(this, _services, packId); }

void RewardPacksTab::sendPack(const QString& packId) { RewardPackFiles::sendViaChat(this, _services, packId); }

void RewardPacksTab::showImportDialog() { RewardPackFiles::showImportSheet(this, _services); }

// Looks the pack up first, both to name it in the question and to ask nothing about a pack that no
// longer exists. The method returns while the question is still open; the deletion follows from
// its finished signal.
void RewardPacksTab::deletePack(const QString& packId) {
    const std::optional<RewardPack> pack = installedPack(_services, packId);
    if (!pack)
        return;
    OverlayDialog* question = OverlayDialog::open(this, QStringLiteral("Delete \"%1\"?").arg(pack->title),
                                                  QStringLiteral("This will permanently delete this reward pack."));
    question->setObjectName(QStringLiteral("rewardDeleteQuestion"));
    question->addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"))
        ->setObjectName(QStringLiteral("rewardDeleteCancel"));
    // "delete" is the one result the handler below acts on. Cancel carries an invalid QVariant,
    // which cannot match it.
    question->addButton(QStringLiteral("Delete"), QStringLiteral("delete"), QStringLiteral("danger"))
        ->setObjectName(QStringLiteral("rewardDeleteConfirm"));
    AppServices* services = _services;
    // The engine is the context object and the lambda captures no pointer to the tab, so the
    // answer does not rely on the tab still existing. packId is captured by value because the
    // reference passed in does not outlast this call.
    connect(question, &OverlayDialog::finished, services->engine(), [services, packId](const QVariant& result) {
        if (result.toString() == QStringLiteral("delete"))
            services->engine()->deleteRewardPack(packId);
    });
}
