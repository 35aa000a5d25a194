// The wrapped label's remembered sizes: they must equal QLabel's, follow every
// change of what the label shows (including a setText() through a plain QLabel
// pointer), and be shared by labels showing the same text.
#include "widgets/wrapping_label.h"

#include <QLabel>
#include <QTest>

class TestWrappingLabel : public QObject {
    Q_OBJECT
private slots:
    void heightsMatchAPlainWrappedLabel_data();
    void heightsMatchAPlainWrappedLabel();
    void followsTextFontAndMarginChanges();
    void sizeHintsMatchAPlainWrappedLabel_data();
    void sizeHintsMatchAPlainWrappedLabel();
    void labelsShowingTheSameTextMeasureItOnce();
};

// The rows include a null string and a width of 10 pixels, too narrow for the words to fit side by
// side.
void TestWrappingLabel::heightsMatchAPlainWrappedLabel_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("empty") << QString() << 200;
    QTest::newRow("one word") << QStringLiteral("Kneel") << 200;
    QTest::newRow("wraps") << QStringLiteral("Work on your primary task with zero phone checks or tab switching.")
                           << 120;
    QTest::newRow("very narrow") << QStringLiteral("Hold the position until the timer ends.") << 10;
}

void TestWrappingLabel::heightsMatchAPlainWrappedLabel() {
    QFETCH(QString, text);
    QFETCH(int, width);
    WrappingLabel cached(text);
    QLabel plain(text);
    plain.setWordWrap(true);
    // Wrapping must be on from construction, whereas the plain label has to be told.
    QVERIFY(cached.wordWrap());
    for (int round = 0; round < 2; ++round) {  // the second round is answered from memory
        QCOMPARE(cached.heightForWidth(width), plain.heightForWidth(width));
        // A second width, such as 600 beside 200, makes the remembered answers compete: in the
        // second round each width must still get its own height.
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
    // QLabel::setText() is not virtual, so a call through this pointer bypasses anything
    // WrappingLabel might declare under that name. The new text has to be noticed some other way.
    QLabel* asPlainLabel = &cached;
    asPlainLabel->setText(longer);
    plain.setText(longer);
    // Rules out both labels agreeing on -1, which is what a widget without a height for width
    // answers.
    QVERIFY(cached.heightForWidth(width) > 0);
    QCOMPARE(cached.heightForWidth(width), plain.heightForWidth(width));

    QFont big = cached.font();
    big.setPixelSize(30);
    // The text and width stay the same, so a height remembered for the old font would be wrong
    // here.
    cached.setFont(big);
    plain.setFont(big);
    QCOMPARE(cached.heightForWidth(width), plain.heightForWidth(width));

    // Only the top and bottom margins change, so the lines break as before and the height alone
    // grows, by 24 pixels.
    cached.setContentsMargins(0, 12, 0, 12);
    plain.setContentsMargins(0, 12, 0, 12);
    QCOMPARE(cached.heightForWidth(width), plain.heightForWidth(width));
}

// An indent of -1 is QLabel's default, which leaves the choice to the label; the last row sets 26
// pixels, which narrows the room for text.
void TestWrappingLabel::sizeHintsMatchAPlainWrappedLabel_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("indent");
    QTest::newRow("one word") << QStringLiteral("Kneel") << 13 << -1;
    QTest::newRow("sentence") << QStringLiteral("Hold the position until the timer ends, then report back.") << 13
                              << -1;
    QTest::newRow("large font") << QStringLiteral("Hold the position until the timer ends.") << 28 << -1;
    QTest::newRow("indented") << QStringLiteral("Complete task instantly and award tokens immediately.") << 12 << 26;
}

void TestWrappingLabel::sizeHintsMatchAPlainWrappedLabel() {
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(int, indent);
    // Measurements are shared by all labels in the process, so without this an earlier row or test
    // could already have supplied the answers.
    WrappingLabel::clearMeasurements();
    QFont font;
    font.setPixelSize(pixelSize);
    WrappingLabel cached(text);
    QLabel plain(text);
    plain.setWordWrap(true);
    // The cast gives both entries the same type; a braced list mixing WrappingLabel* and QLabel*
    // would not compile.
    for (QLabel* label : {static_cast<QLabel*>(&cached), &plain}) {
        label->setFont(font);
        label->setIndent(indent);
    }
    for (int round = 0; round < 2; ++round) {  // the second round is answered from memory
        QCOMPARE(cached.sizeHint(), plain.sizeHint());
        QCOMPARE(cached.minimumSizeHint(), plain.minimumSizeHint());
    }
    // The same text in a smaller font is another measurement.
    QFont small = font;
    // For instance 13 becomes 11. The text is unchanged, so the font has to be part of what a
    // measurement is remembered by.
    small.setPixelSize(pixelSize - 2);
    cached.setFont(small);
    plain.setFont(small);
    QCOMPARE(cached.sizeHint(), plain.sizeHint());
    QCOMPARE(cached.minimumSizeHint(), plain.minimumSizeHint());
    QCOMPARE(cached.heightForWidth(150), plain.heightForWidth(150));
}

void TestWrappingLabel::labelsShowingTheSameTextMeasureItOnce() {
    // The counts below are exact, so they need to start from nothing.
    WrappingLabel::clearMeasurements();
    const QString text = QStringLiteral("Routine in progress, keep the posture until the timer rings.");
    WrappingLabel first(text);
    const QSize hint = first.sizeHint();
    const int height = first.heightForWidth(120);
    const int measured = WrappingLabel::measuredCount();
    // A size hint and a height were both asked for, yet they count as one: the count goes by what
    // is shown, not by the number of questions.
    QCOMPARE(measured, 1);
    WrappingLabel second(text);
    QCOMPARE(second.sizeHint(), hint);
    QCOMPARE(second.heightForWidth(120), height);
    // The second label has the same text and font, so its answers must come from the first one's
    // measurement and leave the count at 1.
    QCOMPARE(WrappingLabel::measuredCount(), measured);
    // Another text through a plain QLabel pointer is measured anew, and right.
    QLabel* asPlainLabel = &second;
    asPlainLabel->setText(QStringLiteral("Done."));
    QLabel plain(QStringLiteral("Done."));
    plain.setWordWrap(true);
    QCOMPARE(second.sizeHint(), plain.sizeHint());
    // The count goes from 1 to 2 for the new text; the plain QLabel beside it adds nothing.
    QCOMPARE(WrappingLabel::measuredCount(), measured + 1);
}

QTEST_MAIN(TestWrappingLabel)
#include "tst_wrapping_label.moc"
