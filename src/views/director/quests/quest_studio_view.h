#pragma once

#include "models/quest.h"
#include "models/quest_pack.h"
#include "widgets/card_list.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <optional>

class AccentLabel;
class AppServices;
class QScrollArea;
class QVBoxLayout;
class QuestCard;
class QuestPackCard;

// The Director's "Quests" tab: the crafted quest packs and the quest library
// (presets first), each card with its actions, and the entries to the quest
// editor, the quest-pack editor and the import. It follows the quest
// service's announcements and updates its cards in place by id.
// objectNames: "questStudioView", "questStudioTitle", "questStudioImport",
// "questStudioCraftPack", "questStudioCreate", "questStudioScroll",
// "questStudioHeaderCraftPack", "questPacksHeading", "questsHeading".
class QuestStudioView : public QWidget {
    Q_OBJECT
public:
    explicit QuestStudioView(AppServices* services, QWidget* parent = nullptr);
    ~QuestStudioView() override;

    QList<QuestCard*> questCards() const;
    QList<QuestPackCard*> packCards() const;
    QuestCard* questCard(const QString& questId) const;
    QuestPackCard* packCard(const QString& packId) const;

    // The actions of the title bar and the cards; each re-reads its record by id.
    QWidget* openQuestEditor(const std::optional<QString>& questId = std::nullopt);
    QWidget* openPackEditor(const std::optional<QString>& packId = std::nullopt);
    QWidget* openImport();
    QWidget* openDispatch(const QString& questId);
    QWidget* exportQuest(const QString& questId);
    QWidget* exportPack(const QString& packId);
    QWidget* sendQuest(const QString& questId);
    QWidget* sendPack(const QString& packId);
    void deleteQuest(const QString& questId);
    void deletePack(const QString& packId);

    // Reads the service and updates the cards (also on every announcement).
    void refresh();
    // Cards are made a batch per event-loop turn, so a long library shows its
    // first screen at once; true once every quest has its card.
    bool isComplete() const;
    // The first turn fills the first screen; each later one makes fewer, so
    // no turn keeps the window from its events for long.
    static constexpr int kCardsPerTurn = 8;
    static constexpr int kCardsPerLaterTurn = 4;

private:
    QuestCard* _makeQuestCard(const Quest& quest, QWidget* batch);
    QWidget* _newBatch();
    void _updateQuestCards(const QList<Quest>& quests);
    QuestPackCard* _makePackCard(const QuestPack& pack);

    AppServices* _services;
    QScrollArea* _scroll;
    AccentLabel* _packsHeading;
    AccentLabel* _questsHeading;
    QWidget* _packsSection;
    QVBoxLayout* _packList;
    QVBoxLayout* _questList;
    CardList<QuestPackCard, QuestPack> _packs;
    // The quest cards, reused by quest id, sit in batches (one per turn that
    // made them): a new card is shown inside a batch not yet on screen, so
    // showing it does not lay out the whole library again, and the batch joins
    // the column once.
    QHash<QString, QuestCard*> _questCards;
    QList<QuestCard*> _questOrder;
    qsizetype _questLimit = kCardsPerTurn;
    qsizetype _questTotal = 0;
    bool _growQueued = false;
    bool _refreshKept = true;
};
