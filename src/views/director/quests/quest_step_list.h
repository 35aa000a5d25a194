#pragma once

#include "models/quest_step.h"
#include "views/director/quests/quest_step_row.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QuestStepColumn;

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
    // The row at `from` goes to `to` and `steps` is the chain afterwards (the
    // same steps, only their order and order indexes changed): the
    // one row moves in its place and only the rows between the two positions
    // take their new numbers. Anything else (other ids, rows not made yet)
    // goes through setSteps().
    void moveRow(int from, int to, const QList<QuestStep>& steps);
    QList<QuestStepRow*> rows() const { return _order; }
    QuestStepRow* row(const QString& stepId) const { return _byId.value(stepId); }
    bool isDragging() const { return _dragRow != nullptr; }
    // A long chain gets its rows a batch per event-loop turn; true once every step has one.
    bool isComplete() const { return _order.size() >= _steps.size(); }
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
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QuestStepRow* _makeRow(const QuestStep& step, int position);
    void _dragTo(int y);
    void _finishDrag();
    void _followBackground();

    QuestStepColumn* _layout;
    QHash<QString, QuestStepRow*> _byId;
    QList<QuestStepRow*> _order;
    QList<QuestStep> _steps;
    QPointer<QuestStepRow> _dragRow;
    int _dragFrom = -1;
    int _dragCurrent = -1;
    qsizetype _limit = kRowsPerTurn;
    bool _growQueued = false;
    bool _growAfterDrag = false;
    // Set while the list lies on a dialog's plain surface: it then paints
    // that surface itself, so what lies beneath (the panel, the dimmed
    // window and its shadow) need not be painted again when rows move.
    bool _onSurface = false;
};
