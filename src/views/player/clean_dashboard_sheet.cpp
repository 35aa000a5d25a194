/*
 * Lays out a sheet with a heading and two large entries, and closes with a result string that
 * tells which entry was pressed. The constructor builds both entries through _entry() and ties
 * each click to done(); the clearing itself is left to whoever receives the result. placement()
 * puts the sheet at the foot of the window, and its height depends on the width chosen there,
 * because the texts wrap.
 */
#include "views/player/clean_dashboard_sheet.h"

#include "views/player/player_colours.h"
#include "views/player/tone_line.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/theme_colors.h"
#include "widgets/tinted_box.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// An entry: a flat button holding an icon and two lines of text. A plain
// push button sizes itself by its own (empty) text, so in a narrow sheet a
// wrapped title would run over the subtitle; this one takes the sizes of the
// row inside it, and its height follows its width as the texts wrap.
class EntryButton : public QPushButton {
public:
    // The size methods below use layout() unchecked, so a button needs its row layout before
    // anything asks for its size. _entry() installs one before it hands the button out.
    explicit EntryButton(QWidget* parent) : QPushButton(parent) {}

    // The hint is never smaller than the minimum, whatever the row's preferred size comes to.
    QSize sizeHint() const override { return layout()->totalSizeHint().expandedTo(minimumSizeHint()); }
    QSize minimumSizeHint() const override { return layout()->totalMinimumSize(); }
    bool hasHeightForWidth() const override { return layout()->hasHeightForWidth(); }
    // The row's height at this width, margins included, but not less than the minimum height set
    // in _entry(). With a minimum of 64, a row needing 50 gives 64 and one needing 90 gives 90.
    int heightForWidth(int width) const override {
        return std::max(minimumHeight(), layout()->totalHeightForWidth(width));
    }
};

}  // namespace

CleanDashboardSheet::CleanDashboardSheet(QWidget* parent) : OverlayPanel(parent) {
    setObjectName(QStringLiteral("cleanDashboardSheet"));
    setAccessibleName(QStringLiteral("Dashboard Management"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new IconLabel(QStringLiteral("tune"), ThemeRole::primary, 28, this);
    icon->setObjectName(QStringLiteral("cleanSheetIcon"));
    icon->setFixedSize(28, 28);
    // Aligned to the top, so the icon stays beside the first line when the title wraps.
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Titles wrap in a narrow window rather than run past the sheet's edge.
    auto* title = new WrappingLabel(QStringLiteral("Dashboard Management"), this);
    title->setProperty("role", QStringLiteral("title"));
    title->setWordWrap(true);
    auto* line = new WrappingLabel(QStringLiteral("Clean up expired, completed, or stuck tasks."), this);
    line->setProperty("role", QStringLiteral("secondary"));
    line->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(line);
    header->addLayout(texts, 1);
    layout->addLayout(header);
    layout->addSpacing(8);

    _finished = _entry(QStringLiteral("cleanFinishedEntry"), QStringLiteral("done_all"),
                       QStringLiteral("Clear Finished & Failed Tasks"),
                       QStringLiteral("Removes completed, expired, and forfeited tasks"), false);
    layout->addWidget(_finished);
    auto* divider = new TintedBox(Accent::neutral, TintStyle::panel().withRadius(0), this);
    divider->setFixedHeight(1);
    layout->addWidget(divider);
    _emergency = _entry(QStringLiteral("emergencyClearEntry"), QStringLiteral("warning"),
                        QStringLiteral("Emergency Clear All Directives"),
                        QStringLiteral("Wipes all active and under-review tasks (Clean Slate)"), true);
    layout->addWidget(_emergency);

    // The result strings are the header's constants, so callers can compare against those instead
    // of repeating the text.
    connect(_finished, &QPushButton::clicked, this, [this] { done(finishedResult); });
    connect(_emergency, &QPushButton::clicked, this, [this] { done(emergencyResult); });
}

CleanDashboardSheet* CleanDashboardSheet::open(QWidget* context) {
    auto* sheet = new CleanDashboardSheet;
    if (OverlayDialogHost* host = OverlayDialogHost::of(context))
        host->open(sheet);
    return sheet;
}

// Builds one entry. `danger` changes only the colours of the icon and the title; what a click does
// is connected by the constructor.
QPushButton* CleanDashboardSheet::_entry(const QString& objectName, const QString& icon, const QString& title,
                                         const QString& subtitle, bool danger) {
    auto* button = new EntryButton(this);
    button->setObjectName(objectName);
    // The button's own text stays empty, since the title is a child label, so the accessible name
    // has to be given here.
    button->setAccessibleName(title);
    button->setProperty("variant", QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    // EntryButton::heightForWidth() reads this back as its lower limit.
    button->setMinimumHeight(64);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(14);
    auto* iconLabel = new IconLabel(icon, danger ? ThemeRole::danger : ThemeRole::primary, 24, button);
    iconLabel->setObjectName(QStringLiteral("entryIcon"));
    iconLabel->setFixedSize(24, 24);
    // The icon and both text lines cover much of the button. Being transparent to the mouse, they
    // let hover and presses reach the button itself.
    iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(iconLabel, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLine = new ToneLine(title, danger ? Accent::danger : Accent::text, QString(), button);
    titleLine->setWordWrap(true);
    titleLine->setTextStyle(QStringLiteral("font-size: 15px; font-weight: bold;"));
    titleLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* subtitleLine = new ToneLine(subtitle, Accent::grey, QString(), button);
    subtitleLine->setWordWrap(true);
    subtitleLine->setTextStyle(QStringLiteral("font-size: 12px;"));
    subtitleLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLine);
    texts->addWidget(subtitleLine);
    // The stretch gives the texts all the width the icon leaves, and that is the width they wrap
    // at.
    row->addLayout(texts, 1);
    return button;
}

// Centres the sheet horizontally and rests it on the window's lower edge. In a window of 1000 by
// 700 at the origin, a sheet 220 high gets width 600, left 200 and top 480; in a window 400 wide
// it fills the width.
QRect CleanDashboardSheet::placement(const QRect& windowRect) const {
    const int width = qMin(maximumSheetWidth, windowRect.width());
    // The height must be asked for at the final width, as a narrower sheet wraps more and grows
    // taller. It is cut to the window's height, so the top never lies above the window.
    const int height = qMin(hasHeightForWidth() ? heightForWidth(width) : sizeHint().height(), windowRect.height());
    // QRect::bottom() is top + height - 1, so the added 1 makes the sheet end exactly on the
    // window's last row: 699 + 1 - 220 = 480.
    return QRect(windowRect.left() + (windowRect.width() - width) / 2, windowRect.bottom() + 1 - height, width, height);
}
