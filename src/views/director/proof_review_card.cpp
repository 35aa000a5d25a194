/*
 * Presents a submitted order for the Director's verdict: tokens at stake, how the action timer
 * ended, the Player's note and the proof photo. The constructor builds every section and ends in
 * setOrder(), which fills them and hides those the order has no data for. The card can be
 * refreshed repeatedly, so setOrder() skips restyling, text and photo work where nothing changed.
 * Approve, reject, dismiss and a click on the photo leave as signals with the order's id. The two
 * static timer functions hold the verdict rules and need no card.
 */
#include "views/director/proof_review_card.h"

#include "views/director/accent_chip.h"
#include "views/director/accent_label.h"
#include "views/director/sender_caption.h"
#include "widgets/adaptive_row.h"
#include "widgets/base64_image_view.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"
#include "widgets/tinted_box.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Avoids a new layout and repaint when a refresh brings the same text.
void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

// The signs come from the pattern: reward 10 and penalty 5 read "+10 / -5".
QString tokensText(const OrderItem& order) {
    return QStringLiteral("+%1 / -%2").arg(order.rewardTokens).arg(order.penaltyTokens);
}

// "Tap to Inspect" with a magnifier, on a dark pill that reads on any photo
// (it lies on the picture, not on the theme's surface).
class PhotoHint : public QWidget {
public:
    explicit PhotoHint(QWidget* parent) : QWidget(parent) {
        // Clicks pass through the pill to the photo beneath; otherwise the very spot that invites
        // a tap would not react.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = font();
        f.setPixelSize(12);
        f.setBold(true);
        // The painter starts with the widget's font, so the text is drawn in the same font that is
        // measured on the next line.
        setFont(f);
        // The 40 covers what paintEvent() needs around the text: 30 at the left (8 of padding, the
        // 16 px icon, a gap of 6), 6 at the right and 4 to spare. A text 90 wide makes the pill
        // 130 wide and leaves 94 for drawing. In the height of 26, the icon has 5 above and below
        // it.
        resize(QFontMetrics(f).horizontalAdvance(kText) + 40, 26);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 160));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        // Passing the device pixel ratio keeps the icon sharp on high-density screens.
        p.drawPixmap(QRect(8, 5, 16, 16), Icons::pixmap(QStringLiteral("search"), Qt::white, 16, devicePixelRatioF()));
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(30, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, kText);
    }

private:
    static inline const QString kText = QStringLiteral("Tap to Inspect");
};

// Only these two duration types involve an action timer; for others timerVerdictText() is empty
// and the card shows no verdict.
bool hasActionTimer(const OrderItem& order) {
    return order.durationType == DurationType::actionTimer || order.durationType == DurationType::actionWithDeadline;
}

}  // namespace

// Either sign is enough: the finished flag, or less than one second left. With the flag off, 0
// seconds counts as completed and 1 second does not.
bool ProofReviewCard::timerCompleted(const ActiveOrder& order) {
    return order.isActionTimerFinished || order.actionSecondsRemaining < 1;
}

// An empty result means there is nothing to judge, and setOrder() hides the box on it. With 120 of
// 600 seconds left and the finished flag off, the text names both amounts; with 0 left it names
// only the full 600.
QString ProofReviewCard::timerVerdictText(const ActiveOrder& order) {
    if (!hasActionTimer(order.order))
        return {};
    const QString duration = OrderItem::formatSecondsHuman(order.order.actionDurationSeconds);
    if (timerCompleted(order))
        return QStringLiteral("Action timer completed (%1)").arg(duration);
    return QStringLiteral("Submitted early with %1 left uncompleted (out of %2).")
        .arg(OrderItem::formatSecondsHuman(order.actionSecondsRemaining), duration);
}

ProofReviewCard::ProofReviewCard(const ActiveOrder& order, QWidget* parent) : Card(parent), _order(order) {
    setObjectName(QStringLiteral("reviewCard"));

    auto* head = new QHBoxLayout;
    _title = new WrappingLabel(this);
    _title->setObjectName(QStringLiteral("reviewTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setProperty("role", QStringLiteral("heading"));
    _title->setWordWrap(true);
    head->addWidget(_title, 1);
    _tokens = new AccentChip({}, Accent::primary, {}, this);
    _tokens->setObjectName(QStringLiteral("reviewTokens"));
    head->addWidget(_tokens, 0, Qt::AlignTop);
    body()->addLayout(head);
    _player = new SenderCaption(QStringLiteral("reviewPlayer"), this);
    body()->addWidget(_player);

    _timerBox = new TintedBox(Accent::success, TintStyle::box(), this);
    _timerBox->setObjectName(QStringLiteral("reviewTimerVerdict"));
    auto* timerRow = new QHBoxLayout;
    _timerIcon = new QLabel(_timerBox);
    _timerIcon->setFixedSize(20, 20);
    timerRow->addWidget(_timerIcon, 0, Qt::AlignTop);
    auto* timerTexts = new QVBoxLayout;
    timerTexts->setSpacing(2);
    _timerCaption = new AccentLabel(QStringLiteral("EARLY SUBMISSION • INCOMPLETE TIMER"), Accent::danger, _timerBox);
    _timerCaption->setExtraStyle(QStringLiteral("font-size: 11px; font-weight: bold;"));
    _timerCaption->setObjectName(QStringLiteral("reviewTimerCaption"));
    timerTexts->addWidget(_timerCaption);
    _timerText = new WrappingLabel(_timerBox);
    _timerText->setObjectName(QStringLiteral("reviewTimerText"));
    _timerText->setTextFormat(Qt::PlainText);
    _timerText->setWordWrap(true);
    timerTexts->addWidget(_timerText);
    timerRow->addLayout(timerTexts, 1);
    _timerBox->body()->addLayout(timerRow);
    body()->addWidget(_timerBox);

    _noteBox = new TintedBox(Accent::neutral, TintStyle::box(), this);
    _note = new WrappingLabel(_noteBox);
    _note->setObjectName(QStringLiteral("reviewNote"));
    _note->setTextFormat(Qt::PlainText);
    _note->setWordWrap(true);
    QFont italic = _note->font();
    italic.setItalic(true);
    _note->setFont(italic);
    _noteBox->body()->addWidget(_note);
    body()->addWidget(_noteBox);

    _photoFrame = new QWidget(this);
    auto* photoLayout = new QVBoxLayout(_photoFrame);
    photoLayout->setContentsMargins(0, 0, 0, 0);
    _photo = new Base64ImageView(_photoFrame);
    _photo->setObjectName(QStringLiteral("reviewPhoto"));
    _photo->setAccessibleName(QStringLiteral("Tap to Inspect"));
    _photo->setFixedHeight(180);
    _photo->setCursor(Qt::PointingHandCursor);
    photoLayout->addWidget(_photo);
    // The hint is a child of the photo and in no layout, so it can overlap the picture. The event
    // filter installed below keeps it in its corner.
    _photoHint = new PhotoHint(_photo);
    _photoHint->setObjectName(QStringLiteral("reviewPhotoHint"));
    _photo->installEventFilter(this);
    connect(_photo, &Base64ImageView::clicked, this, [this] { emit photoRequested(_order.id); });
    body()->addWidget(_photoFrame);

    // "Dismiss" at the left, the verdicts at the right, wrapping below each other when the card is narrow;
    // narrower still, "Dismiss" stands on a line of its own above them.
    auto* buttonRow = new AdaptiveRow(this, 8);
    auto* verdicts = new QWidget(buttonRow);
    auto* buttons = new FlowLayout(verdicts, 8, 8);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setLinesAlignedRight(true);
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), buttonRow);
    dismiss->setObjectName(QStringLiteral("reviewDismiss"));
    dismiss->setProperty("variant", QStringLiteral("text"));
    auto* reject = new QPushButton(QStringLiteral("Reject Proof"), buttonRow);
    reject->setObjectName(QStringLiteral("reviewReject"));
    reject->setProperty("variant", QStringLiteral("danger"));
    auto* approve = new QPushButton(QStringLiteral("Approve && Reward"), buttonRow);
    approve->setObjectName(QStringLiteral("reviewApprove"));
    // Takes the accessible name from the visible text, turning the doubled ampersand back into
    // one: "Approve && Reward" is announced as "Approve & Reward". text() returns a copy, so the
    // button's own text stays as it is.
    for (QPushButton* button : {dismiss, reject, approve})
        button->setAccessibleName(button->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
    buttonRow->addWidget(dismiss, 0, Qt::AlignLeft);
    // The two verdicts get a parent of their own, so they wrap as a group, apart from "Dismiss".
    reject->setParent(verdicts);
    approve->setParent(verdicts);
    buttons->addWidget(reject);
    buttons->addWidget(approve);
    buttonRow->addWidget(verdicts, 1);
    body()->addWidget(buttonRow);
    // Like the photo's handler, these read the id on the click, so they follow the order last
    // passed to setOrder().
    connect(dismiss, &QPushButton::clicked, this, [this] { emit dismissRequested(_order.id); });
    connect(reject, &QPushButton::clicked, this, [this] { emit rejectRequested(_order.id); });
    connect(approve, &QPushButton::clicked, this, [this] { emit approveRequested(_order.id); });

    _timerShownComplete = !timerCompleted(order);  // forces the first styling
    setOrder(order);
}

// Works for the first fill and for later refreshes. The player name is left alone, as it is not
// part of the order.
void ProofReviewCard::setOrder(const ActiveOrder& order) {
    _order = order;
    setTextIfChanged(_title, order.order.title);
    _tokens->setChipText(tokensText(order.order));

    const QString verdict = timerVerdictText(order);
    _timerBox->setVisible(!verdict.isEmpty());
    if (!verdict.isEmpty()) {
        const bool complete = timerCompleted(order);
        // Colour, caption and icon depend only on completed or not, so they are redone when that
        // changes. The sentence itself also holds the remaining time and is compared separately
        // below.
        if (complete != _timerShownComplete) {
            _timerShownComplete = complete;
            _timerBox->setAccent(complete ? Accent::success : Accent::danger);
            // The caption is worded for an early submission, so a completed timer goes without it.
            _timerCaption->setVisible(!complete);
            _timerIcon->setPixmap(Icons::pixmap(complete ? QStringLiteral("check_circle") : QStringLiteral("warning"),
                                                DirectorPalette::colour(complete ? Accent::success : Accent::danger),
                                                20, devicePixelRatioF()));
        }
        setTextIfChanged(_timerText, verdict);
    }

    // A missing note and an empty one both become an empty string, which hides the box; the photo
    // below is treated the same way.
    const QString note = order.submissionProof.value_or(QString());
    _noteBox->setVisible(!note.isEmpty());
    setTextIfChanged(_note, note);

    const QString photo = order.proofImageBase64.value_or(QString());
    _photoFrame->setVisible(!photo.isEmpty());
    // Encoded photos can be large, so an unchanged one is not set again. When the photo
    // disappears, the empty string is passed on and replaces the old one.
    if (photo != _photo->base64())
        _photo->setBase64(photo);
}

// The photo's width follows the card, so the hint is moved on every resize to stay 10 px from the
// right and bottom edges. The photo already has its new size when the event arrives: at 400 by
// 180, a hint of 130 by 26 goes to (260, 144). The event is then passed on, so the photo still
// handles its own resize.
bool ProofReviewCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _photo && event->type() == QEvent::Resize) {
        _photoHint->move(_photo->width() - _photoHint->width() - 10, _photo->height() - _photoHint->height() - 10);
    }
    return Card::eventFilter(watched, event);
}

void ProofReviewCard::setPlayerName(const QString& name) { _player->setPlayerName(name); }
