// The wrapped label's remembered heights: they must follow every change of
// what the label shows, including a setText() through a plain QLabel pointer.
#include "widgets/wrapping_label.h"

#include <QLabel>
#include <QTest>

class TestWrappingLabel : public QObject {
    Q_OBJECT
private slots:
    void heightsMatchAPlainWrappedLabel_data();
    void heightsMatchAPlainWrappedLabel();
    void followsTextFontAndMarginChanges();
};

void TestWrappingLabel::heightsMatchAPlainWrappedLabel_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("empty") << QString() << 200;
    QTest::newRow("one word") << QStringLiteral("Kneel") << 200;
    QTest::newRow("wraps") << QStringLiteral("Work on your primary task with zero phone checks or tab switching.") << 120;
    QTest::newRow("very narrow") << QStringLiteral("Hold the position until the timer ends.") << 10;
}

void TestWrappingLabel::heightsMatchAPlainWrappedLabel() {
    QFETCH(QString, text);
    QFETCH(int, width);
    WrappingLabel cached(text);
    QLabel plain(text);
    plain.setWordWrap(true);
    QVERIFY(cached.wordWrap());
    for (int round = 0; round < 2; ++round) {  // the second round is answered from memory
        QCOMPARE(cached.heightForWidth(width), plain.heightForWidth(width));
        QCOMPARE(cached.heightForWidth(width * 3), plain.heightForWidth(width * 3));
    }
}

void TestWrappingLabel::followsTextFontAndMarginChanges() {
    WrappingLabel cached(QStringLiteral("Short"));
    QLabel plain(QStringLiteral("Short"));
    plain.setWordWrap(true);
    const int width = 90;
    QCOMPARE(cached.heightForWidth(width), plain.heightForWidth(width));

    const QString longer = QStringLiteral("A much longer line that has to wrap over several lines at this width.");
    QLabel* asPlainLabel = &cached;
    asPlainLabel->setText(longer);
    plain.setText(longer);
    QVERIFY(cached.heightForWidth(width) > 0);
    QCOMPARE(cached.heightForWidth(width), plain.heightForWidth(width));

    QFont big = cached.font();
    big.setPixelSize(30);
    cached.setFont(big);
    plain.setFont(big);
    QCOMPARE(cached.heightForWidth(width), plain.heightForWidth(width));

    cached.setContentsMargins(0, 12, 0, 12);
    plain.setContentsMargins(0, 12, 0, 12);
    QCOMPARE(cached.heightForWidth(width), plain.heightForWidth(width));
}

QTEST_MAIN(TestWrappingLabel)
#include "tst_wrapping_label.moc"
