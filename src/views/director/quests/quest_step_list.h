#pragma once

#include "models/quest_step.h"
#include "widgets/card_list.h"

#include <QPointer>

#include "views/director/quests/quest_step_row.h"
#include <QWidget>

class QuestStepRow;
class QVBoxLayout;

// The quest editor's chain of steps, one row per step id, reordered by
// dragging a row's handle: while the pointer moves the other rows shift to
// make room, and on release moveRequested() tells the editor where it went.
// It does not scroll by itself (the dialog's body does).
class QuestStepList : public QWidget {
    Q_OBJECT
public:
    explicit QuestStepList(QWidget* parent = nullptr);
    ~QuestStepList() override;

    // Rows reused by step id; each shows its position counted from 1.
    void setSteps(const QList<QuestStep>& steps);
    QList<QuestStepRow*> rows() const;
    QuestStepRow* row(const QString& stepId) const;
    bool isDragging() const { return _dragRow != nullptr; }
    // A long chain gets its rows a batch per event-loop turn; true once every step has one.
    bool isComplete() const { return _rows.count() >= _ids.size(); }
    static constexpr int kRowsPerTurn = 6;

    // Where a row dropped with the pointer at `y` (this widget's coordinates)
    // lands, counting the rows other than the dragged one.
    int dropIndexAt(int y) const;

signals:
    void editRequested(const QString& stepId);
    void deleteRequested(const QString& stepId);
    void moveRequested(int from, int to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QuestStepRow* _makeRow(const QuestStep& step);
    void _dragTo(int y);
    void _finishDrag();

    QVBoxLayout* _layout;
    CardList<QuestStepRow, QuestStep> _rows;
    QList<QString> _ids;
    QPointer<QuestStepRow> _dragRow;
    int _dragFrom = -1;
    int _dragCurrent = -1;
    qsizetype _limit = kRowsPerTurn;
    QList<QuestStep> _steps;
    bool _growQueued = false;
    bool _growAfterDrag = false;
};
