#include "views/director/packs/pack_card.h"

#include "views/director/packs/pack_directive_row.h"
#include "widgets/accessible_press.h"
#include "widgets/icons.h"
#include "widgets/switch.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct Action {
    const char* objectName;
    const char* text;
    const char* icon;
    bool danger;
};

constexpr Action kActions[] = {
    {"packSend", "Send Pack via Chat", "send", false},
    {"packExport", "Export to File (.orderpack)", "upload", false},
    {"packEdit", "Edit Pack in Studio", "edit", false},
    {"packDelete", "Delete Pack", "delete", true},
};

// A one-pixel rule in the theme's border colour.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("packCardDivider"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ThemeColors::current().border);
    }
};

}  // namespace

PackCard::PackCard(const OrderPack& pack, QWidget* parent) : Card(parent), _pack(pack) {
    setObjectName(QStringLiteral("packCard"));
    Card::body()->setSpacing(8);

    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("packCardHeader"));
    _header->setCursor(Qt::PointingHandCursor);
    _header->setFocusPolicy(Qt::TabFocus);
    AccessiblePress::install(_header, [this] { toggleExpanded(); }, [this] { return _expanded; });
    _header->setAccessibleName(QStringLiteral("Show or hide directives"));
    _header->installEventFilter(this);
    auto* head = new QHBoxLayout(_header);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new WrappingLabel(pack.title, _header);
    _title->setObjectName(QStringLiteral("packCardTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setProperty("role", QStringLiteral("heading"));
    texts->addWidget(_title);
    _subtitle = new WrappingLabel(subtitleText(), _header);
    _subtitle->setObjectName(QStringLiteral("packCardSubtitle"));
    _subtitle->setTextFormat(Qt::PlainText);
    _subtitle->setWordWrap(true);
    _subtitle->setProperty("role", QStringLiteral("caption"));
    texts->addWidget(_subtitle);
    head->addLayout(texts, 1);
    _chevron = new QLabel(_header);
    _chevron->setFixedSize(22, 22);
    head->addWidget(_chevron, 0, Qt::AlignVCenter);
    _enabled = new Switch(_header);
    _enabled->setObjectName(QStringLiteral("packEnabledSwitch"));
    _enabled->setAccessibleName(QStringLiteral("Pack Enabled"));
    _enabled->setChecked(pack.isEnabled);
    head->addWidget(_enabled, 0, Qt::AlignVCenter);
    Card::body()->addWidget(_header);

    _description = new WrappingLabel(pack.description, this);
    _description->setObjectName(QStringLiteral("packCardDescription"));
    _description->setTextFormat(Qt::PlainText);
    _description->setWordWrap(true);
    _description->setProperty("role", QStringLiteral("secondary"));
    _description->setVisible(!pack.description.isEmpty());
    Card::body()->addWidget(_description);

    connect(_enabled, &Switch::clicked, this, [this] { emit enableToggled(_pack.id); });
    _updateIcons();
}

QString PackCard::subtitleText() const {
    return QStringLiteral("By %1 • %2 Directives").arg(_pack.author).arg(_pack.orders.size());
}

void PackCard::setPack(const OrderPack& pack) {
    if (pack == _pack)
        return;
    const OrderPack old = std::exchange(_pack, pack);
    if (old.title != pack.title)
        _title->setText(pack.title);
    if (old.author != pack.author || old.orders.size() != pack.orders.size())
        _subtitle->setText(subtitleText());
    // Set without blocking its signals: the knob follows toggled(), and only
    // clicked() acts on the engine.
    if (old.isEnabled != pack.isEnabled)
        _enabled->setChecked(pack.isEnabled);
    if (old.description != pack.description) {
        _description->setText(pack.description);
        _description->setVisible(!pack.description.isEmpty());
    }
    if (_body && old.orders != pack.orders)
        _updateBody();
}

void PackCard::setExpanded(bool expanded) {
    if (expanded == _expanded)
        return;
    _expanded = expanded;
    if (expanded && !_body)
        _buildBody();
    if (_body)
        _body->setVisible(expanded);
    _updateIcons();
}

QToolButton* PackCard::actionButton(const QString& objectName) const {
    for (QToolButton* button : _actions)
        if (button->objectName() == objectName)
            return button;
    return nullptr;
}

void PackCard::_buildBody() {
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("packCardBody"));
    auto* layout = new QVBoxLayout(_body);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);

    auto* captionRow = new QHBoxLayout;
    captionRow->setSpacing(2);
    _caption = new QLabel(_body);
    _caption->setObjectName(QStringLiteral("packDirectivesCaption"));
    _caption->setTextFormat(Qt::PlainText);
    _caption->setProperty("role", QStringLiteral("caption"));
    captionRow->addWidget(_caption, 1);
    for (const Action& action : kActions) {
        auto* button = new QToolButton(_body);
        button->setObjectName(QLatin1String(action.objectName));
        const QString text = QLatin1String(action.text);
        button->setAccessibleName(text);
        button->setToolTip(text);
        button->setAutoRaise(true);
        button->setIconSize(QSize(20, 20));
        button->setFixedSize(36, 36);
        button->setCursor(Qt::PointingHandCursor);
        captionRow->addWidget(button);
        _actions.append(button);
    }
    layout->addLayout(captionRow);
    connect(_actions[0], &QToolButton::clicked, this, [this] { emit sendRequested(_pack.id); });
    connect(_actions[1], &QToolButton::clicked, this, [this] { emit exportRequested(_pack.id); });
    connect(_actions[2], &QToolButton::clicked, this, [this] { emit editRequested(_pack.id); });
    connect(_actions[3], &QToolButton::clicked, this, [this] { emit deleteRequested(_pack.id); });

    auto* divider = new Divider(_body);
    layout->addWidget(divider);

    _rowsBox = new QWidget(_body);
    auto* rows = new QVBoxLayout(_rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    layout->addWidget(_rowsBox);
    Card::body()->addWidget(_body);
    _updateBody();
}

void PackCard::_updateBody() {
    _caption->setText(QStringLiteral("DIRECTIVES IN THIS PACK (%1)").arg(_pack.orders.size()));
    auto* layout = static_cast<QVBoxLayout*>(_rowsBox->layout());
    while (_rows.size() > _pack.orders.size()) {
        PackDirectiveRow* gone = _rows.takeLast();
        layout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();  // its button may be the one being clicked
    }
    for (qsizetype i = 0; i < _rows.size(); ++i)
        _rows[i]->setOrder(_pack.orders[i]);
    _buildRowsInView();
    _rowsBox->setVisible(!_pack.orders.isEmpty());
}

QAbstractScrollArea* PackCard::_scrollArea() {
    if (!_area) {
        for (QWidget* up = parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
                _area = area;
                // Rows are made as the page scrolls them into view.
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
                    if (_expanded && _rowsBox && _rows.size() < _pack.orders.size())
                        _buildRowsInView();
                });
                break;
            }
    }
    return _area;
}

qsizetype PackCard::_rowsInView() {
    QAbstractScrollArea* area = _scrollArea();
    if (!area)
        return _pack.orders.size();
    const QWidget* viewport = area->viewport();
    // From the top of the rows to the bottom of the visible part; the batch
    // rounding below makes a few more, so the next scroll step finds them.
    const int rowsTop = _rowsBox->mapTo(viewport, QPoint(0, 0)).y();
    const int reach = viewport->height() - rowsTop;
    const int spacing = _rowsBox->layout()->spacing();
    const int rowHeight =
        std::max(kShortestRowHeight, _rows.isEmpty() ? 0 : _rows.constFirst()->sizeHint().height()) + spacing;
    const qsizetype reached = reach > 0 ? reach / rowHeight + 1 : 0;
    // Whole batches, so a slow scroll does not lay the rows out again for each one.
    const qsizetype batches = (std::max<qsizetype>(reached, kFirstRows) + kRowBatch - 1) / kRowBatch;
    return batches * kRowBatch;
}

void PackCard::_buildRowsInView() {
    auto* layout = static_cast<QVBoxLayout*>(_rowsBox->layout());
    const qsizetype wanted = std::min(_pack.orders.size(), std::max(_rows.size(), _rowsInView()));
    for (qsizetype i = _rows.size(); i < wanted; ++i) {
        auto* row = new PackDirectiveRow(_pack.orders[i], _rowsBox);
        connect(row, &PackDirectiveRow::randomDrawToggled, this,
                [this](const QString& orderId) { emit randomDrawToggled(_pack.id, orderId); });
        connect(row, &PackDirectiveRow::customizeRequested, this,
                [this](const QString& orderId) { emit customizeRequested(_pack.id, orderId); });
        connect(row, &PackDirectiveRow::dispatchRequested, this,
                [this](const QString& orderId) { emit dispatchRequested(_pack.id, orderId); });
        layout->addWidget(row);
        _rows.append(row);
    }
}

bool PackCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _header) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            return true;  // so the release comes here too
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && _header->rect().contains(mouse->position().toPoint())) {
                toggleExpanded();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                toggleExpanded();
                return true;
            }
        }
    }
    return Card::eventFilter(watched, event);
}

void PackCard::changeEvent(QEvent* event) {
    Card::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && _chevron)
        _updateIcons();
}

void PackCard::_updateIcons() {
    const AppThemeConfig& theme = ThemeColors::current();
    _chevron->setPixmap(Icons::pixmap(_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                      theme.textSecondary, 22, devicePixelRatioF()));
    for (qsizetype i = 0; i < _actions.size(); ++i)
        _actions[i]->setIcon(Icons::icon(QLatin1String(kActions[i].icon), kActions[i].danger ? theme.danger
                                                                                              : theme.textPrimary));
}
