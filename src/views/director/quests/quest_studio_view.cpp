/*
 * Shows the quest packs and the quest library as two lists of cards and turns their buttons into
 * dialogs or calls to the quest service. Data flows one way: refresh reads both lists from the
 * service, stores the quests and hands the ids to the card column, which calls back into this view
 * to create or fill a card for a row. Those callbacks index the stored quests, so the stored list
 * and the column's rows must stay in step. User actions travel back by id, and the record is
 * looked up again before a dialog opens on it. The view does not edit its lists itself but waits
 * for the service's changed signal.
 */
#include "views/director/quests/quest_studio_view.h"

#include "app/app_services.h"
#include "domain/quest_service.h"
#include "views/director/accent_button.h"
#include "views/director/accent_label.h"
#include "views/director/quests/quest_card.h"
#include "views/director/quests/quest_dispatch_dialog.h"
#include "views/director/quests/quest_editor.h"
#include "views/director/quests/quest_icon_button.h"
#include "views/director/quests/quest_import_dialog.h"
#include "views/director/quests/quest_pack_card.h"
#include "views/director/quests/quest_pack_editor.h"
#include "views/director/quests/quest_transfer.h"
#include "views/packs/pack_export_dialog.h"
#include "views/packs/pack_send_dialog.h"
#include "widgets/card.h"
#include "widgets/card_column.h"
#include "widgets/card_list_impl.h"
#include "widgets/draggable_dialog.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Gap between quest cards, handed to the column, which places the cards itself rather than through
// a layout of this view.
constexpr int kQuestCardSpacing = 10;
// A quest card with its chips, description and actions, before one was measured.
constexpr int kEstimatedQuestCardHeight = 200;

// The hub icon of the header card, in the theme's primary colour.
QLabel* headerIcon(QWidget* parent) {
    // The colour is given as a function, so it is looked up in the palette when the icon asks and
    // not fixed here.
    auto* icon = new IconLabel(
        QStringLiteral("dashboard"), [] { return DirectorPalette::colour(Accent::primary); }, 32, parent);
    icon->setFixedSize(40, 40);
    return icon;
}

}  // namespace

// The pack list layout is declared before the card list in the class, so it already exists when
// the card list receives it. The two callbacks create a card for a new pack and refill an existing
// one. They capture this view and first run from refresh at the end of the constructor, once the
// section that parents the cards is there.
QuestStudioView::QuestStudioView(AppServices* services, QWidget* parent)
    : QWidget(parent),
      _services(services),
      _packList(new QVBoxLayout),
      _packs(
          _packList, [this](const QuestPack& pack) { return _makePackCard(pack); },
          [](QuestPackCard* card, const QuestPack& pack) { card->setPack(pack); }) {
    setObjectName(QStringLiteral("questStudioView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 12, 12, 8);
    headerRow->setSpacing(4);
    // A title longer than a narrow window goes on two lines rather than being cut.
    auto* title = new WrappingLabel(QStringLiteral("Director Quest Studio"), header);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setObjectName(QStringLiteral("questStudioTitle"));
    title->setProperty("role", QStringLiteral("title"));
    headerRow->addWidget(title, 1);
    auto* importButton =
        new QuestIconButton(QStringLiteral("upload"), QStringLiteral("Import Quest or Pack (.questpack)"),
                            QStringLiteral("questStudioImport"), Accent::primary, header, 24);
    auto* craftButton = new QuestIconButton(QStringLiteral("folder_copy"), QStringLiteral("Craft New Quest Pack"),
                                            QStringLiteral("questStudioCraftPack"), Accent::purple, header, 24);
    auto* createButton = new QuestIconButton(QStringLiteral("add"), QStringLiteral("Create New Quest"),
                                             QStringLiteral("questStudioCreate"), Accent::primary, header, 24);
    headerRow->addWidget(importButton);
    headerRow->addWidget(craftButton);
    headerRow->addWidget(createButton);
    layout->addWidget(header);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("questStudioScroll"));
    // The content takes the viewport's width, which lets texts wrap instead of needing the
    // horizontal bar that is switched off below.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(_scroll);
    // It paints nothing of its own and grows at the foot as the column learns
    // its cards' heights: only what a resize uncovers needs painting.
    inner->setAttribute(Qt::WA_StaticContents);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 4, 16, 24);
    column->setSpacing(12);

    auto* intro = new Card(inner);
    intro->setObjectName(QStringLiteral("questStudioHeaderCard"));
    auto* introRow = new QHBoxLayout;
    introRow->setSpacing(12);
    introRow->addWidget(headerIcon(intro), 0, Qt::AlignTop);
    auto* introTexts = new QVBoxLayout;
    introTexts->setSpacing(4);
    auto* introHeading = new QLabel(QStringLiteral("Chained Directive Playlists & Packs"), intro);
    introHeading->setProperty("role", QStringLiteral("heading"));
    introHeading->setWordWrap(true);
    introTexts->addWidget(introHeading);
    auto* introLine = new QLabel(QStringLiteral("Craft individual quest chains or bundle them into full packs to share "
                                                "seamlessly via encrypted chat."),
                                 intro);
    introLine->setProperty("role", QStringLiteral("caption"));
    introLine->setWordWrap(true);
    introTexts->addWidget(introLine);
    introRow->addLayout(introTexts, 1);
    auto* craftPack = new AccentButton(QStringLiteral("Craft Pack"), Accent::purple, true, intro);
    craftPack->setObjectName(QStringLiteral("questStudioHeaderCraftPack"));
    introRow->addWidget(craftPack, 0, Qt::AlignVCenter);
    intro->body()->addLayout(introRow);
    column->addWidget(intro);

    // Heading and pack cards share one container, so refresh can hide both with a single call when
    // there are no packs.
    _packsSection = new QWidget(inner);
    auto* packsColumn = new QVBoxLayout(_packsSection);
    packsColumn->setContentsMargins(0, 8, 0, 0);
    packsColumn->setSpacing(10);
    // Both headings start empty because their texts carry counts, which refresh fills in.
    _packsHeading = new AccentLabel({}, Accent::purple, _packsSection);
    _packsHeading->setObjectName(QStringLiteral("questPacksHeading"));
    _packsHeading->setExtraStyle(QStringLiteral("font-size: 12px; bold"));
    packsColumn->addWidget(_packsHeading);
    _packList->setContentsMargins(0, 0, 0, 0);
    _packList->setSpacing(10);
    // Gives the layout made in the initialiser list its place and its owner.
    packsColumn->addLayout(_packList);
    column->addWidget(_packsSection);

    _questsHeading = new AccentLabel({}, Accent::primary, inner);
    _questsHeading->setObjectName(QStringLiteral("questsHeading"));
    _questsHeading->setExtraStyle(QStringLiteral("font-size: 12px; bold"));
    column->addSpacing(8);
    column->addWidget(_questsHeading);
    // The first callback builds a card for a row and the second refills a card for a row, both
    // reading the stored quests at that index. The cast holds because the first callback creates
    // nothing but quest cards. The estimated height stands in for cards that have not been
    // measured yet.
    _questColumn = new CardColumn(
        _scroll, [this](qsizetype row) -> QWidget* { return _makeQuestCard(_quests.at(row)); },
        [this](QWidget* card, qsizetype row) { static_cast<QuestCard*>(card)->setQuest(_quests.at(row)); },
        kQuestCardSpacing, kEstimatedQuestCardHeight, inner);
    _questColumn->setObjectName(QStringLiteral("questColumn"));
    column->addWidget(_questColumn);
    // Takes up spare height, so a short library stays at the top of the view instead of spreading
    // out.
    column->addStretch(1);
    _scroll->setWidget(inner);
    layout->addWidget(_scroll, 1);

    // The lambdas here drop the checked flag that clicked carries and call without an id, which
    // for the two editors means a new record.
    connect(importButton, &QToolButton::clicked, this, [this] { openImport(); });
    connect(craftButton, &QToolButton::clicked, this, [this] { openPackEditor(); });
    connect(craftPack, &QPushButton::clicked, this, [this] { openPackEditor(); });
    connect(createButton, &QToolButton::clicked, this, [this] { openQuestEditor(); });
    // With this view as the receiver, Qt ends the connection when the view is destroyed, so a
    // later announcement cannot reach it.
    connect(_services->quests(), &QuestService::changed, this, &QuestStudioView::refresh);
    // Comes last because it uses the headings, the packs section and the quest column, all of
    // which must exist.
    refresh();
}

QuestStudioView::~QuestStudioView() = default;

// Can be called at any time and as often as needed: it takes the full state from the service and
// keeps nothing from the previous call except the cards that the ids match.
void QuestStudioView::refresh() {
    QuestService* service = _services->quests();
    const QList<QuestPack> packs = service->questPacks();
    const QList<Quest> quests = service->allQuests();
    _packsSection->setVisible(!packs.isEmpty());
    const QString packsText = QStringLiteral("CRAFTED QUEST PACKS (%1)").arg(packs.size());
    // The text depends on the count alone, so a renamed pack leaves the heading untouched.
    if (_packsHeading->text() != packsText)
        _packsHeading->setText(packsText);
    const QString questsText = QStringLiteral("QUEST PLAYLISTS (%1)").arg(quests.size());
    if (_questsHeading->text() != questsText)
        _questsHeading->setText(questsText);
    // The id identifies a card across updates: a pack that was edited keeps its card and has it
    // refilled. Packs go in directly, while quests go through the column, which needs their ids
    // and nothing more.
    _packs.update(packs, [](const QuestPack& pack) { return pack.id; });
    QStringList ids;
    ids.reserve(quests.size());
    for (const Quest& quest : quests)
        ids.append(quest.id);
    // The quests must be stored before the rows are set, since the column's callbacks read them by
    // row. If a library grew from 5 to 6 quests and the order were reversed, asking for row 5
    // would reach past the end of the old list.
    _quests = quests;
    _questColumn->setRows(ids);
}

bool QuestStudioView::isComplete() const { return _questColumn->coversViewport(); }

// The column is the card's parent. The signals bring the quest's id, so the connections stay right
// when the card is later refilled with another quest.
QuestCard* QuestStudioView::_makeQuestCard(const Quest& quest) {
    auto* card = new QuestCard(quest, _questColumn);
    connect(card, &QuestCard::sendRequested, this, [this](const QString& id) { sendQuest(id); });
    connect(card, &QuestCard::exportRequested, this, [this](const QString& id) { exportQuest(id); });
    connect(card, &QuestCard::editRequested, this, [this](const QString& id) { openQuestEditor(id); });
    connect(card, &QuestCard::deleteRequested, this, &QuestStudioView::deleteQuest);
    connect(card, &QuestCard::dispatchRequested, this, [this](const QString& id) { openDispatch(id); });
    return card;
}

QuestPackCard* QuestStudioView::_makePackCard(const QuestPack& pack) {
    // The parent is the packs section, so the card is hidden along with the heading.
    auto* card = new QuestPackCard(pack, _packsSection);
    connect(card, &QuestPackCard::sendRequested, this, [this](const QString& id) { sendPack(id); });
    connect(card, &QuestPackCard::exportRequested, this, [this](const QString& id) { exportPack(id); });
    connect(card, &QuestPackCard::editRequested, this, [this](const QString& id) { openPackEditor(id); });
    connect(card, &QuestPackCard::deleteRequested, this, &QuestStudioView::deletePack);
    return card;
}

QList<QuestCard*> QuestStudioView::questCards() const {
    QList<QuestCard*> cards;
    // The column hands out plain widgets. The cast is valid because _makeQuestCard is its one
    // source of cards.
    for (QWidget* card : _questColumn->cards())
        cards.append(static_cast<QuestCard*>(card));
    return cards;
}

QStringList QuestStudioView::questIds() const { return _questColumn->rowIds(); }

void QuestStudioView::scrollToQuest(const QString& questId) { _questColumn->scrollToRow(questId); }

QList<QuestPackCard*> QuestStudioView::packCards() const { return _packs.cards(); }
QuestCard* QuestStudioView::questCard(const QString& questId) const {
    // A quest can be in the library without having a card, so callers must expect null. A null
    // pointer stays null through the cast.
    return static_cast<QuestCard*>(_questColumn->card(questId));
}
QuestPackCard* QuestStudioView::packCard(const QString& packId) const { return _packs.card(packId); }

// Without an id the editor opens for a new quest. An id that is no longer in the library gives
// nullptr.
QWidget* QuestStudioView::openQuestEditor(const std::optional<QString>& questId) {
    std::optional<Quest> quest;
    if (questId) {
        quest = QuestTransfer::findQuest(_services, *questId);
        // Without this check a vanished quest would reach the editor as an empty optional, which
        // is the same as asking for a new quest.
        if (!quest)
            return nullptr;
    }
    return QuestEditor::open(this, _services, quest);
}

// Follows the same rule as the quest editor: no id means a new pack, an unknown id opens nothing.
QWidget* QuestStudioView::openPackEditor(const std::optional<QString>& packId) {
    std::optional<QuestPack> pack;
    if (packId) {
        pack = QuestTransfer::findPack(_services, *packId);
        if (!pack)
            return nullptr;
    }
    return QuestPackEditor::open(this, _services, pack);
}

QWidget* QuestStudioView::openImport() { return QuestImportDialog::open(this, _services); }

QWidget* QuestStudioView::openDispatch(const QString& questId) {
    const std::optional<Quest> quest = QuestTransfer::findQuest(_services, questId);
    // Dispatching needs an existing quest, so unlike the editors there is no case for a missing
    // id.
    if (!quest)
        return nullptr;
    return QuestDispatchDialog::open(this, _services, *quest);
}

QWidget* QuestStudioView::exportQuest(const QString& questId) {
    // The lookup by id happens inside QuestTransfer, and nullptr comes back when the quest is
    // gone. The dialog's full type is included above so that its pointer can convert to a QWidget
    // pointer.
    return QuestTransfer::exportQuest(this, _services, questId);
}

QWidget* QuestStudioView::exportPack(const QString& packId) {
    return QuestTransfer::exportQuestPack(this, _services, packId);
}

QWidget* QuestStudioView::sendQuest(const QString& questId) {
    // Null here can also mean that no dialog was opened for a quest that does exist, so it must
    // not be read as proof that the quest is gone.
    return QuestTransfer::sendQuest(this, _services, questId);
}

QWidget* QuestStudioView::sendPack(const QString& packId) {
    return QuestTransfer::sendQuestPack(this, _services, packId);
}

void QuestStudioView::deleteQuest(const QString& questId) {
    // The card is not removed here. It stays until a refresh no longer finds the quest in the
    // service's list.
    auto task = _services->quests()->deleteCustomQuest(questId);  // not waited for
    Q_UNUSED(task);
}

void QuestStudioView::deletePack(const QString& packId) {
    // As with quests, the pack's card and the count in the heading change at the next refresh.
    auto task = _services->quests()->deleteQuestPack(packId);  // not waited for
    Q_UNUSED(task);
}
