/*
 * Shows one quest step as a row and reports clicks on its buttons. The constructor builds the
 * labels and buttons once, then fills them through the same function that later gives the row
 * another step. The stored step id is what both signals carry, so it has to follow the texts on
 * display. Painting draws the frame and the circle behind the number from a picture in the
 * application-wide pixmap cache, while the labels and buttons paint themselves on top as child
 * widgets. The dragging flag selects between two looks of that picture.
 */
#include "views/director/quests/quest_step_row.h"

#include "views/director/director_palette.h"
#include "views/director/quests/quest_form.h"
#include "views/director/quests/quest_icon_button.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

QuestStepRow::QuestStepRow(const QuestStep& step, int position, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("questStepRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 6, 8);
    row->setSpacing(10);
    _number = new QLabel(this);
    _number->setObjectName(QStringLiteral("stepNumber"));
    // The fixed square keeps the painted circle round, since paintEvent draws it in this label's
    // geometry whatever the number of digits.
    _number->setFixedSize(26, 26);
    _number->setAlignment(Qt::AlignCenter);
    QFont bold = _number->font();
    bold.setBold(true);
    bold.setPixelSize(12);
    _number->setFont(bold);
    row->addWidget(_number);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The texts wrap in a narrow window. They are measured once per text and
    // width (WrappingLabel), so a chain of fifty rows stays cheap to lay out
    // while dragging.
    _title = new WrappingLabel(this);
    _title->setObjectName(QStringLiteral("stepTitle"));
    _title->setTextFormat(Qt::PlainText);
    QFont titleFont = _title->font();
    titleFont.setBold(true);
    _title->setFont(titleFont);
    texts->addWidget(_title);
    _summary = new WrappingLabel(this);
    _summary->setObjectName(QStringLiteral("stepSummary"));
    _summary->setTextFormat(Qt::PlainText);
    _summary->setProperty("role", QStringLiteral("caption"));
    texts->addWidget(_summary);
    row->addLayout(texts, 1);
    auto* edit = new QuestIconButton(QStringLiteral("edit"), QStringLiteral("Edit Step"), QStringLiteral("stepEdit"),
                                     Accent::grey, this, 18);
    auto* remove = new QuestIconButton(QStringLiteral("delete"), QStringLiteral("Delete Step"),
                                       QStringLiteral("stepDelete"), Accent::danger, this, 18);
    row->addWidget(edit);
    row->addWidget(remove);
    _handle = new IconLabel(QStringLiteral("drag_indicator"), ThemeRole::textSecondary, 20, this);
    _handle->setObjectName(QStringLiteral("stepDragHandle"));
    _handle->setAccessibleName(QStringLiteral("Drag to reorder"));
    _handle->setToolTip(QStringLiteral("Drag to reorder"));
    _handle->setFixedSize(28, 32);
    _handle->setCursor(Qt::OpenHandCursor);
    row->addWidget(_handle);
    // The id is read at the moment of the click, not when connecting, so a row that setStep has
    // given another step reports the new one.
    connect(edit, &QToolButton::clicked, this, [this] { emit editRequested(_id); });
    connect(remove, &QToolButton::clicked, this, [this] { emit deleteRequested(_id); });
    // Has to come after the labels are created, because it writes into all three.
    setStep(step, position);
}

void QuestStepRow::setStep(const QuestStep& step, int position) {
    _id = step.id;
    // The number shown is the position exactly as passed in, so the caller decides where counting
    // starts.
    QuestForm::setTextIfChanged(_number, QString::number(position));
    QuestForm::setTextIfChanged(_title, step.title);
    QuestForm::setTextIfChanged(_summary, QuestForm::stepSummary(step));
}

void QuestStepRow::setPosition(int position) { QuestForm::setTextIfChanged(_number, QString::number(position)); }

QString QuestStepRow::numberText() const { return _number->text(); }

void QuestStepRow::setDragging(bool dragging) {
    // Repeated calls during a drag end here without asking for another repaint.
    if (_dragging == dragging)
        return;
    _dragging = dragging;
    _handle->setCursor(dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    update();
}

void QuestStepRow::paintEvent(QPaintEvent*) {
    // Every row of a chain has the same size and look, so one picture of the
    // frame and the number's circle serves all of them: a row shifted by a
    // drag is copied rather than drawn and antialiased again.
    const AppThemeConfig& theme = ThemeColors::current();
    const qreal ratio = devicePixelRatioF();
    // The label is a direct child of the row, so its geometry is already in the row's own
    // coordinates.
    const QRect circle = _number->geometry();
    // The key holds what the drawing below depends on: size, pixel ratio, circle position,
    // dragging state and the two theme colours. An idle 400 by 56 row at ratio 2 with its circle
    // at 10,15 starts with "questStepRow/400x56@2/10,15/0/". Anything new that affects the drawing
    // must join the key, or rows would show a stale picture.
    const QString key = QStringLiteral("questStepRow/%1x%2@%3/%4,%5/%6/%7/%8")
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(circle.x())
                            .arg(circle.y())
                            .arg(_dragging ? 1 : 0)
                            .arg(theme.primary.rgba())
                            .arg(theme.border.rgba());
    QPixmap frame;
    if (!QPixmapCache::find(key, &frame)) {
        // The picture is made in device pixels, 800 by 112 for a 400 by 56 row at ratio 2. With
        // the ratio set before the painter starts, the drawing below can use the row's logical
        // coordinates.
        frame = QPixmap(size() * ratio);
        frame.setDevicePixelRatio(ratio);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = theme.border;
        fill.setAlphaF(_dragging ? 0.45f : 0.22f);
        QColor edge = _dragging ? theme.primary : theme.border;
        edge.setAlphaF(_dragging ? 0.9f : 0.5f);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(fill);
        // A pen one unit wide is centred on its path, so the half-unit inset keeps the whole
        // stroke inside. At width 400 the path runs from 0.5 to 399.5 and the stroke covers 0 to
        // 400.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        QColor tint = theme.primary;
        tint.setAlphaF(0.18f);
        painter.setPen(QPen(theme.primary, 1));
        painter.setBrush(tint);
        painter.drawEllipse(QRectF(circle).adjusted(0.5, 0.5, -0.5, -0.5));
        // The painter must let go of the pixmap before it is shared with the cache.
        painter.end();
        QPixmapCache::insert(key, frame);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, frame);
}

void QuestStepRow::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // The colours are read from the theme at paint time and are part of the key, so a repaint is
    // enough to pick up a new theme.
    if (event->type() == QEvent::PaletteChange)
        update();
}
