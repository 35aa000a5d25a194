#include "views/director/quests/quest_step_list.h"

#include "views/director/quests/quest_step_row.h"
#include "widgets/card_list_impl.h"

#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

QuestStepList::QuestStepList(QWidget* parent)
    : QWidget(parent), _layout(new QVBoxLayout(this)),
      _rows(
          _layout, [this](const QuestStep& step) { return _makeRow(step); },
          [this](QuestStepRow* row, const QuestStep& step) {
              row->setStep(step, static_cast<int>(_ids.indexOf(step.id)) + 1);
          }) {
    setObjectName(QStringLiteral("questStepList"));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(8);
}

QuestStepList::~QuestStepList() = default;

void QuestStepList::setSteps(const QList<QuestStep>& steps) {
    _ids.clear();
    _ids.reserve(steps.size());
    for (const QuestStep& step : steps)
        _ids.append(step.id);
    _steps = steps;
    _rows.update(steps.mid(0, _limit), [](const QuestStep& step) { return step.id; });
    if (_limit < steps.size() && !_growQueued) {
        _growQueued = true;
        QTimer::singleShot(0, this, [this] {
            _growQueued = false;
            _limit += kRowsPerTurn;
            // A drag in progress holds the layout: the rows grow after it ends.
            if (_dragRow)
                _growAfterDrag = true;
            else
                setSteps(_steps);
        });
    }
}

QList<QuestStepRow*> QuestStepList::rows() const { return _rows.cards(); }

QuestStepRow* QuestStepList::row(const QString& stepId) const { return _rows.card(stepId); }

QuestStepRow* QuestStepList::_makeRow(const QuestStep& step) {
    auto* row = new QuestStepRow(step, static_cast<int>(_ids.indexOf(step.id)) + 1, this);
    row->dragHandle()->installEventFilter(this);
    connect(row, &QuestStepRow::editRequested, this, &QuestStepList::editRequested);
    connect(row, &QuestStepRow::deleteRequested, this, &QuestStepList::deleteRequested);
    return row;
}

int QuestStepList::dropIndexAt(int y) const {
    // Heights rather than the rows' current geometry: the layout may not have
    // caught up with a shift made a moment ago.
    int index = 0;
    int top = 0;
    for (int i = 0; i < _layout->count(); ++i) {
        QWidget* widget = _layout->itemAt(i)->widget();
        if (!widget || widget == _dragRow || widget->isHidden())
            continue;
        const int height = widget->height() > 0 ? widget->height() : widget->sizeHint().height();
        if (y > top + height / 2)
            ++index;
        top += height + _layout->spacing();
    }
    return index;
}

bool QuestStepList::eventFilter(QObject* watched, QEvent* event) {
    auto* handle = qobject_cast<QWidget*>(watched);
    if (!handle)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        auto* row = qobject_cast<QuestStepRow*>(handle->parentWidget());
        if (!row)
            break;
        _dragRow = row;
        _dragFrom = _layout->indexOf(row);
        _dragCurrent = _dragFrom;
        row->setDragging(true);
        row->raise();
        return true;
    }
    case QEvent::MouseMove:
        if (_dragRow) {
            _dragTo(handle->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()).y());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (_dragRow) {
            _dragTo(handle->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()).y());
            _finishDrag();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void QuestStepList::_dragTo(int y) {
    const int target = dropIndexAt(y);
    if (target == _dragCurrent || target < 0 || target >= _layout->count())
        return;
    _layout->removeWidget(_dragRow);
    _layout->insertWidget(target, _dragRow);
    _dragCurrent = target;
}

void QuestStepList::_finishDrag() {
    QuestStepRow* row = _dragRow;
    const int from = _dragFrom;
    const int to = _dragCurrent;
    _dragRow = nullptr;
    _dragFrom = _dragCurrent = -1;
    if (row)
        row->setDragging(false);
    if (from != to && from >= 0 && to >= 0)
        emit moveRequested(from, to);
    if (_growAfterDrag) {
        _growAfterDrag = false;
        setSteps(_steps);
    }
}
