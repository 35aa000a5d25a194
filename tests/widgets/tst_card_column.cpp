// The recycled card column over a changing list of rows: after each new list
// its rows are the list's (a repeat keeps its first place), every row in view
// has its card, each card shows its own row's record, and the cards stand in
// row order at the places the rows' heights give; a card that grows in place
// takes its new height, and the rows below it move down. A column moved within
// its page gives cards to the rows that come into view; a hidden one makes none.
#include "widgets/card_column.h"
#include "widgets/first_paint.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kSpacing = 10;
constexpr int kEstimatedHeight = 50;

// Each record's card has a height of its own, so the rows' places depend on what was measured.
int heightOf(const QString& id) { return 40 + int(qHash(id) % 4) * 15; }

class RecordCard : public QWidget {
public:
    using QWidget::QWidget;
    QString record;
    int grown = 0;
    QSize sizeHint() const override { return {200, heightOf(record) + grown}; }
};

QStringList rows(int from, int to) {
    QStringList ids;
    for (int i = from; i < to; ++i)
        ids.append(QStringLiteral("row-%1").arg(i));
    return ids;
}

QStringList withoutRepeats(const QStringList& ids) {
    QStringList unique;
    for (const QString& id : ids)
        if (!unique.contains(id))
            unique.append(id);
    return unique;
}

struct Column {
    QWidget window;
    QScrollArea* scroll = new QScrollArea(&window);
    CardColumn* column = nullptr;
    QStringList given;

    // `above` stands above the column in its page, when given.
    explicit Column(QWidget* above = nullptr) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(scroll);
        scroll->setWidgetResizable(true);
        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        if (above)
            pageLayout->addWidget(above);
        column = new CardColumn(
            scroll,
            [this](qsizetype row) -> QWidget* {
                auto* card = new RecordCard;
                card->record = given.at(row);
                return card;
            },
            [this](QWidget* card, qsizetype row) { static_cast<RecordCard*>(card)->record = given.at(row); }, kSpacing,
            kEstimatedHeight);
        pageLayout->addWidget(column);
        pageLayout->addStretch(1);
        scroll->setWidget(page);
        window.resize(400, 500);
        window.show();
    }
    void setRows(const QStringList& ids) {
        given = ids;
        column->setRows(ids);
        QApplication::processEvents();
    }
};

}  // namespace

class TestCardColumn : public QObject {
    Q_OBJECT
private slots:
    void followsEachNewList_data();
    void followsEachNewList();
    void aCardThatGrowsMovesTheRowsBelow();
    void movedWithinItsPageGivesCardsToTheRowsInView();
    void aHiddenColumnMakesNoCardsAndDropsThoseOfGoneRows();
};

// The rows that meet the viewport.
qsizetype rowsInView(const Column& fixture) {
    const int top = -fixture.column->mapTo(fixture.scroll->viewport(), QPoint()).y();
    const int bottom = top + fixture.scroll->viewport()->height();
    qsizetype count = 0;
    for (const QString& id : fixture.column->rowIds()) {
        const QRect row = fixture.column->rowRect(id);
        if (row.top() + row.height() >= top && row.top() <= bottom)
            ++count;
    }
    return count;
}

void TestCardColumn::followsEachNewList_data() {
    QTest::addColumn<QList<QStringList>>("lists");
    const QStringList hundred = rows(0, 100);
    QStringList moved = hundred;
    moved.move(50, 0);
    QStringList middleGone = hundred;
    middleGone.remove(45, 8);
    QStringList middleNew = hundred;
    middleNew.insert(48, QStringLiteral("new-a"));
    middleNew.insert(49, QStringLiteral("new-b"));
    QTest::newRow("one added at the top, twice")
        << QList<QStringList>{hundred, QStringList{"new"} + hundred, QStringList{"newer", "new"} + hundred};
    QTest::newRow("rows gone from the middle, in view") << QList<QStringList>{hundred, middleGone};
    QTest::newRow("rows added in the middle, in view") << QList<QStringList>{hundred, middleNew, hundred};
    QTest::newRow("a row moved to the top") << QList<QStringList>{hundred, moved};
    QTest::newRow("the last row gone") << QList<QStringList>{hundred, rows(0, 99)};
    QTest::newRow("a repeat of a row in view added at the top")
        << QList<QStringList>{hundred, QStringList{"row-50"} + hundred, hundred};
    QTest::newRow("repeats in the list, then one added")
        << QList<QStringList>{hundred + rows(40, 60), QStringList{"new"} + hundred + rows(40, 60)};
    QTest::newRow("a new list") << QList<QStringList>{hundred, rows(200, 260)};
    QTest::newRow("emptied and filled again") << QList<QStringList>{hundred, QStringList{}, rows(30, 130)};
}

void TestCardColumn::followsEachNewList() {
    QFETCH(QList<QStringList>, lists);
    Column fixture;
    fixture.setRows(lists.first());
    // In the middle of the rows, where a change above moves what is in view.
    fixture.scroll->verticalScrollBar()->setValue(fixture.column->rowRect(QStringLiteral("row-47")).top());
    QApplication::processEvents();
    for (const QStringList& ids : lists) {
        fixture.setRows(ids);
        const QStringList expected = withoutRepeats(ids);
        QCOMPARE(fixture.column->rowIds(), expected);
        QVERIFY(fixture.column->coversViewport());
        const QList<QWidget*> cards = fixture.column->cards();
        QCOMPARE(cards.isEmpty(), expected.isEmpty());
        int previousBottom = -1;
        qsizetype previousRow = -1;
        for (QWidget* widget : cards) {
            const QString& record = static_cast<RecordCard*>(widget)->record;
            QCOMPARE(fixture.column->card(record), widget);
            const qsizetype row = expected.indexOf(record);
            QVERIFY2(row > previousRow, qPrintable(record));
            const QRect place = fixture.column->rowRect(record);
            QCOMPARE(widget->geometry(), place);
            QCOMPARE(place.height(), heightOf(record));
            // Neighbouring rows are a spacing apart.
            if (row == previousRow + 1 && previousBottom >= 0)
                QCOMPARE(place.top(), previousBottom + 1 + kSpacing);
            previousRow = row;
            previousBottom = place.bottom();
        }
    }
}

void TestCardColumn::aCardThatGrowsMovesTheRowsBelow() {
    Column fixture;
    fixture.setRows(rows(0, 100));
    // Once the rows just below the view have their cards, nothing else is
    // left for the column to place.
    QTRY_VERIFY(fixture.column->cards().last()->y() > fixture.scroll->viewport()->height());
    const QString grows = QStringLiteral("row-1");
    const QString below = QStringLiteral("row-2");
    auto* card = static_cast<RecordCard*>(fixture.column->card(grows));
    QVERIFY(card);
    const int belowTop = fixture.column->rowRect(below).top();
    card->grown = 120;
    card->updateGeometry();
    QTRY_COMPARE(card->height(), heightOf(grows) + 120);
    QCOMPARE(fixture.column->rowRect(grows).height(), heightOf(grows) + 120);
    QCOMPARE(fixture.column->rowRect(below).top(), belowTop + 120);
    QCOMPARE(fixture.column->card(below)->geometry(), fixture.column->rowRect(below));
}

void TestCardColumn::movedWithinItsPageGivesCardsToTheRowsInView() {
    // Taller than the view: at first no row of the column is in it.
    auto* above = new QLabel(QStringLiteral("A heading that grows and shrinks"));
    above->setFixedHeight(2000);
    Column fixture(above);
    fixture.setRows(rows(0, 100));
    // The placing that follows the window's first frame is over, so that
    // nothing but the move itself can place the cards again.
    QTRY_VERIFY(firstpaint::windowPainted(&fixture.window));
    QApplication::processEvents();
    QCOMPARE(rowsInView(fixture), 0);
    above->setFixedHeight(20);
    QTRY_COMPARE(fixture.column->mapTo(fixture.scroll->widget(), QPoint()).y() < 100, true);
    QTRY_VERIFY(fixture.column->coversViewport());
    QVERIFY(rowsInView(fixture) > 0);
    QVERIFY(!fixture.column->cards().isEmpty());
}

// A hidden column makes no cards (its sizes are guesses until it shows); shown,
// it gives the rows in view their cards, and hidden again it still lets the
// card of a row that went go at once.
void TestCardColumn::aHiddenColumnMakesNoCardsAndDropsThoseOfGoneRows() {
    Column fixture;
    fixture.column->hide();
    fixture.setRows(rows(0, 30));
    QCOMPARE(fixture.column->cardsMade(), 0);
    QVERIFY(!fixture.column->card(QStringLiteral("row-0")));

    fixture.column->show();
    QTRY_VERIFY(fixture.column->coversViewport());
    QVERIFY(fixture.column->card(QStringLiteral("row-0")));
    const int made = fixture.column->cardsMade();

    fixture.column->hide();
    fixture.setRows(rows(1, 30));
    QVERIFY(!fixture.column->card(QStringLiteral("row-0")));
    QVERIFY(!fixture.column->cards().contains(nullptr));
    QCOMPARE(fixture.column->cardsMade(), made);
}

QTEST_MAIN(TestCardColumn)
#include "tst_card_column.moc"
