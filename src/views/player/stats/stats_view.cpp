/*
 * Builds the statistics page once and afterwards only changes what its widgets show. The
 * constructor lays out the score card, four metric cards and the log, fills them through _refresh
 * and then connects _refresh to the engine's changed signal. Every refresh reads the engine's
 * statistics anew: the score goes to the ring and the verdict, the figures go to the metric cards
 * by object name, and the history goes to the list model, whose rows the delegate paints. The
 * static text helpers keep no state.
 */
#include "views/player/stats/stats_view.h"

#include "app/app_services.h"
#include "core/utils/text_formats.h"
#include "domain/order_engine.h"
#include "views/player/player_page.h"
#include "views/player/stats/expanded_list_view.h"
#include "views/player/stats/score_ring.h"
#include "views/player/stats/stats_history_delegate.h"
#include "views/player/stats/stats_history_model.h"
#include "widgets/card.h"
#include "widgets/elided_label.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor kPurple(0xE0, 0x40, 0xFB);
constexpr int kMetricIcon = 18;

// Starts from the widget's own font, so its family and other traits stay. A spacing of 0 leaves
// the letter spacing as it was.
void setPixelFont(QWidget* widget, int pixels, bool bold, qreal letterSpacing = 0) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    if (letterSpacing > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    widget->setFont(font);
}

// A metric's icon in its fixed colour; an invalid colour stands for the
// theme's primary colour.
QLabel* themedIcon(const QString& name, const QColor& colour, int size, QWidget* parent) {
    // The lambda keeps its own copy of the colour, because the reference passed in may be gone by
    // the time the icon is painted again.
    auto* icon = new IconLabel(
        name, colour.isValid() ? Icons::Ink([colour] { return colour; }) : Icons::roleInk(ThemeRole::primary), size,
        parent);
    icon->setFixedSize(size, size);
    return icon;
}

}  // namespace

// Reads the engine before it returns, so services must be valid here, and must stay valid for as
// long as the engine's signal can reach _refresh.
StatsView::StatsView(AppServices* services, QWidget* parent) : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("statsView"));
    const PlayerPage page = PlayerPage::build(this, QStringLiteral("stats"), tr("Performance & History"), 14);
    _scroll = page.scroll;
    QWidget* content = page.content;
    content->setObjectName(QStringLiteral("statsContent"));
    // The column stands between two stretches, centred in a wide window.
    auto* centring = static_cast<QHBoxLayout*>(content->layout());
    centring->insertStretch(0, 0);
    centring->addStretch(0);
    QWidget* column = page.column;
    QVBoxLayout* layout = page.layout;

    // 1. The score.
    auto* scoreCard = new Card(column);
    scoreCard->setObjectName(QStringLiteral("statsScoreCard"));
    scoreCard->body()->setContentsMargins(20, 20, 20, 20);
    scoreCard->body()->setSpacing(12);
    QLabel* scoreLabel = PlayerPage::label(tr("DISCIPLINE SCORE"), QStringLiteral("statsScoreLabel"), scoreCard,
                                           QStringLiteral("secondary"));
    setPixelFont(scoreLabel, 12, true, 1.2);
    scoreLabel->setAlignment(Qt::AlignCenter);
    scoreCard->body()->addWidget(scoreLabel);
    _ring = new ScoreRing(scoreCard);
    _ring->setObjectName(QStringLiteral("statsScoreRing"));
    scoreCard->body()->addWidget(_ring, 0, Qt::AlignHCenter);
    // Created empty, as are the metric values and the event count; _refresh at the end of the
    // constructor fills them.
    _verdict = PlayerPage::label(QString(), QStringLiteral("statsVerdict"), scoreCard);
    setPixelFont(_verdict, 17, true);
    _verdict->setAlignment(Qt::AlignCenter);
    scoreCard->body()->addWidget(_verdict);
    layout->addWidget(scoreCard);

    // 2. and 3. The figures, two to a row.
    _streakCard = _buildMetricCard(column, QStringLiteral("flame"), ScoreRing::amber, QString(), tr("CURRENT STREAK"),
                                   QString(), QStringLiteral("statsStreak"));
    // The invalid QColor asks themedIcon for the theme's primary colour. The empty caption is
    // filled by _refresh with the done and failed counts.
    _complianceCard = _buildMetricCard(column, QStringLiteral("bar_chart"), QColor(), QString(), tr("COMPLIANCE"),
                                       QString(), QStringLiteral("statsCompliance"));
    // This caption and the next card's are fixed text: _refresh passes a null caption for both,
    // which leaves them alone.
    _tokensCard = _buildMetricCard(column, QStringLiteral("token"), ScoreRing::accentGreen, tr("Available credit"),
                                   tr("TOKEN BALANCE"), QString(), QStringLiteral("statsTokens"));
    _totalCard = _buildMetricCard(column, QStringLiteral("done_all"), kPurple, tr("Lifetime assignments"),
                                  tr("TOTAL TASKS"), QString(), QStringLiteral("statsTotal"));
    // Equal stretch factors share each row's width evenly between its two cards.
    for (const auto& pair : {std::pair{_streakCard, _complianceCard}, std::pair{_tokensCard, _totalCard}}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        row->addWidget(pair.first, 1);
        row->addWidget(pair.second, 1);
        layout->addLayout(row);
    }

    // 4. The log's heading.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 10, 4, 0);
    QLabel* logTitle = PlayerPage::label(tr("ACTIVITY & DISCIPLINE LOG"), QStringLiteral("statsLogTitle"), column,
                                         QStringLiteral("secondary"));
    setPixelFont(logTitle, 12, true, 1.2);
    header->addWidget(logTitle, 1);
    _eventCount = PlayerPage::label(QString(), QStringLiteral("statsEventCount"), column, QStringLiteral("secondary"));
    setPixelFont(_eventCount, 12, false);
    header->addWidget(_eventCount);
    layout->addLayout(header);

    // 5. The log, or the card that says it is empty.
    _emptyLog = new Card(column);
    _emptyLog->setObjectName(QStringLiteral("statsEmptyLog"));
    _emptyLog->body()->setContentsMargins(20, 28, 20, 28);
    // The empty log's icon is a shade fainter than the secondary text.
    _emptyIcon = new IconLabel(QStringLiteral("history"), Icons::roleInk(ThemeRole::textSecondary, 0.5), 40, _emptyLog);
    _emptyIcon->setFixedSize(40, 40);
    _emptyLog->body()->addWidget(_emptyIcon, 0, Qt::AlignHCenter);
    QLabel* emptyText = PlayerPage::label(tr("No logged activity events yet"), QStringLiteral("statsEmptyLogText"),
                                          _emptyLog, QStringLiteral("secondary"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    _emptyLog->body()->addWidget(emptyText);
    layout->addWidget(_emptyLog);

    _historyModel = new StatsHistoryModel(this);
    _historyView = new ExpandedListView(column);
    _historyView->setObjectName(QStringLiteral("statsHistory"));
    // Lets the view measure one row and use that size for the rest, which holds because the
    // delegate's size hint is constant.
    _historyView->setUniformItemSizes(true);
    // A view does not take ownership of its delegate, so the delegate is made the view's child to
    // be deleted with it.
    _historyView->setItemDelegate(new StatsHistoryDelegate(_historyView));
    _historyView->setModel(_historyModel);
    layout->addWidget(_historyView);
    // Takes up spare height at the bottom, so the cards stay together at the top when the log is
    // short.
    layout->addStretch(1);

    // The scroll area takes ownership of the content widget from here on.
    _scroll->setWidget(content);
    // Must come after every widget and the model exist, since _refresh uses them without checking.
    // With this as the receiver, the connection ends when the view is destroyed.
    _refresh();
    connect(_services->engine(), &OrderEngine::changed, this, &StatsView::_refresh);
}

// These limits are not the ring's 70 and 40. A score of 75 shows a green ring over "Steady
// Progress", and 45 an amber ring over "Requires Improvement".
QString StatsView::verdictFor(int score) {
    if (score >= 80)
        return tr("Exemplary Compliance");
    if (score >= 50)
        return tr("Steady Progress");
    return tr("Requires Improvement");
}

// Only exactly 1 takes the singular; 0 reads "0 Days".
QString StatsView::daysText(qint64 days) {
    return QString::number(days) + (days == 1 ? QStringLiteral(" Day") : QStringLiteral(" Days"));
}

// The counts are added as doubles, so the sum cannot overflow 64 bits, and a total of 0 skips the
// division. One decimal is rounded: 1 done and 2 failed gives 33.3%, while 9999 done and 1 failed
// already reads 100.0%.
QString StatsView::complianceText(qint64 completed, qint64 failed) {
    const double total = double(completed) + double(failed);
    const double compliance = total > 0 ? double(completed) / total * 100.0 : 100.0;
    return QString::number(compliance, 'f', 1) + QLatin1Char('%');
}

// The card keeps no pointers to its labels. Their object names, made from objectName and a suffix,
// are how _refresh finds them later, so objectName should be unique on the page.
Card* StatsView::_buildMetricCard(QWidget* context, const QString& icon, const QColor& colour, const QString& caption,
                                  const QString& label, const QString& value, const QString& objectName) {
    auto* card = new Card(context);
    card->setObjectName(objectName);
    card->body()->setContentsMargins(16, 14, 16, 14);
    card->body()->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(themedIcon(icon, colour, kMetricIcon, card));
    // Wrapped, not cut: two tiles share a row even on a narrow window, and a
    // label such as "CURRENT STREAK" then takes two lines.
    auto* name = new WrappingLabel(label, card);
    name->setObjectName(objectName + QStringLiteral("Label"));
    name->setProperty("role", QStringLiteral("secondary"));
    name->setWordWrap(true);
    setPixelFont(name, 11, true, 1.0);
    top->addWidget(name, 1);
    card->body()->addLayout(top);
    auto* figure = new ElidedLabel(value, card);
    // This suffix must match the one _refresh looks up; it uses the label it finds without a null
    // check.
    figure->setObjectName(objectName + QStringLiteral("Value"));
    setPixelFont(figure, 24, true);
    card->body()->addWidget(figure);
    // The caption wraps under the figure, like the label above it.
    auto* foot = new WrappingLabel(caption, card);
    // Plain text keeps QLabel from trying to detect markup in the caption.
    foot->setTextFormat(Qt::PlainText);
    foot->setObjectName(objectName + QStringLiteral("Caption"));
    foot->setProperty("role", QStringLiteral("caption"));
    card->body()->addWidget(foot);
    return card;
}

// Runs once at construction and then on each changed signal, so it sets texts and visibility on
// existing widgets and creates none.
void StatsView::_refresh() {
    const UserStats& stats = _services->engine()->stats();
    const int score = stats.disciplineScore();
    _ring->setScore(score);
    _verdict->setText(verdictFor(score));
    // Total tasks counts failed ones as well as completed ones, the same two counts that
    // compliance is worked out from.
    const qint64 total = stats.totalCompleted + stats.totalFailed;

    // Writes a card's value and, if given, its caption. The test is isNull, not isEmpty: QString()
    // means "leave the caption", while an empty but non-null string would clear it. A caption that
    // already reads the same is not set again.
    const auto set = [](Card* card, const QString& value, const QString& caption) {
        card->findChild<ElidedLabel*>(card->objectName() + QStringLiteral("Value"))->setFullText(value);
        if (!caption.isNull())
            if (auto* foot = card->findChild<QLabel*>(card->objectName() + QStringLiteral("Caption"));
                foot->text() != caption)
                foot->setText(caption);
    };
    set(_streakCard, daysText(stats.currentStreakDays), QStringLiteral("Best: ") + daysText(stats.bestStreakDays));
    set(_complianceCard, complianceText(stats.totalCompleted, stats.totalFailed),
        tr("%1 done / %2 failed").arg(stats.totalCompleted).arg(stats.totalFailed));
    set(_tokensCard, QString::number(stats.tokens), QString());
    set(_totalCard, QString::number(total), QString());

    _eventCount->setText(TextFormats::count(stats.history.size(), tr("event"), tr("events")));
    // The model takes the history before the visibility changes, so the list already has its rows
    // when it first appears.
    _historyModel->setHistory(stats.history);
    // One flag drives both widgets, so either the empty card or the list is shown, not both.
    const bool empty = stats.history.isEmpty();
    _emptyLog->setVisible(empty);
    _historyView->setVisible(!empty);
}
