/*
 * Builds a column of clickable entries and paints the sheet behind them. The constructor adds the
 * entries from top to bottom through _addEntry, which ties each button to a key; a click passes
 * that key to done() as the sheet's result. placement() works out where the sheet sits at the foot
 * of a given window rectangle, and paintEvent draws the surface, its edge and the handle from the
 * current theme.
 */
#include "views/messenger/chat_attach_sheet.h"

#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

ChatAttachSheet::ChatAttachSheet(bool cameraAvailable, QWidget* parent) : OverlayPanel(parent) {
    setObjectName(QStringLiteral("chatAttachSheet"));
    // The sheet's own background is left transparent because paintEvent draws it. The button rule
    // matches the attachEntry property that _addEntry sets.
    setStyleSheet(
        QStringLiteral("ChatAttachSheet { background: transparent; border: none; }"
                       "QPushButton[attachEntry=\"true\"] { background: transparent; border: none;"
                       " padding: 0px; border-radius: 12px; text-align: left; }"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(20, 14, 20, 20);
    _layout->setSpacing(4);

    // Takes up the handle's place in the layout; paintEvent draws the rounded bar at the same
    // spot, so the size and the top margin of 14 must agree with the numbers there.
    auto* handle = new QFrame(this);
    handle->setFixedSize(40, 4);
    handle->setObjectName(QStringLiteral("chatAttachHandle"));
    _layout->addWidget(handle, 0, Qt::AlignHCenter);

    auto* heading = new QLabel(QStringLiteral("Share or Attach Content"), this);
    heading->setProperty("role", QStringLiteral("heading"));
    heading->setContentsMargins(0, 8, 0, 8);
    _layout->addWidget(heading);

    _addEntry(QStringLiteral("orderPack"), QStringLiteral("inventory"), QStringLiteral("Share Order Pack"),
              QStringLiteral("Send an entire bundle of custom or preset directives"));
    _addEntry(QStringLiteral("rewardPack"), QStringLiteral("shopping_bag"), QStringLiteral("Share Reward Pack"),
              QStringLiteral("Send a catalog of unlockable privileges & rewards"));
    _addEntry(QStringLiteral("quest"), QStringLiteral("trophy"), QStringLiteral("Share Quest / Quest Pack"),
              QStringLiteral("Send chained directive playlists & gauntlets"));

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setObjectName(QStringLiteral("chatAttachDivider"));
    _layout->addWidget(divider);

    // Offered only where a photo can really be taken.
    if (cameraAvailable)
        _addEntry(QStringLiteral("camera"), QStringLiteral("camera"), QStringLiteral("Take Photo"), {});
    _addEntry(QStringLiteral("gallery"), QStringLiteral("photo"), QStringLiteral("Photo Gallery"), {});
}

// Appends at the end of the layout, so the order of calls is the order on screen. An empty detail
// gives a lower entry with a title only.
QPushButton* ChatAttachSheet::_addEntry(const QString& key, const QString& icon, const QString& title,
                                        const QString& detail) {
    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("chatAttach_") + key);
    // Icon and texts are child widgets and the button has no text of its own, so assistive tools
    // need the name set here.
    button->setAccessibleName(title);
    button->setProperty("attachEntry", true);
    button->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(14);
    auto* iconLabel = new IconLabel(icon, ThemeRole::primary, 24, button);
    iconLabel->setObjectName(QStringLiteral("attachIcon"));
    iconLabel->setFixedSize(24, 24);
    // Lets clicks on the icon reach the button beneath; the labels below need the same.
    iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(iconLabel, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, button);
    titleLabel->setTextFormat(Qt::PlainText);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    if (!detail.isEmpty()) {
        auto* detailLabel = new QLabel(detail, button);
        detailLabel->setTextFormat(Qt::PlainText);
        detailLabel->setProperty("role", QStringLiteral("caption"));
        detailLabel->setWordWrap(true);
        detailLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(detailLabel);
    }
    row->addLayout(texts, 1);
    // A push button's size hint does not count the labels in its layout, so the room for one or
    // two lines of text is set by hand.
    button->setMinimumHeight(detail.isEmpty() ? 44 : 60);
    // The key is captured by value, since the reference parameter is gone by the time of a click.
    connect(button, &QPushButton::clicked, this, [this, key] { done(key); });
    _layout->addWidget(button);
    return button;
}

// Null for an unknown key, and for "camera" when the sheet was built without a camera.
QPushButton* ChatAttachSheet::entry(const QString& key) const {
    return findChild<QPushButton*>(QStringLiteral("chatAttach_") + key);
}

QRect ChatAttachSheet::placement(const QRect& windowRect) const {
    const int width = std::min(maximumWidth, windowRect.width());
    // Wrapped details can make the height depend on the width, so that is asked first; sizeHint()
    // serves when no positive height comes back.
    const int height =
        std::min(heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height(), windowRect.height());
    // QRect::bottom() is the last row inside, hence the + 1. In a 1000 by 800 window at the
    // origin, a sheet 400 high gets left (1000 - 560) / 2 = 220 and top 799 - 400 + 1 = 400,
    // ending on the window's last row.
    return {windowRect.left() + (windowRect.width() - width) / 2, windowRect.bottom() - height + 1, width, height};
}

void ChatAttachSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeConfig& theme = ThemeColors::current();
    // The shape reaches 20 below the widget, as much as the corner radius, so the lower rounded
    // corners and the bottom edge are clipped away and the sheet meets the window's foot squarely.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 20);
    QPainterPath path;
    path.addRoundedRect(r, 20, 20);
    painter.fillPath(path, theme.surface);
    QColor edge = theme.border;
    edge.setAlphaF(0.6f);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(path);
    // The handle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(edge);
    // Centred like the layout's handle: at width 560 it runs from 260 to 300.
    const QRect handle(width() / 2 - 20, 14, 40, 4);
    painter.drawRoundedRect(handle, 2, 2);
}
