#pragma once

#include "models/quest_pack.h"
#include "widgets/card.h"

class AccentChip;
class QLabel;

// One crafted quest pack of the studio, outlined in the purple accent.
// objectNames: "questPackTitle", "questPackVersion", "questPackDescription",
// "questPackTotals", "questPackSend", "questPackExport", "questPackEdit", "questPackDelete".
class QuestPackCard : public Card {
    Q_OBJECT
public:
    explicit QuestPackCard(const QuestPack& pack, QWidget* parent = nullptr);
    void setPack(const QuestPack& pack);
    const QString& packId() const { return _id; }

    static QString totalsText(const QuestPack& pack);

signals:
    void sendRequested(const QString& packId);
    void exportRequested(const QString& packId);
    void editRequested(const QString& packId);
    void deleteRequested(const QString& packId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _id;
    QLabel* _icon;
    QLabel* _title;
    AccentChip* _version;
    QLabel* _description;
    QLabel* _totals;
};
