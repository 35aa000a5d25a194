/*
 * Checks that the TextFormats functions write times and dates as fixed English text with a
 * twelve-hour clock, even when the default locale is German. Qt Test runs initTestCase once before
 * everything else, so that locale is in force for each row. A function ending in _data fills a
 * table, and the function of the same name without the suffix then runs once per row and fetches
 * the columns by name.
 */
#include "core/utils/text_formats.h"

#include <QLocale>
#include <QTest>

class TestTextFormats : public QObject {
    Q_OBJECT
private slots:
    // With German as the default, a formatter that asked the default QLocale for names would write
    // "Mai" instead of "May", and the date rows would fail.
    void initTestCase() {
        // The texts must not follow the system's language.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    // The values streamed into a row must follow the order and types of the columns declared
    // first. The plain string literals are stored as QString, which matches the "expected" column.
    void timeOfDay_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        // Hour 0 has to be written as 12, not 0, and still count as AM.
        QTest::newRow("midnight") << QTime(0, 0) << "12:00 AM";
        QTest::newRow("half past midnight") << QTime(0, 30) << "12:30 AM";
        QTest::newRow("morning, minutes padded") << QTime(9, 5) << "9:05 AM";
        // Seconds are dropped, not rounded: rounding 11:59:59 up would give 12:00 and flip the
        // half of the day.
        QTest::newRow("last minute of the morning") << QTime(11, 59, 59) << "11:59 AM";
        // Hour 12 stays 12 but is already PM, so only hours from 13 on have 12 taken off, as in
        // 13:07 giving 1:07.
        QTest::newRow("noon") << QTime(12, 0) << "12:00 PM";
        QTest::newRow("just after noon") << QTime(12, 1) << "12:01 PM";
        QTest::newRow("afternoon") << QTime(13, 7) << "1:07 PM";
        QTest::newRow("evening, two-digit hour") << QTime(22, 45) << "10:45 PM";
        QTest::newRow("last minute of the day") << QTime(23, 59) << "11:59 PM";
        // QTime() is invalid, unlike QTime(0, 0), which is a real midnight with a row of its own.
        QTest::newRow("invalid") << QTime() << "";
    }
    void timeOfDay() {
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        QCOMPARE(TextFormats::timeOfDay(time), expected);
    }

    // Each row holds one moment and its text in three formats. Together the rows cover all twelve
    // months, so a wrong or missing month name fails in its own row.
    void dates_data() {
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<QString>("monthDay");
        QTest::addColumn<QString>("monthDayYear");
        QTest::addColumn<QString>("monthDayTime");
        QTest::newRow("single-digit day, morning") << QDateTime(QDate(2026, 1, 5), QTime(9, 5)) << "Jan 5"
                                                   << "Jan 5, 2026"
                                                   << "Jan 5, 9:05 AM";
        QTest::newRow("midnight") << QDateTime(QDate(2025, 2, 28), QTime(0, 0)) << "Feb 28"
                                  << "Feb 28, 2025"
                                  << "Feb 28, 12:00 AM";
        QTest::newRow("noon") << QDateTime(QDate(2024, 3, 10), QTime(12, 0)) << "Mar 10"
                              << "Mar 10, 2024"
                              << "Mar 10, 12:00 PM";
        QTest::newRow("leap day") << QDateTime(QDate(2024, 2, 29), QTime(18, 30)) << "Feb 29"
                                  << "Feb 29, 2024"
                                  << "Feb 29, 6:30 PM";
        QTest::newRow("April") << QDateTime(QDate(2026, 4, 1), QTime(0, 30)) << "Apr 1"
                               << "Apr 1, 2026"
                               << "Apr 1, 12:30 AM";
        QTest::newRow("May") << QDateTime(QDate(2026, 5, 9), QTime(7, 0)) << "May 9"
                             << "May 9, 2026"
                             << "May 9, 7:00 AM";
        QTest::newRow("June") << QDateTime(QDate(2026, 6, 15), QTime(15, 15)) << "Jun 15"
                              << "Jun 15, 2026"
                              << "Jun 15, 3:15 PM";
        QTest::newRow("July") << QDateTime(QDate(2026, 7, 4), QTime(21, 9)) << "Jul 4"
                              << "Jul 4, 2026"
                              << "Jul 4, 9:09 PM";
        QTest::newRow("August") << QDateTime(QDate(2026, 8, 31), QTime(10, 10)) << "Aug 31"
                                << "Aug 31, 2026"
                                << "Aug 31, 10:10 AM";
        QTest::newRow("September") << QDateTime(QDate(2026, 9, 2), QTime(1, 1)) << "Sep 2"
                                   << "Sep 2, 2026"
                                   << "Sep 2, 1:01 AM";
        QTest::newRow("October") << QDateTime(QDate(2026, 10, 20), QTime(13, 0)) << "Oct 20"
                                 << "Oct 20, 2026"
                                 << "Oct 20, 1:00 PM";
        QTest::newRow("November") << QDateTime(QDate(2026, 11, 11), QTime(11, 11)) << "Nov 11"
                                  << "Nov 11, 2026"
                                  << "Nov 11, 11:11 AM";
        QTest::newRow("December, last minute of the year") << QDateTime(QDate(2025, 12, 31), QTime(23, 59)) << "Dec 31"
                                                           << "Dec 31, 2025"
                                                           << "Dec 31, 11:59 PM";
        // The date() of an invalid QDateTime is invalid too, so all three functions get invalid
        // input here.
        QTest::newRow("invalid") << QDateTime() << ""
                                 << ""
                                 << "";
    }
    // The first two formats take only the date part, the third the whole date-time. QCOMPARE
    // returns on a mismatch, so later formats of that row then go unchecked.
    void dates() {
        QFETCH(QDateTime, dateTime);
        QFETCH(QString, monthDay);
        QFETCH(QString, monthDayYear);
        QFETCH(QString, monthDayTime);
        QCOMPARE(TextFormats::monthDay(dateTime.date()), monthDay);
        QCOMPARE(TextFormats::monthDayYear(dateTime.date()), monthDayYear);
        QCOMPARE(TextFormats::monthDayTime(dateTime), monthDayTime);
    }
};

// The guiless main creates a QCoreApplication, so this test needs no display.
QTEST_GUILESS_MAIN(TestTextFormats)
#include "tst_text_formats.moc"
