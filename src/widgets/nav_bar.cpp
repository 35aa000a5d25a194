/*
 * Lays out a row or column of checkable, self-painted buttons and keeps one of them as the open
 * destination. A click or Enter goes through the button group, whose idClicked updates
 * m_currentIndex and emits destinationSelected(); setCurrentIndex() changes the same state without
 * that signal. Both end in followCurrent(), which puts the single Tab stop on the open destination
 * and tells assistive technology. The buttons call back into the bar for its mode, for arrow keys
 * and for Tab, so focus and selection move separately. Colours are read from the theme at each
 * paint.
 */
#include "widgets/nav_bar.h"

#include "widgets/count_badge.h"
#include "widgets/focus_ring.h"
#include "widgets/icons.h"
#include "widgets/repolish.h"
#include "widgets/theme_colors.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {
constexpr int kIconSize = 24;
constexpr qreal kPillWidth = 56.0;
constexpr qreal kPillHeight = 32.0;
constexpr int kRailButtonHeight = 72;
constexpr int kPillTop = 6;
constexpr int kLabelGap = 4;
// fittedLabelFont() stops shrinking at this size; a label still too wide then is cut with an
// ellipsis.
constexpr int kSmallestLabelPixels = 10;

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}
}  // namespace

// One destination of a NavBar; painted by itself.
class NavBarButton : public QAbstractButton {
public:
    NavBarButton(NavBar* bar, int index, const NavBar::Destination& destination);

    CountBadge* badge() const { return m_badge; }
    bool labelFits() const;
    QString shownLabel() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRectF pillRect() const;
    void placeBadge();
    QFont labelFont() const;
    QFont fittedLabelFont() const;

    NavBar* m_bar;
    // The position in the bar's m_buttons, which is also the button's id in the group; moveFocus()
    // counts from it.
    int m_index;
    NavBar::Destination m_destination;
    CountBadge* m_badge;
    bool m_hovered = false;
    // True while the focus came by Tab, Backtab or a shortcut. The ring is painted only then, so a
    // mouse click leaves none.
    bool m_keyboardFocus = false;
};

namespace {

// A destination is a page tab to assistive technology: selected while its
// screen shows, and pressing it opens that screen as a click does.
class NavBarButtonAccessible : public QAccessibleWidget {
public:
    explicit NavBarButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::PageTab) {}

    QString text(QAccessible::Text kind) const override {
        // Without an accessible name of its own, the tab is named by the button's text.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& action) override {
        if (action == pressAction()) {
            if (button()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* navBarAccessible(const QString&, QObject* object) {
    // NavBarButton does not declare Q_OBJECT, so qobject_cast cannot be used for it. Null for
    // other objects lets Qt go on to its other factories.
    if (auto* button = dynamic_cast<NavBarButton*>(object))
        return new NavBarButtonAccessible(button);
    return nullptr;
}

}  // namespace

// --- NavBar -------------------------------------------------------------------

NavBar::NavBar(QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)), m_layout(new QBoxLayout(QBoxLayout::TopToBottom, this)) {
    // The static makes the first bar install the factory, once for the process, before any button
    // exists that could be asked for its interface.
    static const bool accessibleTabs = (QAccessible::installFactory(&navBarAccessible), true);
    Q_UNUSED(accessibleTabs);
    setAttribute(Qt::WA_StyledBackground);
    m_group->setExclusive(true);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // idClicked comes from clicks and click(), not from setChecked(). The index is stored before
    // the signal goes out, so a receiver already reads the new one. A click on the open
    // destination emits the signal again, but followCurrent() then announces nothing.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        const int before = m_currentIndex;
        m_currentIndex = index;
        for (NavBarButton* b : m_buttons)
            b->update();
        followCurrent(before);
        emit destinationSelected(index);
    });
    setMode(Mode::rail);
}

// Replaces all buttons, so pointers got earlier from button() or badge() end here. The open index
// is kept if it still exists: index 2 stays 2 with three destinations and becomes 0 with two.
// destinationSelected() is not emitted, even when the index falls back to 0.
void NavBar::setDestinations(const QList<Destination>& destinations) {
    for (NavBarButton* b : m_buttons) {
        m_group->removeButton(b);
        delete b;
    }
    m_buttons.clear();
    m_destinations = destinations;
    for (int i = 0; i < m_destinations.size(); ++i) {
        auto* b = new NavBarButton(this, i, m_destinations.at(i));
        m_group->addButton(b, i);
        m_buttons.append(b);
    }
    rebuildLayout();
    const int keep = m_currentIndex;
    // With -1 as the index before, setCurrentIndex() treats the new button as newly selected and
    // announces it, and sends no removal for a button that is already gone.
    m_currentIndex = -1;
    setCurrentIndex(keep >= 0 && keep < m_buttons.size() ? keep : (m_buttons.isEmpty() ? -1 : 0));
}

void NavBar::setMode(Mode mode) {
    m_mode = mode;
    setProperty("mode", mode == Mode::rail ? QStringLiteral("rail") : QStringLiteral("bar"));
    if (mode == Mode::rail) {
        // setFixedHeight() sets both the minimum and the maximum. Both must be lifted again, or a
        // bar turned into a rail would keep the bar's height; the other branch does the same for
        // the width.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setFixedWidth(railWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    } else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setFixedHeight(barHeight);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    rebuildLayout();
    // The style sheet may draw the divider by mode.
    repolish(this);
    // The buttons' size hints depend on the mode, so the layout has to ask for them again.
    for (NavBarButton* b : m_buttons)
        b->updateGeometry();
    update();
}

void NavBar::rebuildLayout() {
    // takeAt() hands over the layout item, which is deleted here. The buttons are not owned by the
    // items and survive to be added again below, and an old stretch goes too, so repeated calls do
    // not pile up.
    while (QLayoutItem* item = m_layout->takeAt(0))
        delete item;
    if (m_mode == Mode::rail) {
        m_layout->setDirection(QBoxLayout::TopToBottom);
        m_layout->setContentsMargins(0, 12, 0, 12);
        m_layout->setSpacing(4);
        for (NavBarButton* b : m_buttons) {
            b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            m_layout->addWidget(b);
        }
        // The stretch takes the height left over, which keeps the buttons together at the top.
        m_layout->addStretch(1);
    } else {
        m_layout->setDirection(QBoxLayout::LeftToRight);
        m_layout->setContentsMargins(4, 0, 4, 0);
        m_layout->setSpacing(0);
        for (NavBarButton* b : m_buttons) {
            // Ignored sets the width hints aside, and the equal stretch then shares the width
            // evenly whatever the labels: 360 pixels less the margins of 4 give four destinations
            // 88 each.
            b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            m_layout->addWidget(b, 1);
        }
    }
    m_layout->invalidate();
}

// Any index outside the list clears the selection and is stored as -1.
void NavBar::setCurrentIndex(int index) {
    const int before = m_currentIndex;
    if (index < 0 || index >= m_buttons.size()) {
        m_currentIndex = -1;
        // An exclusive group keeps one button checked; lift the rule to clear it.
        m_group->setExclusive(false);
        for (NavBarButton* b : m_buttons)
            b->setChecked(false);
        m_group->setExclusive(true);
    } else {
        m_currentIndex = index;
        // The exclusive group unchecks the former button by itself.
        m_buttons.at(index)->setChecked(true);
    }
    for (NavBarButton* b : m_buttons)
        b->update();
    followCurrent(before);
}

// Moves the focus out of the navigation and returns whether it found a place to go. False leaves
// the move to the caller.
bool NavBar::tabOut(bool forward) {
    if (m_buttons.isEmpty())
        return false;
    // From the navigation's edge on along the Tab chain, to the first control outside it.
    QWidget* edge = forward ? static_cast<QWidget*>(m_buttons.last()) : m_buttons.first();
    // The focus chain is a ring, so arriving at the starting edge again means that nothing outside
    // can take the focus.
    for (QWidget* w = edge;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w == edge)
            return false;
        // isAncestorOf() is false for the widget itself, hence the separate test for `this`. A
        // widget with a focus proxy is passed over, since the focus would go to the proxy instead.
        if (w != this && !isAncestorOf(w) && w->isVisible() && w->isEnabled() && !w->focusProxy() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

void NavBar::keepTabStopOnCurrent() {
    // One Tab stop, on the open destination (the first while none is open):
    // Tab into the navigation lands where the reader is, the arrows go on
    // from there. Qt's buttons of a group would move the stop to whichever
    // took the focus last.
    const int stop = m_currentIndex >= 0 ? m_currentIndex : 0;
    // ClickFocus takes a button out of the Tab chain's stops, yet the mouse and the setFocus() in
    // moveFocus() still reach it.
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

// To be called once m_currentIndex has its new value, with the old one as `before`. The Tab stop
// is set even when the index is unchanged, because the buttons may be new.
void NavBar::followCurrent(int before) {
    keepTabStopOnCurrent();
    if (before == m_currentIndex || !QAccessible::isActive())
        return;
    // A page tab tells that it was selected, so a reader says which page
    // opened (as a selection: the desktop bridge carries no change of the
    // selected state itself).
    for (const auto& [index, kind] :
         {std::pair{before, QAccessible::SelectionRemove}, std::pair{m_currentIndex, QAccessible::Selection}})
        if (index >= 0 && index < m_buttons.size()) {
            QAccessibleEvent event(m_buttons.at(index), kind);
            QAccessible::updateAccessibility(&event);
        }
}

CountBadge* NavBar::badge(int index) const {
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index)->badge() : nullptr;
}

bool NavBar::labelFits(int index) const {
    return index >= 0 && index < m_buttons.size() && m_buttons.at(index)->labelFits();
}

QString NavBar::shownLabel(int index) const {
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index)->shownLabel() : QString();
}

QAbstractButton* NavBar::button(int index) const {
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

// Moves the focus only; the destination opens when the button is then pressed.
void NavBar::moveFocus(int from, int step) {
    if (m_buttons.isEmpty())
        return;
    const int n = static_cast<int>(m_buttons.size());
    // The % of C++ keeps the sign, so n is added before the second one: with five destinations,
    // one step back from 0 is -1, which becomes 4.
    const int to = ((from + step) % n + n) % n;
    // The Tab reason makes focusInEvent() count this as keyboard focus, so the arrows bring the
    // ring along.
    m_buttons.at(to)->setFocus(Qt::TabFocusReason);
}

void NavBar::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A plain QWidget subclass does not paint its style sheet background by itself; this primitive
    // does it.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void NavBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        for (NavBarButton* b : m_buttons)
            b->update();
    }
    QWidget::changeEvent(event);
}

// --- NavBarButton -------------------------------------------------------------

NavBarButton::NavBarButton(NavBar* bar, int index, const NavBar::Destination& destination)
    : QAbstractButton(bar), m_bar(bar), m_index(index), m_destination(destination), m_badge(new CountBadge(this)) {
    setObjectName(destination.objectName);
    setText(destination.label);
    setAccessibleName(destination.label);
    setToolTip(destination.label);
    setCheckable(true);
    // The bar raises one button to StrongFocus in keepTabStopOnCurrent(); until then none is a Tab
    // stop.
    setFocusPolicy(Qt::ClickFocus);
    FocusRing::leaveMarkTo(this);
    setCursor(Qt::PointingHandCursor);
    m_badge->installEventFilter(this);
}

QFont NavBarButton::fittedLabelFont() const {
    // A narrow bar takes a smaller type before it cuts a label, and the
    // selected label gives up its bold before it is cut.
    // Whole means whole as drawn: the ellipsis can take a label whose advance
    // just fits, so the test is the one the painting makes.
    const auto whole = [this](const QFont& f) {
        return QFontMetrics(f).elidedText(text(), Qt::ElideRight, width() - 2) == text();
    };
    const auto fitted = [&whole](QFont f) {
        while (f.pixelSize() > kSmallestLabelPixels && !whole(f))
            f.setPixelSize(f.pixelSize() - 1);
        return f;
    };
    // A selected label tries bold at 12, 11 and 10 pixels, then each lighter weight from 12 down
    // again, and stops at the first that fits. An unselected label is Medium already, so it leaves
    // the loop at once. If nothing fits, the last font tried is returned and shownLabel() cuts the
    // text.
    QFont f = fitted(labelFont());
    for (const QFont::Weight lighter : {QFont::DemiBold, QFont::Medium}) {
        if (whole(f) || f.weight() <= lighter)
            break;
        QFont candidate = labelFont();
        candidate.setWeight(lighter);
        f = fitted(candidate);
    }
    return f;
}

bool NavBarButton::labelFits() const { return shownLabel() == text(); }

QString NavBarButton::shownLabel() const {
    return QFontMetrics(fittedLabelFont()).elidedText(text(), Qt::ElideRight, width() - 2);
}

QFont NavBarButton::labelFont() const {
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(isChecked() ? QFont::Bold : QFont::Medium);
    return f;
}

QSize NavBarButton::sizeHint() const {
    if (m_bar->mode() == NavBar::Mode::rail)
        return {NavBar::railWidth, kRailButtonHeight};
    return {72, NavBar::barHeight};
}

QSize NavBarButton::minimumSizeHint() const {
    if (m_bar->mode() == NavBar::Mode::rail)
        return {NavBar::railWidth, kRailButtonHeight};
    return {40, NavBar::barHeight};
}

QRectF NavBarButton::pillRect() const {
    // Leaves at least 4 pixels free at each side: a button 50 wide gets a pill of 42 instead of
    // 56.
    const qreal pillWidth = std::min(kPillWidth, width() - 8.0);
    const qreal pillHeight = m_bar->mode() == NavBar::Mode::rail ? kPillHeight : 30.0;
    return {(width() - pillWidth) / 2.0, static_cast<qreal>(kPillTop), pillWidth, pillHeight};
}

void NavBarButton::placeBadge() {
    const QRectF pill = pillRect();
    // Over the icon's top-right corner, as a notification dot would sit.
    const qreal iconRight = pill.center().x() + kIconSize / 2.0;
    const qreal iconTop = pill.center().y() - kIconSize / 2.0;
    const QSize size = m_badge->sizeHint();
    // On a rail button 80 wide the pill's centre is at 40, 22 and the icon's corner at 52, 10, so
    // the badge starts at 46, 4. The next line pulls a wide badge back from the right edge: one of
    // 40 pixels starts at 40.
    int x = qRound(iconRight - 6);
    x = std::min(x, width() - size.width());
    m_badge->setGeometry(x, qRound(iconTop - 6), size.width(), size.height());
}

void NavBarButton::resizeEvent(QResizeEvent* event) {
    placeBadge();
    QAbstractButton::resizeEvent(event);
}

bool NavBarButton::eventFilter(QObject* watched, QEvent* event) {
    // The badge sizes itself to its count; keep it anchored to the icon.
    if (watched == m_badge && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeBadge();
    return QAbstractButton::eventFilter(watched, event);
}

void NavBarButton::paintEvent(QPaintEvent*) {
    const AppThemeConfig& theme = ThemeColors::current();
    const bool selected = isChecked();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF pill = pillRect();
    const qreal radius = pill.height() / 2;
    painter.setPen(Qt::NoPen);
    if (selected) {
        painter.setBrush(withAlpha(theme.primary, 0.20));
        painter.drawRoundedRect(pill, radius, radius);
    }
    // Painted over the selected fill rather than instead of it, so hovering shows on the open
    // destination too. Being pressed takes the stronger tint.
    if (m_hovered || isDown()) {
        painter.setBrush(withAlpha(theme.textPrimary, isDown() ? 0.12 : 0.07));
        painter.drawRoundedRect(pill, radius, radius);
    }
    if (hasFocus() && m_keyboardFocus) {
        painter.setPen(QPen(theme.primary, 2.0));
        painter.setBrush(Qt::NoBrush);
        // The ring runs outside the pill: 56 by 32 becomes 60 by 36 with a radius of 18.
        const QRectF ring = pill.adjusted(-2, -2, 2, 2);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
        painter.setPen(Qt::NoPen);
    }

    const QColor foreground = selected ? theme.readable(theme.primary) : theme.readable(theme.textSecondary);
    // A destination without a selected icon keeps its usual one while open.
    const QString iconName =
        selected && !m_destination.selectedIcon.isEmpty() ? m_destination.selectedIcon : m_destination.icon;
    const QPixmap pm = Icons::pixmap(iconName, foreground, kIconSize, devicePixelRatioF());
    // An unknown icon gives a null pixmap; the label below is still painted.
    if (!pm.isNull())
        painter.drawPixmap(QPointF(pill.center().x() - kIconSize / 2.0, pill.center().y() - kIconSize / 2.0), pm);

    const QFont f = fittedLabelFont();
    painter.setFont(f);
    painter.setPen(foreground);
    // The width matches the `width() - 2` that the fitting measured with, so a label found whole
    // is drawn whole. In the rail the pill ends at 38 and the text starts at 42.
    const QRectF labelRect(1, pill.bottom() + kLabelGap, width() - 2, QFontMetrics(f).height());
    painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop, shownLabel());
}

void NavBarButton::keyPressEvent(QKeyEvent* event) {
    const bool rail = m_bar->mode() == NavBar::Mode::rail;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key opens the destination once; its repeats are swallowed.
        if (!event->isAutoRepeat())
            click();
        return;
    case Qt::Key_Up:
    case Qt::Key_Left:
        // True for the arrow that runs along the navigation: Up in the rail, Left in the bar. The
        // other arrow falls through to QAbstractButton. Down and Right are told apart in the same
        // way.
        if ((event->key() == Qt::Key_Up) == rail) {
            m_bar->moveFocus(m_index, -1);
            return;
        }
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        if ((event->key() == Qt::Key_Down) == rail) {
            m_bar->moveFocus(m_index, 1);
            return;
        }
        break;
    default:
        break;
    }
    QAbstractButton::keyPressEvent(event);
}

bool NavBarButton::focusNextPrevChild(bool next) {
    // Tab leaves the navigation from whichever destination the arrows went to,
    // as it does from the open one.
    return m_bar->tabOut(next) || QAbstractButton::focusNextPrevChild(next);
}

void NavBarButton::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                      event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    // Must come after the base handler, where Qt moves the group's Tab stop to the button that
    // took the focus; this puts it back on the open destination.
    m_bar->keepTabStopOnCurrent();
}

void NavBarButton::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void NavBarButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NavBarButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void NavBarButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        update();
    QAbstractButton::changeEvent(event);
}
