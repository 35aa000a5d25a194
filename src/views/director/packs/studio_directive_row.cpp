/*
 * Builds one directive row and turns its clicks and handle drags into signals; it changes no order
 * itself. The constructor makes the widgets once, and setOrder() then refills them, so one row can
 * serve different directives over time. Each signal about a click carries the position last given
 * to setOrder(), so that call has to come before the row is used. Dragging goes through
 * eventFilter(), which watches the handle and reports press, move and release in global
 * coordinates. On each resize the row decides whether its controls fit on one line.
 */
#include "views/director/packs/studio_directive_row.h"

#include "views/director/accent_chip.h"
#include "views/director/director_palette.h"
#include "views/director/packs/pack_texts.h"
#include "widgets/elided_label.h"
#include "widgets/flow_layout.h"
#include "widgets/form_kit.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/switch.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

StudioDirectiveRow::StudioDirectiveRow(QWidget* parent) : Card(parent) {
    setObjectName(QStringLiteral("studioRow"));
    body()->setContentsMargins(8, 10, 8, 10);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    body()->addLayout(row);

    _handle = new IconLabel(QStringLiteral("drag_indicator"), ThemeRole::textSecondary, 22, this);
    _handle->setObjectName(QStringLiteral("studioRowHandle"));
    _handle->setAccessibleName(QStringLiteral("Drag to reorder"));
    _handle->setToolTip(QStringLiteral("Drag to reorder"));
    _handle->setFixedSize(28, 36);
    _handle->setCursor(Qt::OpenHandCursor);
    // The handle is a label with no drag signals of its own, so the row listens to its mouse
    // events through eventFilter().
    _handle->installEventFilter(this);
    row->addWidget(_handle);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("studioRowTitle"));
    // Plain text keeps a title that contains markup characters readable as typed, instead of
    // having it rendered as rich text.
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    QFont bold = _title->font();
    bold.setBold(true);
    _title->setFont(bold);
    texts->addWidget(_title);

    // The figures and the badge share a line while it is wide enough, and wrap in a narrow window.
    auto* figuresLine = new QWidget(this);
    auto* figuresRow = new FlowLayout(figuresLine, 8, 4);
    figuresRow->setContentsMargins(0, 0, 0, 0);
    _figures = new WrappingLabel(figuresLine);
    _figures->setObjectName(QStringLiteral("studioRowFigures"));
    _figures->setTextFormat(Qt::PlainText);
    _figures->setWordWrap(true);
    _figures->setProperty("role", QStringLiteral("caption"));
    figuresRow->addWidget(_figures);
    _badge = new AccentChip(PackTexts::kRandomPool, Accent::primary, QStringLiteral("casino"), figuresLine);
    _badge->setObjectName(QStringLiteral("studioRowBadge"));
    // The badge only shows a state here, so it stays out of the tab order.
    _badge->setFocusPolicy(Qt::NoFocus);
    figuresRow->addWidget(_badge);
    texts->addWidget(figuresLine);

    _equipmentRow = new QWidget(this);
    auto* equipment = new QHBoxLayout(_equipmentRow);
    equipment->setContentsMargins(0, 0, 0, 0);
    equipment->setSpacing(6);
    _equipmentIcon = new IconLabel(
        QStringLiteral("inventory"), [] { return DirectorPalette::colour(Accent::blue); }, 16, _equipmentRow);
    _equipmentIcon->setFixedSize(16, 16);
    equipment->addWidget(_equipmentIcon);
    _equipment = new ElidedLabel({}, _equipmentRow);
    _equipment->setObjectName(QStringLiteral("studioRowEquipment"));
    _equipment->setProperty("role", QStringLiteral("caption"));
    equipment->addWidget(_equipment, 1);
    texts->addWidget(_equipmentRow);
    row->addLayout(texts, 1);

    auto* controls = new QWidget(this);
    _controls = new QGridLayout(controls);
    _controls->setContentsMargins(0, 0, 0, 0);
    _controls->setSpacing(8);
    _randomDraw = new Switch(controls);
    _randomDraw->setObjectName(QStringLiteral("studioRowRandomDraw"));
    _randomDraw->setAccessibleName(QStringLiteral("Random Draw"));
    _edit = FormKit::iconButton({.objectName = QStringLiteral("studioRowEdit"),
                                 .accessibleName = QStringLiteral("Edit Directive"),
                                 .iconSize = 20,
                                 .fixedSize = QSize(36, 36)},
                                controls);
    _delete = FormKit::iconButton({.objectName = QStringLiteral("studioRowDelete"),
                                   .accessibleName = QStringLiteral("Delete Directive"),
                                   .iconSize = 20,
                                   .fixedSize = QSize(36, 36)},
                                  controls);
    _edit->setIcon(Icons::icon(QStringLiteral("edit"), ThemeRole::textPrimary));
    _delete->setIcon(Icons::icon(QStringLiteral("delete"), ThemeRole::danger));
    // The grid is still empty here. That gets this call past the early return in _placeControls(),
    // although the stacked flag is already false.
    _placeControls(false);
    row->addWidget(controls, 0, Qt::AlignVCenter);

    // The handlers read _position at the moment of the click, so a row that was given another
    // directive reports its new place without being reconnected.
    connect(_randomDraw, &Switch::clicked, this, [this](bool on) { emit randomDrawToggled(_position, on); });
    connect(_edit, &QToolButton::clicked, this, [this] { emit editRequested(_position); });
    connect(_delete, &QToolButton::clicked, this, [this] { emit deleteRequested(_position); });
}

// Stores the order before filling the labels, because figuresText(), badgeText() and
// equipmentText() read _order and not the parameter. Moving the assignment below them would show
// the previous directive's texts.
void StudioDirectiveRow::setOrder(const OrderItem& order, qsizetype position) {
    _position = position;
    _order = order;
    _title->setText(order.title);
    _figures->setText(figuresText());
    const bool inPool = order.allowRandomDraw;
    _badge->setChipText(badgeText());
    _badge->setIconName(inPool ? QStringLiteral("casino") : QStringLiteral("lock"));
    _badge->setChipAccent(inPool ? Accent::primary : Accent::grey);
    // The whole line goes, icon included, when nothing is required; equipmentText() is then empty
    // too.
    _equipmentRow->setVisible(!order.requiredEquipment.isEmpty());
    _equipment->setFullText(equipmentText());
    _randomDraw->setChecked(inPool);  // not blocked: the knob follows toggled(); only clicked() acts
    _randomDraw->setToolTip(PackTexts::randomDrawTooltip(inPool));
}

// Both signs belong to the pattern, so the amounts are passed without one: tier 2 with reward 10
// and penalty 5 ends in "Tier 2 • +10 / -5".
QString StudioDirectiveRow::figuresText() const {
    return QStringLiteral("%1 • Tier %2 • +%3 / -%4")
        .arg(_order.category)
        .arg(_order.tier)
        .arg(_order.rewardTokens)
        .arg(_order.penaltyTokens);
}

QString StudioDirectiveRow::badgeText() const {
    return _order.allowRandomDraw ? PackTexts::kRandomPool : PackTexts::kManualOnly;
}

// Two items "rope" and "bell" give "Requires: rope, bell"; an empty list gives an empty string,
// without the prefix.
QString StudioDirectiveRow::equipmentText() const {
    if (_order.requiredEquipment.isEmpty())
        return {};
    return QStringLiteral("Requires: ") + _order.requiredEquipment.join(QStringLiteral(", "));
}

// Runs the drag as a small state machine on _dragging: a left press starts it, moves are reported
// while it lasts, and the left release ends it. Events used for the drag return true and stop
// here; the others go on to the base class. Qt keeps sending mouse events to the widget that was
// pressed, so the drag continues when the pointer leaves the handle.
bool StudioDirectiveRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _handle)
        return Card::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        _dragging = true;
        _handle->setCursor(Qt::ClosedHandCursor);
        // Global coordinates let the receiver map the point into its own space, whichever row the
        // drag began on.
        emit dragStarted(_position, mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseMove:
        if (_dragging) {
            emit dragMoved(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // Letting go of another button during the drag does not end it.
        if (_dragging && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Cleared before dragEnded() goes out, so whatever a slot does in response finds the
            // row no longer dragging.
            _dragging = false;
            _handle->setCursor(Qt::OpenHandCursor);
            emit dragEnded(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        break;
    default:
        break;
    }
    return Card::eventFilter(watched, event);
}

void StudioDirectiveRow::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    // The texts keep at least the badge's width: a row too narrow for the
    // badge beside the three controls puts the buttons under the switch.
    const QMargins margins = body()->contentsMargins();
    // Width of the controls on one line, whichever arrangement is in place now. Using the present
    // width of their container instead could make the row flip between the two forms.
    const int inline_ = _randomDraw->sizeHint().width() + _edit->width() + _delete->width() + 2 * _controls->spacing();
    // The last 16 are the two gaps of 8 between handle, texts and controls. With a switch of 50
    // and a badge of 120, the controls take 50 + 36 + 36 + 16 = 138 and the row needs 8 + 8 + 28 +
    // 120 + 138 + 16 = 318: at 317 the controls stack, at 318 they stay on one line.
    const int needed = margins.left() + margins.right() + _handle->width() + _badge->sizeHint().width() + inline_ + 16;
    _placeControls(width() < needed);
}

// One line (switch, edit, delete), or the switch above the two buttons.
void StudioDirectiveRow::_placeControls(bool stacked) {
    // Resizing calls this often, so an unchanged arrangement leaves the grid alone. The count
    // tells the first call, with nothing placed yet, from later ones.
    if (_controls->count() == 3 && stacked == _controlsStacked)
        return;
    _controlsStacked = stacked;
    // Removing a widget from a layout neither deletes it nor changes its parent, so the controls
    // keep their state and connections while they change cells.
    for (QWidget* control :
         {static_cast<QWidget*>(_randomDraw), static_cast<QWidget*>(_edit), static_cast<QWidget*>(_delete)})
        _controls->removeWidget(control);
    if (stacked) {
        // Spans both columns, so the switch is centred over the pair of buttons.
        _controls->addWidget(_randomDraw, 0, 0, 1, 2, Qt::AlignCenter);
        _controls->addWidget(_edit, 1, 0, Qt::AlignCenter);
        _controls->addWidget(_delete, 1, 1, Qt::AlignCenter);
    } else {
        _controls->addWidget(_randomDraw, 0, 0, Qt::AlignVCenter);
        _controls->addWidget(_edit, 0, 1, Qt::AlignVCenter);
        _controls->addWidget(_delete, 0, 2, Qt::AlignVCenter);
    }
}
