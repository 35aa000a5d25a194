/*
 * Shows one order pack as a card that opens and closes, and keeps it in step with newer copies of
 * that pack. The constructor makes the header and description; the first setExpanded(true) builds
 * the body, and from then on it is refreshed through _updateBody. setPack stores the new pack and
 * then touches just the widgets whose data differs. Clicks leave as signals with the pack's id,
 * read from _pack at the moment of the click; the card never edits _pack on its own, so a change
 * shows once setPack brings it back.
 */
#include "views/director/packs/pack_card.h"

#include "core/utils/text_formats.h"
#include "views/director/packs/pack_directive_list.h"
#include "widgets/accessible_press.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/switch.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// One button of the body's action row. The text serves as both tooltip and accessible name, the
// object name is what actionButton() looks up, and danger picks the icon's colour.
struct Action {
    const char* objectName;
    const char* text;
    const char* icon;
    bool danger;
};

// The order matters: _buildBody connects the buttons by position, 0 to 3, so a moved or inserted
// entry needs its connection moved too.
constexpr Action kActions[] = {
    {"packSend", "Send Pack via Chat", "send", false},
    {"packExport", "Export to File (.orderpack)", "download", false},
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
    // The colour is read at each paint, so a changed theme shows with the next repaint.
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
    AccessiblePress::install(
        _header, [this] { toggleExpanded(); }, [this] { return _expanded; });
    _header->setAccessibleName(QStringLiteral("Show or hide directives"));
    // The header is a plain widget without a clicked signal; eventFilter turns its mouse and key
    // events into toggles.
    _header->installEventFilter(this);
    auto* head = new QHBoxLayout(_header);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new WrappingLabel(pack.title, _header);
    _title->setObjectName(QStringLiteral("packCardTitle"));
    // Titles are pack data. Without the plain format a label guesses the format and would render
    // markup found in the text.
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
    // The stretch of 1 gives the texts all spare width, which keeps the chevron and the switch at
    // the right edge.
    head->addLayout(texts, 1);
    _chevron = new IconLabel(QString(), ThemeRole::textSecondary, 22, _header);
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
    // Hidden when empty, so the layout leaves no gap for it; setPack applies the same rule.
    _description->setVisible(!pack.description.isEmpty());
    Card::body()->addWidget(_description);

    connect(_enabled, &Switch::clicked, this, [this] { emit enableToggled(_pack.id); });
    // The chevron was made with an empty icon name; this gives it the one for the collapsed state.
    _updateIcons();
}

// Reads _pack, so a new pack has to be stored before this is called. Both values go into one arg()
// call, which replaces in a single pass: an author named "%2" stays as written.
QString PackCard::subtitleText() const {
    return QStringLiteral("By %1 • %2")
        .arg(_pack.author,
             TextFormats::count(_pack.orders.size(), QStringLiteral("Directive"), QStringLiteral("Directives")));
}

void PackCard::setPack(const OrderPack& pack) {
    if (pack == _pack)
        return;
    // The new pack is stored first because subtitleText() and _updateBody() read _pack; the old
    // one is kept for the comparisons below.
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
    // Compares the directives themselves, so an edit that keeps their number is noticed as well.
    // Without a body there is nothing to mark, since _buildBody fills itself from the current
    // pack.
    if (_body && old.orders != pack.orders) {
        if (_expanded)
            _updateBody();
        else
            _bodyBehind = true;
    }
}

// Asking for the state the card already has emits nothing, so a listener may call back with the
// same value without a loop.
void PackCard::setExpanded(bool expanded) {
    if (expanded == _expanded)
        return;
    _expanded = expanded;
    // A body built here is already filled, so the catch-up below concerns one that was built
    // earlier. Reading the flag with exchange also clears it.
    if (expanded && !_body)
        _buildBody();
    else if (expanded && std::exchange(_bodyBehind, false))
        _updateBody();
    // Comes after the refresh, so a reopened card does not show its old rows first.
    if (_body)
        _body->setVisible(expanded);
    _updateIcons();
    // Emitted last, so a listener finds the body and the chevron already in the new state.
    emit expandedChanged(expanded);
}

// The buttons exist once _buildBody has run; before the first opening this returns null for every
// name.
QToolButton* PackCard::actionButton(const QString& objectName) const {
    for (QToolButton* button : _actions)
        if (button->objectName() == objectName)
            return button;
    return nullptr;
}

// Must run once per card: it appends to _actions, and the connections below count on the first
// four entries. setExpanded ensures this by checking _body.
void PackCard::_buildBody() {
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("packCardBody"));
    auto* layout = new QVBoxLayout(_body);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);

    auto* captionRow = new QHBoxLayout;
    captionRow->setSpacing(2);
    // The caption wraps, so the four buttons beside it fit a 360 px window.
    _caption = new WrappingLabel(_body);
    _caption->setObjectName(QStringLiteral("packDirectivesCaption"));
    _caption->setTextFormat(Qt::PlainText);
    _caption->setWordWrap(true);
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
        button->setIcon(
            Icons::icon(QLatin1String(action.icon), action.danger ? ThemeRole::danger : ThemeRole::textPrimary));
        button->setFixedSize(36, 36);
        button->setCursor(Qt::PointingHandCursor);
        captionRow->addWidget(button);
        _actions.append(button);
    }
    layout->addLayout(captionRow);
    // The indexes follow the order of kActions.
    connect(_actions[0], &QToolButton::clicked, this, [this] { emit sendRequested(_pack.id); });
    connect(_actions[1], &QToolButton::clicked, this, [this] { emit exportRequested(_pack.id); });
    connect(_actions[2], &QToolButton::clicked, this, [this] { emit editRequested(_pack.id); });
    connect(_actions[3], &QToolButton::clicked, this, [this] { emit deleteRequested(_pack.id); });

    auto* divider = new Divider(_body);
    layout->addWidget(divider);

    // The list knows directive ids and nothing of the pack, so the card adds its pack id as it
    // passes each signal on.
    _directives = new PackDirectiveList(_body);
    connect(_directives, &PackDirectiveList::randomDrawToggled, this,
            [this](const QString& orderId) { emit randomDrawToggled(_pack.id, orderId); });
    connect(_directives, &PackDirectiveList::customizeRequested, this,
            [this](const QString& orderId) { emit customizeRequested(_pack.id, orderId); });
    connect(_directives, &PackDirectiveList::dispatchRequested, this,
            [this](const QString& orderId) { emit dispatchRequested(_pack.id, orderId); });
    layout->addWidget(_directives);
    Card::body()->addWidget(_body);
    // Has to be last, as it writes to the caption and the list made above.
    _updateBody();
}

// Needs a built body. Three directives give "DIRECTIVES IN THIS PACK (3)"; with none, the list is
// hidden so that it takes no layout spacing.
void PackCard::_updateBody() {
    _caption->setText(QStringLiteral("DIRECTIVES IN THIS PACK (%1)").arg(_pack.orders.size()));
    _directives->setOrders(_pack.orders);
    _directives->setVisible(!_pack.orders.isEmpty());
}

// Returning true ends the event here. A left press is taken without acting, and the release
// toggles if it is still inside the header, so dragging off before letting go cancels the click.
bool PackCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _header) {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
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

void PackCard::_updateIcons() {
    _chevron->setIconName(_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
}
