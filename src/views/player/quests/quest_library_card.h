#pragma once

#include "models/quest.h"
#include "widgets/card.h"

class Chip;
class QLabel;
class QPushButton;

// One quest of the Player's library: category and PRESET chips, the total
// tokens, title, description, the step count and "Start Quest".
// objectNames: "questLibraryCard" (property "questId"), "questCategoryChip",
// "questPresetChip", "questTotalTokens", "questTitle", "questDescription",
// "questStepCount", "questStart".
class QuestLibraryCard : public Card {
    Q_OBJECT
public:
    explicit QuestLibraryCard(const Quest& quest, QWidget* parent = nullptr);
    void update(const Quest& quest);

    QString questId() const { return _questId; }
    QPushButton* startButton() const { return _start; }

signals:
    void startRequested(const QString& questId);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _restyle();

    QString _questId;
    Chip* _category;
    Chip* _preset;
    QLabel* _starIcon;
    QLabel* _total;
    QLabel* _title;
    QLabel* _description;
    QLabel* _steps;
    QPushButton* _start;
};
