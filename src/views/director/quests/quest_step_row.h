#pragma once

#include "models/quest_step.h"

#include <QFrame>
#include <QLabel>

class QLabel;
class QuestIconButton;

// One step of the quest editor's chain: its number in a small circle, title,
// reward and timing, and the edit, delete and drag-handle controls.
// objectNames: "stepNumber", "stepTitle", "stepSummary", "stepEdit", "stepDelete", "stepDragHandle".
class QuestStepRow : public QFrame {
    Q_OBJECT
public:
    explicit QuestStepRow(const QuestStep& step, int position, QWidget* parent = nullptr);
    void setStep(const QuestStep& step, int position);
    // Only the number changes (the step moved in its chain).
    void setPosition(int position);
    const QString& stepId() const { return _id; }
    QWidget* dragHandle() const { return _handle; }
    QString numberText() const;
    // Lifted while it is being dragged.
    void setDragging(bool dragging);

signals:
    void editRequested(const QString& stepId);
    void deleteRequested(const QString& stepId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString _id;
    QLabel* _number;
    QLabel* _title;
    QLabel* _summary;
    QLabel* _handle;
    bool _dragging = false;
};
