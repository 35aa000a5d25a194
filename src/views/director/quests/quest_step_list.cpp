#include "views/director/quests/quest_step_list.h"

#include "views/director/quests/quest_step_column.h"
#include "views/director/quests/quest_step_row.h"
#include "widgets/theme_colors.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

QuestStepList::QuestStepList(QWidget* parent) : QWidget(parent), _layout(new QuestStepColumn(this)) {
    setObjectName(QStringLiteral("questStepList"));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(8);
}

QuestStepList::~QuestStepList() = default;

namespace {

// Puts the row at `index` of the column: a row there already moves in place.
void moveInLayout(QuestStepColumn* layout, QWidget* row, int index) {
    const int current = layout->indexOf(row);
    if (current < 0)
        layout->insertWidget(index, row);
    else
        layout->moveItem(current, index);
}

}  // namespace

void QuestStepList::setSteps(const QList<QuestStep>& steps) {
    _steps = steps;
    const qsizetype shown = std::min(_limit, steps.size());
    QHash<QString, QuestStepRow*> kept;
    QList<QuestStepRow*> order;
    kept.reserve(shown);
    order.reserve(shown);
    for (qsizetype i = 0; i < shown; ++i) {
        const QuestStep& step = steps[i];
        if (kept.contains(step.id))
            continue;  // one row per id
        QuestStepRow* row = _byId.take(step.id);
        if (row)
            row->setStep(step, static_cast<int>(i) + 1);
        else
            row = _makeRow(step, static_cast<int>(i) + 1);
        kept.insert(step.id, row);
        order.append(row);
    }
    // A row whose step left may be the one whose button is being clicked.
    for (QuestStepRow* gone : std::as_const(_byId)) {
        _layout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    _byId = kept;
    if (order != _order) {
        for (int i = 0; i < order.size(); ++i) {
            moveInLayout(_layout, order[i], i);
            order[i]->show();
        }
        _order = order;
    }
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

void QuestStepList::moveRow(int from, int to, const QList<QuestStep>& steps) {
    const qsizetype made = _order.size();
    bool inPlace = !_dragRow && from >= 0 && to >= 0 && from < made && to < made && steps.size() == _steps.size();
    if (inPlace) {
        _steps.move(from, to);
        for (qsizetype i = 0; i < steps.size() && inPlace; ++i)
            inPlace = _steps[i].id == steps[i].id;
    }
    if (!inPlace) {
        setSteps(steps);
        return;
    }
    _steps = steps;
    QuestStepRow* row = _order.takeAt(from);
    _order.insert(to, row);
    // A drag has put the row where it belongs already.
    moveInLayout(_layout, row, to);
    // A move changes no step's text: the rows before the lower position and
    // after the higher keep their numbers, those between take new ones.
    for (int i = std::min(from, to); i <= std::max(from, to); ++i)
        _order[i]->setPosition(i + 1);
}

QuestStepRow* QuestStepList::_makeRow(const QuestStep& step, int position) {
    auto* row = new QuestStepRow(step, position, this);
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
    // The rows between take their places now rather than on the next turn,
    // so the window paints them there once, not first where they were.
    moveInLayout(_layout, _dragRow, target);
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

bool QuestStepList::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        _followBackground();
        break;
    case QEvent::PaletteChange:
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void QuestStepList::_followBackground() {
    // Between the list and the dialog's panel lie only the editor and the
    // dialog's scroll area, which paint nothing of their own over the surface.
    bool onSurface = false;
    for (QWidget* up = parentWidget(); up && !onSurface; up = up->parentWidget())
        onSurface = up->inherits("OverlayPanel");
    if (onSurface == _onSurface)
        return;
    _onSurface = onSurface;
    setAttribute(Qt::WA_OpaquePaintEvent, onSurface);
    update();
}

void QuestStepList::paintEvent(QPaintEvent* event) {
    if (!_onSurface)
        return;
    QPainter painter(this);
    painter.fillRect(event->rect(), ThemeColors::current().surface);
}
