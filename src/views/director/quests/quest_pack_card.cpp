/*
 * Shows one pack as a title row with its version, an optional description and a bottom row of
 * totals and icon buttons. The constructor creates the widgets empty and leaves the filling to
 * setPack, which can be called again to show changed data in the same widgets. The buttons change
 * nothing themselves: each click becomes a signal with the pack's id, and the receiver acts on it.
 */
#include "views/director/quests/quest_pack_card.h"

#include "core/utils/text_formats.h"
#include "views/director/accent_chip.h"
#include "views/director/quests/quest_form.h"
#include "views/director/quests/quest_icon_button.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

QuestPackCard::QuestPackCard(const QuestPack& pack, QWidget* parent) : Card(parent) {
    setObjectName(QStringLiteral("questPackCard"));
    body()->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    _icon = new IconLabel(
        QStringLiteral("menu_book"), [] { return DirectorPalette::colour(Accent::purple); }, 22, this);
    _icon->setFixedSize(22, 22);
    top->addWidget(_icon);
    _title = new WrappingLabel(this);
    _title->setObjectName(QStringLiteral("questPackTitle"));
    // Pack texts are typed by people or come from imports, so they are shown literally: a title
    // such as "<b>Focus</b>" keeps its tags instead of turning bold.
    _title->setTextFormat(Qt::PlainText);
    _title->setProperty("role", QStringLiteral("heading"));
    _title->setWordWrap(true);
    top->addWidget(_title, 1);
    _version = new AccentChip({}, Accent::purple, {}, this);
    _version->setObjectName(QStringLiteral("questPackVersion"));
    top->addWidget(_version);
    body()->addLayout(top);

    _description = new WrappingLabel(this);
    _description->setObjectName(QStringLiteral("questPackDescription"));
    _description->setTextFormat(Qt::PlainText);
    _description->setProperty("role", QStringLiteral("caption"));
    _description->setWordWrap(true);
    body()->addWidget(_description);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(2);
    _totals = new WrappingLabel(this);
    _totals->setObjectName(QStringLiteral("questPackTotals"));
    _totals->setTextFormat(Qt::PlainText);
    _totals->setProperty("role", QStringLiteral("secondary"));
    _totals->setWordWrap(true);
    bottom->addWidget(_totals, 1);
    auto* send = new QuestIconButton(QStringLiteral("send"), QStringLiteral("Send Pack via Chat"),
                                     QStringLiteral("questPackSend"), Accent::purple, this);
    auto* exportButton =
        new QuestIconButton(QStringLiteral("download"), QStringLiteral("Export Quest Pack (.questpack)"),
                            QStringLiteral("questPackExport"), Accent::grey, this);
    auto* edit = new QuestIconButton(QStringLiteral("edit"), QStringLiteral("Edit Quest Pack"),
                                     QStringLiteral("questPackEdit"), Accent::grey, this);
    auto* remove = new QuestIconButton(QStringLiteral("delete"), QStringLiteral("Delete Pack"),
                                       QStringLiteral("questPackDelete"), Accent::danger, this);
    // Bottom alignment keeps the buttons level with the last line when the totals wrap over
    // several lines.
    for (QWidget* w : {static_cast<QWidget*>(send), static_cast<QWidget*>(exportButton), static_cast<QWidget*>(edit),
                       static_cast<QWidget*>(remove)})
        bottom->addWidget(w, 0, Qt::AlignBottom);
    body()->addLayout(bottom);

    // The handlers read _id at the time of the click, so after setPack has shown another pack they
    // send the new id.
    connect(send, &QToolButton::clicked, this, [this] { emit sendRequested(_id); });
    connect(exportButton, &QToolButton::clicked, this, [this] { emit exportRequested(_id); });
    connect(edit, &QToolButton::clicked, this, [this] { emit editRequested(_id); });
    connect(remove, &QToolButton::clicked, this, [this] { emit deleteRequested(_id); });
    // Has to come last: it writes to the labels and the chip created above, whose pointers have no
    // value before that.
    setPack(pack);
}

QString QuestPackCard::totalsText(const QuestPack& pack) {
    // The four values go into a single arg() call, which replaces the markers in one pass. With
    // chained calls an author named "%1" could be taken for a marker.
    return QStringLiteral("%1  \u2022  %2  \u2022  +%3  \u2022  by %4")
        .arg(TextFormats::count(pack.quests.size(), QStringLiteral("Quest"), QStringLiteral("Quests")),
             TextFormats::steps(pack.totalStepsCount()), TextFormats::tokens(pack.totalPotentialTokens()), pack.author);
}

void QuestPackCard::setPack(const QuestPack& pack) {
    _id = pack.id;
    QuestForm::setTextIfChanged(_title, pack.title);
    // The stored version has no prefix: "1.0.0" is shown as "v1.0.0".
    _version->setChipText(QStringLiteral("v") + pack.version);
    QuestForm::setTextIfChanged(_description, pack.description);
    // An empty description is hidden, not just blank, so that the layout leaves no gap between
    // title row and totals.
    _description->setVisible(!pack.description.isEmpty());
    QuestForm::setTextIfChanged(_totals, totalsText(pack));
}

void QuestPackCard::paintEvent(QPaintEvent* event) {
    // The card paints itself first; the other way round its background could cover the outline.
    Card::paintEvent(event);
    // The purple outline over the card's own frame marks a crafted pack.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(DirectorPalette::withAlpha(DirectorPalette::colour(Accent::purple), 0.7), 1.5));
    painter.setBrush(Qt::NoBrush);
    // The path is inset by half the pen width, which keeps the whole stroke inside the widget. On
    // a card 300 px wide it runs from 0.75 to 299.25, and the 1.5 px stroke covers 0 to 300
    // instead of being cut at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 16, 16);
}
