/*
 * Sends one directive to one partner. Both the library page and the form page report into
 * dispatchOrder(); a library entry can instead be copied into the form for editing first. The
 * partner is fixed at construction and afterwards only refreshed, so a change of active partner
 * does not redirect the dialog. dispatchOrder() checks that partner again, closes the dialog and
 * leaves the rest to a static coroutine, which touches no member and may therefore end after the
 * dialog has. placement() picks sheet or centred panel, and _restyle() brings the look in line
 * with it.
 */
#include "views/director/order_dispatch_dialog.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "views/director/accent_label.h"
#include "views/director/custom_directive_form.h"
#include "views/director/delivery_notices.h"
#include "views/director/library_browser.h"
#include "widgets/adaptive_row.h"
#include "widgets/eliding_button.h"
#include "widgets/floating_notice.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/repolish.h"
#include "widgets/spaced_icon.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Kept free on each side of the centred panel, so it comes off the window's width and height
// twice.
constexpr int kWideMargin = 24;
constexpr int kMinWide = 480;
constexpr int kMaxWide = 700;
constexpr int kMaxWideHeight = 740;
constexpr double kSheetHeight = 0.85;
// Pixels a sheet must be pulled down from the press before it closes.
constexpr int kDragToClose = 120;

}  // namespace

// _player is a copy of the partner active at this moment; later code refreshes that copy and does
// not ask for the active partner again.
OrderDispatchDialog::OrderDispatchDialog(AppServices* services, const std::optional<OrderItem>& initialOrder,
                                         QWidget* parent)
    : OverlayPanel(parent), _services(services), _player(services->partners()->activePartner()) {
    setObjectName(QStringLiteral("orderDispatchDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new IconLabel(QStringLiteral("send"), ThemeRole::primary, 22, this);
    icon->setObjectName(QStringLiteral("dispatchHeaderIcon"));
    icon->setFixedSize(40, 40);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new WrappingLabel(QStringLiteral("Director Task Dispatch Hub"), this);
    title->setObjectName(QStringLiteral("dispatchTitle"));
    title->setProperty("role", QStringLiteral("title"));
    title->setWordWrap(true);
    title->setMinimumWidth(0);
    titles->addWidget(title);
    _recipient = new AccentLabel({}, Accent::primary, this);
    _recipient->setObjectName(QStringLiteral("dispatchRecipient"));
    _recipient->setWordWrap(true);
    titles->addWidget(_recipient);
    header->addLayout(titles, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("dispatchClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setIcon(Icons::icon(QStringLiteral("close"), ThemeRole::textPrimary));
    connect(close, &QToolButton::clicked, this, [this] { done(); });
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);

    // Side by side while both labels fit, one above the other in a narrow sheet.
    auto* tabs = new AdaptiveRow(this, 8);
    tabs->setObjectName(QStringLiteral("dispatchTabs"));
    _libraryTab = new ElidingButton(this);
    _libraryTab->setFullText(QStringLiteral("Browse Library Tasks"));
    _libraryTab->setObjectName(QStringLiteral("dispatchTabLibrary"));
    _customTab = new ElidingButton(this);
    _customTab->setFullText(QStringLiteral("Custom Directive"));
    _customTab->setObjectName(QStringLiteral("dispatchTabCustom"));
    // A button group is exclusive by default, so a click on the selected tab cannot uncheck it and
    // leave no tab selected.
    auto* group = new QButtonGroup(this);
    for (ElidingButton* tab : {_libraryTab, _customTab}) {
        // Narrower still than one label, it is cut with an ellipsis, not clipped.
        tab->setElideMode(Qt::ElideRight);
        tab->setAccessibleName(tab->fullText());
        tab->setCheckable(true);
        // Side by side both tabs share the width.
        tab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        group->addButton(tab);
        tabs->addWidget(tab, 1);
    }
    // clicked comes from the user and not from setChecked(), so setCurrentTab() can set both
    // buttons without calling itself again.
    connect(_libraryTab, &QPushButton::clicked, this, [this] { setCurrentTab(0); });
    connect(_customTab, &QPushButton::clicked, this, [this] { setCurrentTab(1); });
    layout->addWidget(tabs);

    // The order in which pages are added is the tab number: the library must stay index 0 and the
    // form index 1, as setCurrentTab() and currentTab() rely on it.
    _pages = new QStackedWidget(this);
    _library = new LibraryBrowser(services->engine(), _pages);
    _pages->addWidget(_library);
    _formScroller = new QScrollArea(_pages);
    _formScroller->setObjectName(QStringLiteral("customDirectiveScroller"));
    _formScroller->setWidgetResizable(true);
    _formScroller->setFrameShape(QFrame::NoFrame);
    _formScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because the scroll area takes ownership in setWidget().
    _form = new CustomDirectiveForm;
    _formScroller->setWidget(_form);
    _pages->addWidget(_formScroller);
    layout->addWidget(_pages, 1);

    _form->fill(initialOrder);
    connect(_form, &CustomDirectiveForm::dispatchRequested, this, &OrderDispatchDialog::dispatchOrder);
    connect(_library, &LibraryBrowser::dispatchRequested, this, &OrderDispatchDialog::dispatchOrder);
    // Nothing is sent on this path: the directive lands in the form, and only the form's own
    // dispatchRequested passes it on.
    connect(_library, &LibraryBrowser::customizeRequested, this, [this](const OrderItem& order) {
        _form->fill(order);
        setCurrentTab(1);
    });
    // The browser is the receiver here, so Qt drops the connection together with it.
    connect(services->engine(), &OrderEngine::changed, _library, &LibraryBrowser::reloadPacks);
    connect(services->partners(), &PartnerService::changed, this, &OrderDispatchDialog::_updateRecipient);

    // A directive handed in is already in the form, so the dialog opens there; without one it
    // opens on the library.
    setCurrentTab(initialOrder ? 1 : 0);
    _updateRecipient();
    _restyle();
}

OrderDispatchDialog* OrderDispatchDialog::show(QWidget* context, AppServices* services,
                                               const std::optional<OrderItem>& initialOrder) {
    auto* dialog = new OrderDispatchDialog(services, initialOrder);
    OverlayDialogHost::of(context)->open(dialog);
    return dialog;
}

int OrderDispatchDialog::currentTab() const { return _pages->currentIndex(); }

// Every value other than 1 means the library, so 2 or -1 also shows page 0.
void OrderDispatchDialog::setCurrentTab(int tab) {
    _pages->setCurrentIndex(tab == 1 ? 1 : 0);
    // In an exclusive group the checked button ignores setChecked(false). Going to tab 1, this
    // call changes nothing and the next one, checking the other button, unchecks this one through
    // the group.
    _libraryTab->setChecked(tab != 1);
    _customTab->setChecked(tab == 1);
    // The selected tab is the filled pill; the other a flat text button.
    _libraryTab->setProperty("variant", tab != 1 ? QString() : QStringLiteral("text"));
    _customTab->setProperty("variant", tab == 1 ? QString() : QStringLiteral("text"));
    // Style sheet rules that test a dynamic property are not evaluated again when it changes, so
    // both tabs need a repolish to show their new variant.
    repolish(_libraryTab);
    repolish(_customTab);
    const bool library = tab != 1;
    // The icon colour follows the fill: onPrimary on the filled tab, primary on the flat one. Both
    // are set each time because the two swap roles.
    Icons::setSpacedIcon(_libraryTab, QStringLiteral("menu_book"), library ? ThemeRole::onPrimary : ThemeRole::primary);
    Icons::setSpacedIcon(_customTab, QStringLiteral("edit"), library ? ThemeRole::primary : ThemeRole::onPrimary);
    _restyle();
}

QString OrderDispatchDialog::recipientLine() const { return _recipient->text(); }

// Runs once at construction and on each change of the partner list. When the partner is no longer
// reachable, _player keeps its last known name, which dispatchOrder() needs for its notice.
void OrderDispatchDialog::_updateRecipient() {
    // The partner it was opened for, under its name as it stands now.
    if (const std::optional<PartnerContact> now = deliverynotice::stillReachable(_services, _player))
        _player = *now;
    _recipient->setText(_player.isSelf() ? QStringLiteral("Dispatching directive directly to yourself (This Device)")
                                         : QStringLiteral("Dispatching directive to ") + _player.displayName);
}

void OrderDispatchDialog::dispatchOrder(const OrderItem& order) {
    // Taken while the dialog is still in its window, since the notices appear after it has closed.
    // The QPointer turns null if the window goes first.
    QPointer<QWidget> window(this->window());
    AppServices* services = _services;
    // Looked up again at the moment of sending, as the partner may have been blocked or removed
    // since the dialog opened. On failure the dialog stays open and its form is left untouched.
    const std::optional<PartnerContact> player = deliverynotice::stillReachable(services, _player);
    if (!player) {
        // Nothing goes to whoever is active instead.
        FloatingNotice::show(window, deliverynotice::unreachable(_player.displayName));
        return;
    }
    // Closes before the relay has answered, so the result is reported over the window and not in
    // the dialog.
    done(true);
    dispatchAndReport(window, services, order, true, *player);  // not waited for
}

// Order, partner and window pointer are taken by value so that they live in the coroutine's frame
// across the await, whatever happens to the caller's objects. Without a player the partner active
// at the call is used.
QCoro::Task<void> OrderDispatchDialog::dispatchAndReport(QPointer<QWidget> where, AppServices* services,
                                                         OrderItem order, bool selfAsYourself,
                                                         std::optional<PartnerContact> player) {
    const PartnerContact partner = player ? *player : services->partners()->activePartner();
    SyncService* sync = services->sync();
    // Read before the await, so deliverOrderToPlayer() has to set it before it first suspends. It
    // tells a link that could not begin from a delivery the relay later turned down.
    bool started = false;
    auto delivering = sync->orderLink()->deliverOrderToPlayer(order, partner, &started);
    if (!started) {
        if (where)
            FloatingNotice::show(where, QStringLiteral("Could not send \"%1\" to %2: the link is not set up for this "
                                                       "partner.")
                                            .arg(order.title, partner.displayName));
        co_return;
    }
    // Like a pack sent through the chat: the notice waits for the relay's answer.
    const bool delivered = co_await delivering;
    // The window may have closed during the wait; then there is nowhere to show the outcome.
    if (!where)
        co_return;
    // With selfAsYourself false, this device falls through to the branches below and is named by
    // its display name like any other partner.
    if (partner.isSelf() && selfAsYourself)
        FloatingNotice::show(where, QStringLiteral("Dispatched \"%1\" to yourself!").arg(order.title));
    else if (delivered)
        FloatingNotice::show(where, QStringLiteral("Dispatched \"%1\" to %2!").arg(order.title, partner.displayName));
    else
        FloatingNotice::show(where, QStringLiteral("\"%1\" was not delivered to %2: the relay did not take it. "
                                                   "Send it again from the directives in progress.")
                                        .arg(order.title, partner.displayName));
}

// Also notes whether the mode has flipped, hence the const_cast in a const override. The restyle
// is queued so that style sheets change after this geometry call has returned, and Qt discards it
// if the dialog is destroyed first.
QRect OrderDispatchDialog::placement(const QRect& windowRect) const {
    const bool sheet = usesSheet(windowRect.width());
    if (sheet != _sheet) {
        auto* self = const_cast<OrderDispatchDialog*>(this);
        self->_sheet = sheet;
        QMetaObject::invokeMethod(self, &OrderDispatchDialog::_restyle, Qt::QueuedConnection);
    }
    if (sheet) {
        const int height = int(windowRect.height() * kSheetHeight);
        // QRect::bottom() is the last row inside, so the 1 is added back. In a window 1000 high
        // with top 0 the sheet is 850 high and starts at 999 + 1 - 850 = 150.
        return QRect(windowRect.left(), windowRect.bottom() + 1 - height, windowRect.width(), height);
    }
    // A window of 1000 x 900 leaves 952 x 852, capped to 700 x 740 and placed at 150, 80. One of
    // 720 x 700 gives 672 x 652 with 24 px all round.
    const int width = std::clamp(windowRect.width() - 2 * kWideMargin, kMinWide, kMaxWide);
    const int height = std::min(kMaxWideHeight, windowRect.height() - 2 * kWideMargin);
    return QRect(windowRect.left() + (windowRect.width() - width) / 2,
                 windowRect.top() + (windowRect.height() - height) / 2, width, height);
}

// Applies everything that depends on the theme or on sheet mode. It runs after a tab change, a
// mode flip and a palette change, so it must give the same result when repeated.
void OrderDispatchDialog::_restyle() {
    const AppThemeConfig& theme = ThemeColors::current();
    auto* icon = findChild<QLabel*>(QStringLiteral("dispatchHeaderIcon"));
    if (icon) {
        // The background is a literal colour worked out from the theme, so it has to be written
        // again when the theme changes. A radius of 20 on the 40 px label makes a circle.
        icon->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 20px; }")
                                .arg(DirectorPalette::withAlpha(theme.primary, 0.16).name(QColor::HexArgb)));
    }
    // The sheet rises from the foot of the window: only its upper corners are rounded.
    const QString tabStyle = _sheet ? QStringLiteral("QPushButton { padding: 10px 6px; font-size: 13px; }") : QString();
    for (QPushButton* tab : {_libraryTab, _customTab})
        setStyleSheetIfChanged(tab, tabStyle);
    // The class selector keeps the corner radii off the child widgets. Outside sheet mode the
    // empty string removes them again.
    const QString sheet = _sheet ? QStringLiteral(
                                       "OrderDispatchDialog { border-top-left-radius: 24px; "
                                       "border-top-right-radius: 24px; border-bottom-left-radius: 0px; "
                                       "border-bottom-right-radius: 0px; }")
                                 : QString();
    setStyleSheetIfChanged(this, sheet);
}

bool OrderDispatchDialog::event(QEvent* event) {
    const bool result = OverlayPanel::event(event);
    // Setting a style sheet can itself raise a palette change; the flag keeps that from starting
    // another restyle inside this one.
    if (event->type() == QEvent::PaletteChange && !_restyling) {
        _restyling = true;
        _restyle();
        _restyling = false;
    }
    return result;
}

void OrderDispatchDialog::mousePressEvent(QMouseEvent* event) {
    // A sheet is dragged down by its upper part to close it.
    if (_sheet && event->button() == Qt::LeftButton && event->position().y() < 80) {
        _dragging = true;
        // Measured in screen coordinates, so the distance does not depend on where the panel
        // stands. The 80 px limit for the press is in the panel's own coordinates.
        _dragStartY = int(event->globalPosition().y());
        event->accept();
        return;
    }
    OverlayPanel::mousePressEvent(event);
}

void OrderDispatchDialog::mouseMoveEvent(QMouseEvent* event) {
    // A press at 300 closes the sheet from 421 on, not at 420; pulling upwards gives a negative
    // distance and does nothing.
    if (_dragging && int(event->globalPosition().y()) - _dragStartY > kDragToClose) {
        // Cleared before done(), so that moves still arriving do not close it a second time.
        _dragging = false;
        done();
        return;
    }
    OverlayPanel::mouseMoveEvent(event);
}

void OrderDispatchDialog::mouseReleaseEvent(QMouseEvent* event) {
    // Any release ends the drag, so the next one is measured from its own press.
    _dragging = false;
    OverlayPanel::mouseReleaseEvent(event);
}
