#pragma once

#include "models/quest.h"
#include "widgets/card.h"

class AccentButton;
class AccentChip;
class AccentLabel;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QuestIconButton;

// One quest of the studio's library: category, PRESET chip, total tokens,
// title, description, step count and its actions. Refreshed in place.
// objectNames: "questCategory", "questPresetChip", "questTotalTokens", "questTitle",
// "questDescription", "questStepCount", "questSend", "questExport", "questEdit",
// "questDelete", "questDispatch".
class QuestCard : public Card {
    Q_OBJECT
public:
    explicit QuestCard(const Quest& quest, QWidget* parent = nullptr);
    void setQuest(const Quest& quest);
    const QString& questId() const { return _id; }

signals:
    void sendRequested(const QString& questId);
    void exportRequested(const QString& questId);
    void editRequested(const QString& questId);
    void deleteRequested(const QString& questId);
    void dispatchRequested(const QString& questId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _fitTopRow();

    QBoxLayout* _top;
    QHBoxLayout* _chips;
    QString _id;
    AccentChip* _category;
    AccentChip* _preset;
    AccentLabel* _tokens;
    QLabel* _title;
    QLabel* _description;
    QLabel* _steps;
    QuestIconButton* _edit;
    QuestIconButton* _delete;
};
