/*
 * Each test but the last writes a UserStats record to the fixture's store, starts the services on
 * it and builds a StatsView over them. It then reads the result back through object names, the
 * history model's roles and grabbed pixels. The store must be filled before the services start,
 * and the view must be gone before the fixture is. Tests share the fixture, services and view as
 * members, renewed for each run. The last test needs none of these and drives an ExpandedListView
 * on a bare page.
 */
#include "domain/order_engine.h"
#include "domain/storage_service.h"
#include "support/screen_fixture.h"
#include "views/player/stats/expanded_list_view.h"
#include "views/player/stats/score_ring.h"
#include "views/player/stats/stats_history_delegate.h"
#include "views/player/stats/stats_history_model.h"
#include "views/player/stats/stats_view.h"
#include "widgets/card.h"
#include "widgets/elided_label.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QWheelEvent>

// The statistics tab on real services: the score's colour and verdict at each
// boundary, the four figures, the log's rows and their colours, updates in
// place and a long history.
class TestStatsView : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each test function and around each data row, so no
    // row sees statistics stored by another.
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name without the suffix,
    // which then runs once per row. The two names must stay in step, or QFETCH finds no data.
    void ringColourAndVerdictFollowTheScore_data();
    void ringColourAndVerdictFollowTheScore();
    void aNewPlayerSeesSixtyAndTheEmptyLog();
    void figuresShowTheStatistics_data();
    void figuresShowTheStatistics();
    void logRowsShowEachEntryWithColoursOfTheirOwn();
    void announcementsUpdateTheWidgetsInPlace();
    void aLongHistoryOpensQuicklyAndScrollsAsOnePage();
    void aHistoryTallerThanAWidgetScrollsItselfToTheEnd();

private:
    StatsView* open(const UserStats& stats, int width = 900, int height = 700);
    QString text(const QString& objectName) const;
    static UserStats statsWithScore(int score);
    static DisciplineLogEntry entry(const QString& title, qint64 delta, bool success, QDateTime at);

    // Declared before _view, so that even plain member destruction, which runs in reverse order,
    // takes the view down first.
    std::unique_ptr<ScreenFixture> _fixture;
    // Borrowed from the fixture's start() and null until a test has started the services.
    AppServices* _services = nullptr;
    std::unique_ptr<StatsView> _view;
};

void TestStatsView::init() { _fixture = std::make_unique<ScreenFixture>(); }

// The view was built on the services, so it is destroyed while they still exist; the borrowed
// pointer is cleared last so that it can't dangle into the next run.
void TestStatsView::cleanup() {
    _view.reset();
    _fixture.reset();
    _services = nullptr;
}

// Brings up the tab on the given statistics. The returned pointer is owned by _view and is valid
// until cleanup() or another open().
StatsView* TestStatsView::open(const UserStats& stats, int width, int height) {
    // A temporary StorageService on the fixture's own store and clock does the saving. It has to
    // come before start(), as the statistics reach the view only through the store.
    StorageService(_fixture->store.get(), &_fixture->clock).saveUserStats(stats);
    _services = _fixture->start();
    _view = std::make_unique<StatsView>(_services);
    ScreenFixture::showAt(_view.get(), width, height);
    return _view.get();
}

// Looks for an ElidedLabel first, because its fullText() gives the whole string even where a
// narrow layout shortens what is shown. An unknown name yields "<missing name>" instead of a null
// dereference, so the failed comparison names the widget.
QString TestStatsView::text(const QString& objectName) const {
    if (auto* elided = _view->findChild<ElidedLabel*>(objectName))
        return elided->fullText();
    auto* label = _view->findChild<QLabel*>(objectName);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(objectName);
}

// Some totals and streak that give the score; the score is the engine's own.
UserStats TestStatsView::statsWithScore(int score) {
    // Brute force over 11 × 26 × 41 = 11,726 combinations, which keeps the scoring formula out of
    // the test. The first match wins, so the lowest streak that can give the score is used.
    for (qint64 streak = 0; streak <= 10; ++streak)
        for (qint64 done = 0; done <= 25; ++done)
            for (qint64 failed = 0; failed <= 40; ++failed) {
                UserStats stats{.currentStreakDays = streak,
                                .bestStreakDays = streak,
                                .totalCompleted = done,
                                .totalFailed = failed};
                if (stats.disciplineScore() == score)
                    return stats;
            }
    // qFatal() ends the process, so the return only satisfies the signature.
    qFatal("no statistics give the score %d", score);
    return {};
}

DisciplineLogEntry TestStatsView::entry(const QString& title, qint64 delta, bool success, QDateTime at) {
    // The title doubles as the id, so entries with equal titles share an id. Category, tier and
    // reason are fixed, and the reason speaks of success even when the flag is false, so a row's
    // wording says nothing about its outcome.
    return DisciplineLogEntry{.id = title,
                              .orderTitle = title,
                              .category = QStringLiteral("Chores"),
                              .tier = 2,
                              .tokenDelta = delta,
                              .isSuccess = success,
                              .reason = QStringLiteral("Order completed successfully"),
                              .timestamp = std::move(at)};
}

void TestStatsView::ringColourAndVerdictFollowTheScore_data() {
    QTest::addColumn<int>("score");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("verdict");
    const QString improve = QStringLiteral("Requires Improvement");
    const QString steady = QStringLiteral("Steady Progress");
    // The scores come in neighbouring pairs, and each pair changes just one thing: 39/40 and 69/70
    // change the colour, 49/50 and 79/80 the verdict. A threshold that is off by one therefore
    // fails on a row named after its score.
    QTest::newRow("39") << 39 << ScoreRing::accentRed << improve;
    QTest::newRow("40") << 40 << ScoreRing::amber << improve;
    QTest::newRow("49") << 49 << ScoreRing::amber << improve;
    QTest::newRow("50") << 50 << ScoreRing::amber << steady;
    QTest::newRow("69") << 69 << ScoreRing::amber << steady;
    QTest::newRow("70") << 70 << ScoreRing::accentGreen << steady;
    QTest::newRow("79") << 79 << ScoreRing::accentGreen << steady;
    QTest::newRow("80") << 80 << ScoreRing::accentGreen << QStringLiteral("Exemplary Compliance");
}

void TestStatsView::ringColourAndVerdictFollowTheScore() {
    QFETCH(int, score);
    QFETCH(QColor, colour);
    QFETCH(QString, verdict);
    StatsView* view = open(statsWithScore(score));
    auto* ring = view->findChild<ScoreRing*>(QStringLiteral("statsScoreRing"));
    QVERIFY(ring);
    QCOMPARE(ring->score(), score);
    QCOMPARE(ring->colour(), colour);
    QCOMPARE(text(QStringLiteral("statsVerdict")), verdict);
    QCOMPARE(ring->size(), QSize(130, 130));
    // The arc is drawn in that colour: the ring's top centre lies on it for any score above 0.
    const QImage painted = ring->grab().toImage();
    // The sample is taken 5 logical pixels below the top edge. The image is in device pixels, so
    // at a ratio of 2 the 130-pixel ring becomes 260 wide and the sample is at (130, 10).
    const QColor top = painted.pixelColor(painted.width() / 2, int(5 * painted.devicePixelRatio()));
    // A tolerance of 40 per channel leaves room for antialiasing and blending at the stroke. The
    // message gives the colour actually found.
    QVERIFY2(qAbs(top.red() - colour.red()) < 40 && qAbs(top.green() - colour.green()) < 40 &&
                 qAbs(top.blue() - colour.blue()) < 40,
             qPrintable(top.name()));
}

void TestStatsView::aNewPlayerSeesSixtyAndTheEmptyLog() {
    StatsView* view = open(UserStats{});
    QCOMPARE(view->findChild<ScoreRing*>()->score(), 60);
    QCOMPARE(view->findChild<ScoreRing*>()->colour(), ScoreRing::amber);
    QCOMPARE(text(QStringLiteral("statsVerdict")), QStringLiteral("Steady Progress"));
    // With nothing done and nothing failed the share would be 0/0; the view shows full compliance
    // then.
    QCOMPARE(text(QStringLiteral("statsComplianceValue")), QStringLiteral("100.0%"));
    QCOMPARE(text(QStringLiteral("statsTotalValue")), QStringLiteral("0"));
    QCOMPARE(text(QStringLiteral("statsEventCount")), QStringLiteral("0 events"));
    QVERIFY(view->findChild<Card*>(QStringLiteral("statsEmptyLog"))->isVisible());
    QCOMPARE(text(QStringLiteral("statsEmptyLogText")), QStringLiteral("No logged activity events yet"));
    QVERIFY(!view->historyView()->isVisible());
    QCOMPARE(text(QStringLiteral("statsTitle")), QStringLiteral("Performance & History"));
}

void TestStatsView::figuresShowTheStatistics_data() {
    QTest::addColumn<UserStats>("stats");
    QTest::addColumn<QStringList>("expected");  // streak, best, compliance, caption, tokens, total
    // Two of three is 66.67 %, so this row also checks rounding to one decimal, while 7 of 8 below
    // is exactly 87.5. The streak and the best streak differ, so swapping the two would show.
    QTest::newRow("two done, one failed")
        << UserStats{.tokens = 120, .currentStreakDays = 3, .bestStreakDays = 9, .totalCompleted = 2, .totalFailed = 1}
        << QStringList{"3 Days", "Best: 9 Days", "66.7%", "2 done / 1 failed", "120", "3"};
    QTest::newRow("one of eight failed")
        << UserStats{.tokens = 0, .currentStreakDays = 0, .bestStreakDays = 4, .totalCompleted = 7, .totalFailed = 1}
        << QStringList{"0 Days", "Best: 4 Days", "87.5%", "7 done / 1 failed", "0", "8"};
    // The streaks are left at their defaults, which must read as "0 Days": zero takes the plural.
    QTest::newRow("all failed") << UserStats{.tokens = 5, .totalCompleted = 0, .totalFailed = 3}
                                << QStringList{"0 Days", "Best: 0 Days", "0.0%", "0 done / 3 failed", "5", "3"};
    QTest::newRow("one day, the singular")
        << UserStats{.tokens = 10, .currentStreakDays = 1, .bestStreakDays = 1, .totalCompleted = 1, .totalFailed = 0}
        << QStringList{"1 Day", "Best: 1 Day", "100.0%", "1 done / 0 failed", "10", "1"};
}

void TestStatsView::figuresShowTheStatistics() {
    QFETCH(UserStats, stats);
    QFETCH(QStringList, expected);
    open(stats);
    QCOMPARE(text(QStringLiteral("statsStreakValue")), expected.at(0));
    QCOMPARE(text(QStringLiteral("statsStreakCaption")), expected.at(1));
    QCOMPARE(text(QStringLiteral("statsComplianceValue")), expected.at(2));
    QCOMPARE(text(QStringLiteral("statsComplianceCaption")), expected.at(3));
    QCOMPARE(text(QStringLiteral("statsTokensValue")), expected.at(4));
    QCOMPARE(text(QStringLiteral("statsTokensCaption")), QStringLiteral("Available credit"));
    QCOMPARE(text(QStringLiteral("statsTotalValue")), expected.at(5));
    QCOMPARE(text(QStringLiteral("statsTotalCaption")), QStringLiteral("Lifetime assignments"));
}

namespace {

// Whether the rectangle of the image holds a pixel close to the colour.
bool holdsColour(const QImage& image, const QRect& area, const QColor& colour) {
    // bottom() and right() are inclusive in QRect, hence <=. The area is in the image's device
    // pixels and must lie inside it; an empty area gives false.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - colour.red()) < 30 && qAbs(pixel.green() - colour.green()) < 30 &&
                qAbs(pixel.blue() - colour.blue()) < 30)
                return true;
        }
    return false;
}

}  // namespace

void TestStatsView::logRowsShowEachEntryWithColoursOfTheirOwn() {
    const QDate day(2026, 3, 7);
    UserStats stats;
    // The four entries pair success and sign in each way that matters: success with zero, success
    // with a loss, failure with a loss, failure with a gain. Their times are not in order, so the
    // rows are also seen to keep the order of the history.
    stats.history = {
        entry(QStringLiteral("Neutral"), 0, true, QDateTime(day, QTime(9, 5))),
        entry(QStringLiteral("Redeemed: Movie Night"), -30, true, QDateTime(day, QTime(12, 0))),
        entry(QStringLiteral("Missed Kneel"), -20, false, QDateTime(day, QTime(0, 30))),
        entry(QStringLiteral("Gift"), 15, false, QDateTime(day.addDays(-40), QTime(23, 59))),
    };
    StatsView* view = open(stats);
    QCOMPARE(text(QStringLiteral("statsEventCount")), QStringLiteral("4 events"));
    const StatsHistoryModel* model = view->historyModel();
    QCOMPARE(model->rowCount(), 4);
    const auto at = [model](int row, int role) { return model->index(row).data(role); };
    QCOMPARE(at(0, Qt::DisplayRole).toString(), QStringLiteral("Neutral"));
    QCOMPARE(at(0, StatsHistoryModel::detailRole).toString(),
             QStringLiteral("Chores • Tier 2 • Order completed successfully"));
    QCOMPARE(at(0, StatsHistoryModel::timeRole).toString(), QStringLiteral("Mar 7, 9:05 AM"));
    // Noon and half past midnight are the edges of the 12-hour clock: both must show 12, with PM
    // and AM respectively.
    QCOMPARE(at(1, StatsHistoryModel::timeRole).toString(), QStringLiteral("Mar 7, 12:00 PM"));
    QCOMPARE(at(2, StatsHistoryModel::timeRole).toString(), QStringLiteral("Mar 7, 12:30 AM"));
    // Forty days before 7 March 2026 is 26 January, as February has 28 days that year.
    QCOMPARE(at(3, StatsHistoryModel::timeRole).toString(), QStringLiteral("Jan 26, 11:59 PM"));
    // Zero carries a plus sign, in line with its green figure below.
    QCOMPARE(at(0, StatsHistoryModel::deltaTextRole).toString(), QStringLiteral("+0"));
    QCOMPARE(at(1, StatsHistoryModel::deltaTextRole).toString(), QStringLiteral("-30"));
    QCOMPARE(at(3, StatsHistoryModel::deltaTextRole).toString(), QStringLiteral("+15"));

    // What is painted: the badge by success, the figure by the sign, each on its own.
    struct Expected {
        bool badgeGreen;
        bool figureGreen;
    };
    // In the order of the history above. Rows 1 and 3 have a badge and a figure of opposite
    // colours, so colouring both from one value would fail there.
    const Expected rows[] = {{true, true}, {true, false}, {false, false}, {false, true}};
    ExpandedListView* list = view->historyView();
    list->setFixedWidth(600);
    // Lets the new width be laid out before the row rectangles are read and the image is grabbed,
    // so the two agree.
    QApplication::processEvents();
    const QImage image = list->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    for (int row = 0; row < 4; ++row) {
        const QRect rect = list->visualRect(model->index(row));
        // visualRect() works in logical pixels and the grabbed image in device pixels. At a ratio
        // of 2, a strip at x 14 with width 40 becomes x 28 with width 80.
        const auto scaled = [ratio](const QRect& r) {
            return QRect(int(r.x() * ratio), int(r.y() * ratio), int(r.width() * ratio), int(r.height() * ratio));
        };
        const QRect badge = scaled(QRect(rect.left() + 14, rect.top() + 10, 40, rect.height() - 26));
        const QRect figure = scaled(QRect(rect.right() - 60, rect.top() + 10, 50, rect.height() - 26));
        const Expected want = rows[row];
        const QColor badgeColour =
            want.badgeGreen ? StatsHistoryDelegate::accentGreen : StatsHistoryDelegate::accentRed;
        const QColor otherBadge = want.badgeGreen ? StatsHistoryDelegate::accentRed : StatsHistoryDelegate::accentGreen;
        const QColor figureColour =
            want.figureGreen ? StatsHistoryDelegate::accentGreen : StatsHistoryDelegate::accentRed;
        const QColor otherFigure =
            want.figureGreen ? StatsHistoryDelegate::accentRed : StatsHistoryDelegate::accentGreen;
        // Both halves are needed: the right colour must be present and the other one absent, or a
        // strip holding both would pass.
        QVERIFY2(holdsColour(image, badge, badgeColour) && !holdsColour(image, badge, otherBadge),
                 qPrintable(QString::number(row)));
        QVERIFY2(holdsColour(image, figure, figureColour) && !holdsColour(image, figure, otherFigure),
                 qPrintable(QString::number(row)));
    }
}

void TestStatsView::announcementsUpdateTheWidgetsInPlace() {
    StatsView* view = open(UserStats{.tokens = 40});
    auto* ring = view->findChild<ScoreRing*>();
    // The spies are attached after open(), so rows loaded at the start are not counted.
    QSignalSpy inserted(view->historyModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(view->historyModel(), &QAbstractItemModel::modelReset);

    // No event loop runs between this call and the checks, so the view must update within the call
    // itself. 40 tokens plus 5 give the 45 expected below.
    _services->engine()->adjustTokens(5, QStringLiteral("Good attitude"));
    QCOMPARE(text(QStringLiteral("statsEventCount")), QStringLiteral("1 event"));
    QCOMPARE(text(QStringLiteral("statsTokensValue")), QStringLiteral("45"));
    QVERIFY(view->historyView()->isVisible());
    QVERIFY(!view->findChild<Card*>(QStringLiteral("statsEmptyLog"))->isVisible());
    QCOMPARE(view->historyView()->height(), StatsHistoryDelegate::rowHeight);

    _services->engine()->adjustTokens(-10, QStringLiteral("Late"));
    QCOMPARE(inserted.count(), 2);
    // Row 0 now holds the second adjustment: new entries go in at the top.
    QCOMPARE(view->historyModel()->index(0).data().toString(), QStringLiteral("Manual Adjustment"));
    QCOMPARE(view->historyModel()->index(0).data(StatsHistoryModel::deltaTextRole).toString(), QStringLiteral("-10"));
    QCOMPARE(view->historyView()->height(), 2 * StatsHistoryDelegate::rowHeight);

    // The engine's tick announces without touching the statistics.
    emit _services->engine()->changed();
    emit _services->engine()->changed();
    QCOMPARE(reset.count(), 0);
    QCOMPARE(inserted.count(), 2);
    // The same pointer as before shows that the ring was updated and not rebuilt.
    QCOMPARE(view->findChild<ScoreRing*>(), ring);
}

void TestStatsView::aLongHistoryOpensQuicklyAndScrollsAsOnePage() {
    UserStats stats;
    const QDateTime start(QDate(2025, 1, 1), QTime(8, 0));
    // Deltas cycle through -1, 0 and 1 while success alternates, so the rows are mixed. Each entry
    // is a minute older than the one before, which puts the newest first.
    for (int i = 0; i < 10'000; ++i)
        stats.history.append(entry(QStringLiteral("Entry %1").arg(i), i % 3 - 1, i % 2 == 0, start.addSecs(-60 * i)));
    // The steps of open() are written out here so that saving and loading stay outside the timed
    // part.
    StorageService(_fixture->store.get(), &_fixture->clock).saveUserStats(stats);
    _services = _fixture->start();

    QElapsedTimer timer;
    timer.start();
    _view = std::make_unique<StatsView>(_services);
    ScreenFixture::showAt(_view.get(), 900, 700);
    // repaint() paints at once instead of queuing, so the first painting is counted in the
    // measured time.
    _view->repaint();
    const qint64 opening = timer.elapsed();
    qInfo("opening with 10,000 entries: %lld ms", opening);
    QVERIFY2(opening < 400, qPrintable(QString::number(opening)));

    QCOMPARE(text(QStringLiteral("statsEventCount")), QStringLiteral("10000 events"));
    ExpandedListView* list = _view->historyView();
    // The list is as tall as all its rows together, so the page's scroll bar moves it and the list
    // has nothing of its own to scroll.
    QCOMPARE(list->height(), 10'000 * StatsHistoryDelegate::rowHeight);
    // The page scrolls as one: at the foot the last entry is in sight.
    QScrollBar* bar = _view->scrollArea()->verticalScrollBar();
    // The range may only settle once layout events have run, so this waits. The viewport is no
    // taller than the 700-pixel window, so a range above the list's height less 700 means the
    // whole list is included.
    QTRY_VERIFY(bar->maximum() > list->height() - 700);
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    // A point 40 pixels above the foot of the visible page, turned into the list's coordinates,
    // where indexAt() can tell which row lies there.
    const QPoint bottom =
        list->mapFrom(_view->scrollArea()->viewport(), QPoint(100, _view->scrollArea()->viewport()->height() - 40));
    QCOMPARE(list->indexAt(bottom).data().toString(), QStringLiteral("Entry 9999"));
}

// A widget is at most QWIDGETSIZE_MAX tall: a list past that scrolls itself,
// so its last rows can still be reached by the wheel.
void TestStatsView::aHistoryTallerThanAWidgetScrollsItselfToTheEnd() {
    QWidget page;
    // The page owns the view. The models below stay with this function, as setModel() takes no
    // ownership.
    auto* view = new ExpandedListView(&page);
    // Lets the view measure one row and apply its size to all 300,000.
    view->setUniformItemSizes(true);
    QStringList rows;
    for (int i = 0; i < 300'000; ++i)
        rows.append(QStringLiteral("Entry %1").arg(i));
    QStringListModel model(rows);
    view->setModel(&model);
    page.resize(400, 800);
    page.show();
    // Confirms the premise: if the rows didn't add up to more than the limit, the checks after
    // this would prove nothing about tall lists.
    QVERIFY(view->contentHeight() > ExpandedListView::kMaxExpandedHeight);
    QVERIFY(view->scrollsItself());
    QCOMPARE(view->height(), ExpandedListView::kScrollingHeight);
    QTRY_VERIFY(view->verticalScrollBar()->maximum() > 0);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    const QModelIndex last = model.index(int(rows.size()) - 1);
    // The rectangle is relative to the viewport, so an overlap means that the last row is at least
    // partly visible.
    QVERIFY(view->viewport()->rect().intersects(view->visualRect(last)));
    // The wheel is the view's own now.
    view->verticalScrollBar()->setValue(0);
    // An angle delta of -120 is one notch downwards. Starting from 0, any response of the view
    // moves the value above 0.
    QWheelEvent wheel(QPointF(20, 20), view->viewport()->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    QVERIFY(view->verticalScrollBar()->value() > 0);

    // A short list stays as tall as its rows and leaves the wheel to the page.
    QStringListModel few(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    // The same view is reused, so this also checks that the scrolling mode is decided anew when
    // the model changes, and not only on the way to a taller list.
    view->setModel(&few);
    QVERIFY(!view->scrollsItself());
    QCOMPARE(view->height(), view->contentHeight());
}

// With Qt Widgets in use this main creates a QApplication, which the widgets need. The moc output
// is included after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestStatsView)
#include "tst_stats_view.moc"
