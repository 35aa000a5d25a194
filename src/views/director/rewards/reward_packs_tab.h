#pragma once

#include "models/reward_pack.h"
#include "widgets/card_list.h"

#include <QScrollArea>

class AppServices;
class QLabel;
class QPushButton;
class QVBoxLayout;
class RewardPackCard;

// "REWARD PACKS": the header card with the counts, "Create Pack" and "Import",
// then one collapsible card per reward pack, reused by pack id.
// objectNames: "rewardPacksTab", "rewardPacksHeader", "rewardPacksSummary",
// "rewardCreatePack", "rewardImport", "rewardPacksEmpty"; the delete question
// "rewardDeleteQuestion" with "rewardDeleteCancel" and "rewardDeleteConfirm".
class RewardPacksTab : public QScrollArea {
    Q_OBJECT
public:
    explicit RewardPacksTab(AppServices* services, QWidget* parent = nullptr);
    ~RewardPacksTab() override;

    void refresh();
    QList<RewardPackCard*> cards() const { return _cards.cards(); }
    RewardPackCard* card(const QString& packId) const { return _cards.card(packId); }

    static QString summaryText(qsizetype rewardCount, qsizetype enabledPackCount);

    // The actions of the cards and the header, each reading the pack afresh by id.
    void togglePack(const QString& packId);
    void editPack(const QString& packId);
    void createPack();
    void exportPack(const QString& packId);
    void sendPack(const QString& packId);
    // Asks first; the pack goes only on "Delete".
    void deletePack(const QString& packId);
    void showImportDialog();

private:
    RewardPackCard* _makeCard(const RewardPack& pack);

    AppServices* _services;
    QLabel* _summary;
    QLabel* _empty;
    QVBoxLayout* _list;
    CardList<RewardPackCard, RewardPack> _cards;
};
