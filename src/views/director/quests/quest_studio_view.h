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
class CardColumn;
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

    // The quest cards that exist, in the library's order: only the quests in
    // and near the view have one (CardColumn), so a library of hundreds costs
    // what a screenful does.
    QList<QuestCard*> questCards() const;
    // Every quest of the library, in order, with or without a card.
    QStringList questIds() const;
    // Scrolls the quest's card into view; the card exists when this returns.
    void scrollToQuest(const QString& questId);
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
    // True once every quest in the view has its card.
    bool isComplete() const;

private:
    QuestCard* _makeQuestCard(const Quest& quest);
    QuestPackCard* _makePackCard(const QuestPack& pack);

    AppServices* _services;
    QScrollArea* _scroll;
    AccentLabel* _packsHeading;
    AccentLabel* _questsHeading;
    QWidget* _packsSection;
    QVBoxLayout* _packList;
    CardList<QuestPackCard, QuestPack> _packs;
    QList<Quest> _quests;
    CardColumn* _questColumn;
};
