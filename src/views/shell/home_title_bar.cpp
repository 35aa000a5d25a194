/*
 * Draws the bar with the role badge, the title, the link button and the panic button. Clicks leave
 * as signals, while the role and the link status come in through setRole() and setLinkStatus(). A
 * change of role or palette goes through _restyle(), which rewrites badge, title and icons from
 * the kept role and status; a new size or font only needs _placeTitle() to choose the title's row.
 * The static helpers work out texts, icon names and colours without touching a widget.
 */
#include "views/shell/home_title_bar.h"

#include "widgets/elided_label.h"
#include "widgets/focus_fallback.h"
#include "widgets/form_kit.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/repolish.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

const QColor HomeTitleBar::directorPurple(0xB0, 0x6C, 0xFF);
const QColor HomeTitleBar::linkConnectedGreen(0x00, 0xE6, 0x76);
const QColor HomeTitleBar::linkConnectingAmber(0xFF, 0xB3, 0x00);
const QColor HomeTitleBar::linkIdleGrey(0x9E, 0x9E, 0x9E);
const QColor HomeTitleBar::panicAmber(0xFF, 0xB3, 0x00);

namespace {

constexpr int kBadgeIcon = 16;
constexpr int kButtonIcon = 22;

QString rgba(QColor colour, qreal alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(int(alpha * 255));
}

}  // namespace

HomeTitleBar::HomeTitleBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("titleBar"));
    // A plain QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    _layout = new QGridLayout(this);
    _layout->setContentsMargins(12, 8, 8, 8);
    _layout->setHorizontalSpacing(10);
    _layout->setVerticalSpacing(2);
    // The title's column takes all spare width, which keeps the two buttons at the right edge.
    _layout->setColumnStretch(1, 1);

    _roleBadge = new QPushButton(this);
    _roleBadge->setObjectName(QStringLiteral("roleBadge"));
    _roleBadge->setCursor(Qt::PointingHandCursor);
    _roleBadge->setToolTip(tr("Switch role"));
    // One Space here turns the installation into the other role.
    FocusFallback::markAsTrap(_roleBadge);
    auto* badgeLayout = new QHBoxLayout(_roleBadge);
    badgeLayout->setContentsMargins(10, 0, 10, 0);
    // The labels inside decide the badge's width, not the button's own (empty) text.
    badgeLayout->setSizeConstraint(QLayout::SetMinimumSize);
    badgeLayout->setSpacing(6);
    // The badge's icons are in the role's colour, looked up when they are drawn.
    const Icons::Ink badgeInk = [this] { return _badgeColour(); };
    _roleIcon = new IconLabel(QString(), badgeInk, kBadgeIcon, _roleBadge);
    _roleText = new QLabel(_roleBadge);
    _roleText->setObjectName(QStringLiteral("roleBadgeText"));
    _swapIcon = new IconLabel(QStringLiteral("swap_horiz"), badgeInk, kBadgeIcon, _roleBadge);
    for (QLabel* label : std::initializer_list<QLabel*>{_roleIcon, _roleText, _swapIcon}) {
        // The labels cover the button, so clicks and hovering must pass through them to reach it.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        badgeLayout->addWidget(label);
    }
    _roleBadge->setFixedHeight(32);
    connect(_roleBadge, &QPushButton::clicked, this, &HomeTitleBar::roleBadgeClicked);
    _layout->addWidget(_roleBadge, 0, 0);

    _title = new ElidedLabel(QString(), this);
    _title->setObjectName(QStringLiteral("homeTitle"));
    _title->setProperty("role", QStringLiteral("title"));
    _layout->addWidget(_title, 0, 1);

    // The tooltip of this button is the link's status message, written by setLinkStatus().
    _linkButton = FormKit::iconButton({.objectName = QStringLiteral("linkButton"),
                                       .accessibleName = tr("Partner link"),
                                       .toolTip = false,
                                       .iconSize = kButtonIcon,
                                       .fixedSize = QSize(40, 40)},
                                      this);
    connect(_linkButton, &QToolButton::clicked, this, &HomeTitleBar::linkClicked);
    _layout->addWidget(_linkButton, 0, 2);

    _panicButton = FormKit::iconButton({.objectName = QStringLiteral("panicButton"),
                                        .accessibleName = tr("Emergency Disguise (Panic)"),
                                        .iconSize = kButtonIcon,
                                        .fixedSize = QSize(40, 40)},
                                       this);
    connect(_panicButton, &QToolButton::clicked, this, &HomeTitleBar::panicClicked);
    _layout->addWidget(_panicButton, 0, 3);

    // Comes last because it writes to the badge, the title and both buttons, which must all exist.
    _restyle();
}

QString HomeTitleBar::titleFor(AppRole role) {
    return role == AppRole::director ? QStringLiteral("Director Command Hub") : QStringLiteral("Orders & Directives");
}

QString HomeTitleBar::linkIconName(ConnectionStatus status) {
    switch (status) {
    case ConnectionStatus::connected:
        return QStringLiteral("cloud_done");
    case ConnectionStatus::connecting:
        return QStringLiteral("cloud_sync");
    default:
        return QStringLiteral("cloud_off");
    }
}

// Pairs with linkIconName(): a status that is neither connected nor connecting gets the grey, as
// it gets "cloud_off" there.
QColor HomeTitleBar::linkIconColour(ConnectionStatus status) {
    switch (status) {
    case ConnectionStatus::connected:
        return linkConnectedGreen;
    case ConnectionStatus::connecting:
        return linkConnectingAmber;
    default:
        return linkIdleGrey;
    }
}

void HomeTitleBar::setRole(AppRole role) {
    // The role it shows already (the Player's, as it is made) is styled as it
    // is: its colours follow the theme by themselves.
    if (role == _role)
        return;
    _role = role;
    _restyle();
}

// Takes the encryption mark out of the message while no partner is paired; a message without the
// mark, or with a partner paired, comes back unchanged. "Connected (SSE/E2EE)" becomes "Connected
// (SSE) (no partner paired yet)".
QString HomeTitleBar::linkTooltip(const QString& statusMessage, bool partnerPaired) {
    if (partnerPaired || !statusMessage.contains(QLatin1String("E2EE")))
        return statusMessage;
    QString text = statusMessage;
    // The bracketed forms go first: removing the bare word at once would leave "(SSE/)" or "()"
    // behind.
    text.replace(QStringLiteral("(SSE/E2EE)"), QStringLiteral("(SSE)"));
    text.replace(QStringLiteral(" (E2EE)"), QString());
    text.remove(QStringLiteral("E2EE"));
    return text.trimmed() + QStringLiteral(" (no partner paired yet)");
}

void HomeTitleBar::setLinkStatus(ConnectionStatus status, const QString& message) {
    _linkButton->setToolTip(message);
    _linkButton->setAccessibleDescription(message);
    // The text above is always renewed, but the icon only for a new status or when _linkIcon is
    // empty, which is how _restyle() asks for a fresh one.
    if (status == _status && !_linkIcon.isEmpty())
        return;
    _status = status;
    _linkIcon = linkIconName(status);
    _linkButton->setIcon(Icons::icon(_linkIcon, linkIconColour(status)));
}

void HomeTitleBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The flag keeps a palette change that arrives while _restyle() is running from starting it
    // again.
    if (event->type() == QEvent::PaletteChange && !_restyling)
        _restyle();
    // Both can change the width the title and the badge ask for, so the choice of row is made
    // again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        _placeTitle();
}

void HomeTitleBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeTitle();
}

// Beside the badge while the whole title fits there; in a narrow window on a
// line of its own under the badge and the buttons, so it is never cut.
void HomeTitleBar::_placeTitle() {
    const QMargins margins = _layout->contentsMargins();
    // The badge has no text of its own, so its hint can be too small; its layout puts the width of
    // the labels into the minimum size.
    const int badge = std::max(_roleBadge->sizeHint().width(), _roleBadge->minimumSize().width());
    // What is left for the title in the top row, with its three gaps between four columns. At a
    // width of 500 with a badge of 120 that is 500 - 20 - 120 - 40 - 40 - 30 = 250, so a title
    // asking for 260 goes below.
    const int room = width() - margins.left() - margins.right() - badge - _linkButton->width() - _panicButton->width() -
                     3 * _layout->horizontalSpacing();
    const bool below = _title->sizeHint().width() > room;
    // Resizing calls this often; the layout is touched only when the title really changes rows.
    if (below == _titleBelow)
        return;
    _titleBelow = below;
    // Takes the title out of its old cell only; the widget itself lives on and is added again
    // below.
    _layout->removeWidget(_title);
    if (below)
        _layout->addWidget(_title, 1, 0, 1, 4);
    else
        _layout->addWidget(_title, 0, 1);
}

// Read by _restyle() for the style sheet and by the badge's icons as they are drawn, so both
// follow the same role and theme.
QColor HomeTitleBar::_badgeColour() const {
    const AppThemeConfig& theme = ThemeColors::current();
    return theme.readable(_role == AppRole::director ? directorPurple : theme.primary);
}

// Colours come from the theme (the Player's badge) or are the role's own
// (the Director's purple); both are re-read whenever the theme changes.
void HomeTitleBar::_restyle() {
    _restyling = true;
    const bool director = _role == AppRole::director;
    const QColor colour = _badgeColour();
    _roleIcon->setIconName(director ? QStringLiteral("shield") : QStringLiteral("person"));
    _roleText->setText(director ? QStringLiteral("DIRECTOR") : QStringLiteral("PLAYER"));
    _roleBadge->setAccessibleName(director ? tr("Director role, switch to Player")
                                           : tr("Player role, switch to Director"));
    // The one colour serves at three strengths: fill 30, border 140 and hover 56 out of 255, with
    // the text in full. The radius of 16 is half the badge's fixed height of 32, which makes its
    // ends round.
    const QString badgeSheet = QStringLiteral(
                                   "QPushButton#roleBadge { background: %1; border: 1px solid %2; border-radius: 16px;"
                                   " padding: 0; min-width: 0; }"
                                   "QPushButton#roleBadge:hover { background: %3; }"
                                   "QLabel#roleBadgeText { color: %4; font-weight: bold; font-size: 12px;"
                                   " letter-spacing: 1px; }")
                                   .arg(rgba(colour, 0.12), rgba(colour, 0.55), rgba(colour, 0.22), colour.name());
    setStyleSheetIfChanged(_roleBadge, badgeSheet);
    if (_title->fullText() != titleFor(_role))
        _title->setFullText(titleFor(_role));
    // Only after the new texts are set, since both the title's and the badge's widths go into the
    // choice of row.
    _placeTitle();
    // Without this, setLinkStatus() would see an unchanged status and keep the old icon. Passing
    // the present tooltip back leaves the message as it is.
    _linkIcon.clear();
    setLinkStatus(_status, _linkButton->toolTip());
    _panicButton->setIcon(Icons::icon(QStringLiteral("visibility_off"), panicAmber));
    _restyling = false;
}
