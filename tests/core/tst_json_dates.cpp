/*
 * Checks how dates are read and written, how typed values are taken out of parsed JSON, and how
 * delayed saves are carried out. Table tests come in pairs: a slot ending in _data fills rows, and
 * the slot of the same name runs once per row and fetches the columns by their names. Most
 * expected dates are built in local time or converted to it, so those rows hold in whatever zone
 * the machine uses. The daylight-saving test instead sets the zone of the whole process through
 * TZ, row by row. The last two tests watch when a scheduled write really happens.
 */
#include "core/utils/dates.h"
#include "core/utils/deferred_saver.h"
#include "core/utils/json_read.h"
#include "models/chat_message.h"
#include "models/sync_message.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <functional>

// Qt Test finds the tests through the private slots and runs them in the order declared. A slot
// ending in _data is not a test itself; it runs before its partner to fill the table.
class TestJsonDates : public QObject {
    Q_OBJECT
private slots:
    void parseIso_data();
    void parseIso();
    void writesLocalMilliseconds();
    void daylightSavingChanges_data();
    void daylightSavingChanges();
    void integers_data();
    void integers();
    void wrongKindsThrow();
    void nullCountsAsMissing();
    void fieldsAreFoundInAnyReadingOrder_data();
    void fieldsAreFoundInAnyReadingOrder();
    void calendarDays();
    void deferredSaverWritesOncePerTurn();
    void deferredSaverFlushesOnDestruction();
};

void TestJsonDates::parseIso_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QDateTime>("expected");
    // Text without a zone means local time, so the expected value is built as local time too and
    // the row passes in any zone.
    const QDateTime local(QDate(2025, 3, 1), QTime(9, 5, 7, 123), Qt::LocalTime);
    QTest::newRow("written form") << "2025-03-01T09:05:07.123" << true << local;
    QTest::newRow("microseconds truncated") << "2025-03-01T09:05:07.123456" << true << local;
    QTest::newRow("blank separator") << "2025-03-01 09:05:07.123" << true << local;
    // Fraction digits count from the left: .1 is a tenth of a second, 100 ms, not 1 ms.
    QTest::newRow("one fraction digit") << "2025-03-01T09:05:07.1" << true
                                        << QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7, 100), Qt::LocalTime);
    QTest::newRow("no seconds") << "2025-03-01T09:05" << true
                                << QDateTime(QDate(2025, 3, 1), QTime(9, 5), Qt::LocalTime);
    QTest::newRow("date only") << "2025-03-01" << true << QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::LocalTime);
    // A trailing Z fixes the instant in UTC; the result is still handed out in local time, as
    // parseIso() checks for each valid row.
    QTest::newRow("zulu") << "2025-03-01T09:05:07.123Z" << true
                          << QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7, 123), QTimeZone::utc()).toLocalTime();
    // An offset is subtracted to reach UTC: 09:05:07 at +02:00 is 07:05:07 UTC.
    QTest::newRow("offset") << "2025-03-01T09:05:07+02:00" << true
                            << QDateTime(QDate(2025, 3, 1), QTime(7, 5, 7), QTimeZone::utc()).toLocalTime();
    // A negative offset is added back: 09:05:07 at -01:30 is 10:35:07 UTC.
    QTest::newRow("offset no colon") << "2025-03-01T09:05:07-0130" << true
                                     << QDateTime(QDate(2025, 3, 1), QTime(10, 35, 7), QTimeZone::utc()).toLocalTime();
    // A partner's time past what the written form holds is kept at its end,
    // so it reads the same before and after it was stored.
    QTest::newRow("past the last writable year")
        << "9999-12-31T23:00:00-14:00" << true << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime);
    // Midnight at +14:00 is 10:00 UTC on the day before year 1 begins, so the reading is held at
    // the first moment of year 1, local time.
    QTest::newRow("before the first writable year")
        << "0001-01-01T00:00:00+14:00" << true << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::LocalTime);
    // Rows that must be refused carry an empty QDateTime, which the test does not look at.
    QTest::newRow("garbage") << "yesterday" << false << QDateTime();
    QTest::newRow("empty") << "" << false << QDateTime();
    QTest::newRow("bad month") << "2025-13-01T00:00:00" << false << QDateTime();
    // The digits have the right shape here; only the calendar rules the day out. It must be
    // refused, not rolled over into March.
    QTest::newRow("bad day") << "2025-02-30" << false << QDateTime();
    QTest::newRow("bad hour") << "2025-02-03T25:00" << false << QDateTime();
    // The whole text has to be used up: a good date followed by anything else is no date.
    QTest::newRow("trailing text") << "2025-02-03T10:00:00.000abc" << false << QDateTime();
}

void TestJsonDates::parseIso() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QDateTime, expected);
    const auto parsed = dates::parseIso(text);
    // Compared before any dereference: a failing QCOMPARE leaves the function, so the lines below
    // only touch a value that is there.
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        // Instants are compared as milliseconds, which says nothing of the form of the value. That
        // it comes back as local time is a check of its own, below.
        QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
    }
}

void TestJsonDates::writesLocalMilliseconds() {
    // Four milliseconds show the zero padding: the fraction must be written .004, since .4 would
    // read back as 400 ms.
    const QDateTime value(QDate(2025, 3, 1), QTime(9, 5, 7, 4), Qt::LocalTime);
    QCOMPARE(dates::toIsoLocal(value), QStringLiteral("2025-03-01T09:05:07.004"));
    QCOMPARE(dates::parseIso(dates::toIsoLocal(value)), std::optional<QDateTime>(value));
}

// Zone-less times on the nights a daylight-saving change skips or repeats an
// hour, read in the receiver's own zone: each reads, none is dropped.
void TestJsonDates::daylightSavingChanges_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expectedUtc");
    QTest::addColumn<QString>("readsAs");
    // Expected instants are given in UTC because the rows are built before the test switches the
    // zone; a local time here would be taken in the machine's own zone. The helper takes whole
    // minutes, and rows add seconds and milliseconds themselves.
    const auto utc = [](int y, int mo, int d, int h, int mi) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
    };
    // Skipped: the wall time moves forward by the gap.
    QTest::newRow("New York, skipped 02:30") << QByteArray("America/New_York") << "2025-03-09T02:30:00.000"
                                             << utc(2025, 3, 9, 7, 30) << "2025-03-09T03:30:00.000";
    // The first skipped minute. Taken with the offset before the change, UTC-5, 02:00 is 07:00
    // UTC, which the new offset, UTC-4, shows as 03:00.
    QTest::newRow("New York, skipped 02:00") << QByteArray("America/New_York") << "2025-03-09T02:00:00.000"
                                             << utc(2025, 3, 9, 7, 0) << "2025-03-09T03:00:00.000";
    // The last millisecond before the gap still has UTC-5, giving 06:59:59.999 UTC, and must not
    // be moved.
    QTest::newRow("New York, before the gap") << QByteArray("America/New_York") << "2025-03-09T01:59:59.999"
                                              << utc(2025, 3, 9, 6, 59).addMSecs(59999) << "2025-03-09T01:59:59.999";
    // Here 03:00 at UTC-4 is 07:00 UTC, the same instant as the skipped 02:00 above: two texts,
    // one instant, one written form.
    QTest::newRow("New York, after the gap") << QByteArray("America/New_York") << "2025-03-09T03:00:00.000"
                                             << utc(2025, 3, 9, 7, 0) << "2025-03-09T03:00:00.000";
    // Repeated: the earlier of the two.
    QTest::newRow("New York, repeated 01:30") << QByteArray("America/New_York") << "2025-11-02T01:30:00.000"
                                              << utc(2025, 11, 2, 5, 30) << "2025-11-02T01:30:00.000";
    // 02:00 comes only once that night, at UTC-5, so it is 07:00 UTC. That is 90 minutes after the
    // first 01:30, though the clock shows only 30.
    QTest::newRow("New York, after the repeat") << QByteArray("America/New_York") << "2025-11-02T02:00:00.000"
                                                << utc(2025, 11, 2, 7, 0) << "2025-11-02T02:00:00.000";
    // Berlin has no change on this date, so 02:30 is an ordinary time at UTC+1. The gap must come
    // from the zone that is set, not from the date.
    QTest::newRow("Berlin, the New York gap") << QByteArray("Europe/Berlin") << "2025-03-09T02:30:00.000"
                                              << utc(2025, 3, 9, 1, 30) << "2025-03-09T02:30:00.000";
    // At UTC+1, the offset before the change, 02:30 is 01:30 UTC; at UTC+2 that shows as 03:30.
    QTest::newRow("Berlin, skipped 02:30") << QByteArray("Europe/Berlin") << "2025-03-30T02:30:00.000"
                                           << utc(2025, 3, 30, 1, 30) << "2025-03-30T03:30:00.000";
    // The first 02:30 still has summer time, UTC+2, hence 00:30 UTC; the second would be 01:30
    // UTC.
    QTest::newRow("Berlin, repeated 02:30") << QByteArray("Europe/Berlin") << "2025-10-26T02:30:00.000"
                                            << utc(2025, 10, 26, 0, 30) << "2025-10-26T02:30:00.000";
    QTest::newRow("Berlin, after the repeat") << QByteArray("Europe/Berlin") << "2025-10-26T03:00:00.000"
                                              << utc(2025, 10, 26, 2, 0) << "2025-10-26T03:00:00.000";
    // A change of half an hour.
    QTest::newRow("Lord Howe, skipped 02:15") << QByteArray("Australia/Lord_Howe") << "2025-10-05T02:15:00.000"
                                              << utc(2025, 10, 4, 15, 45) << "2025-10-05T02:45:00.000";
    // The clock goes back by 30 minutes, so only 01:30 to 02:00 repeats. The first 01:45 is at
    // UTC+11, which is 14:45 UTC on the day before.
    QTest::newRow("Lord Howe, repeated 01:45") << QByteArray("Australia/Lord_Howe") << "2025-04-06T01:45:00.000"
                                               << utc(2025, 4, 5, 14, 45) << "2025-04-06T01:45:00.000";
    QTest::newRow("Sydney, skipped 02:30") << QByteArray("Australia/Sydney") << "2025-10-05T02:30:00.000"
                                           << utc(2025, 10, 4, 16, 30) << "2025-10-05T03:30:00.000";
    // In the south the repeated hour falls in April. The first 02:30 is at UTC+11, so 15:30 UTC on
    // 5 April.
    QTest::newRow("Sydney, repeated 02:30") << QByteArray("Australia/Sydney") << "2025-04-06T02:30:00.000"
                                            << utc(2025, 4, 5, 15, 30) << "2025-04-06T02:30:00.000";
    // This row and the next take both ends of the repeated hour; each must still get the earlier
    // offset, UTC-4.
    QTest::newRow("New York, repeated 01:00") << QByteArray("America/New_York") << "2025-11-02T01:00:00.000"
                                              << utc(2025, 11, 2, 5, 0) << "2025-11-02T01:00:00.000";
    QTest::newRow("New York, repeated 01:59:59.999")
        << QByteArray("America/New_York") << "2025-11-02T01:59:59.999" << utc(2025, 11, 2, 5, 59).addMSecs(59999)
        << "2025-11-02T01:59:59.999";
    // Ordinary times, winter and summer.
    QTest::newRow("New York, ordinary winter") << QByteArray("America/New_York") << "2025-01-15T12:00:00.000"
                                               << utc(2025, 1, 15, 17, 0) << "2025-01-15T12:00:00.000";
    QTest::newRow("Berlin, ordinary summer") << QByteArray("Europe/Berlin") << "2025-07-01T08:15:30.250"
                                             << utc(2025, 7, 1, 6, 15).addMSecs(30250) << "2025-07-01T08:15:30.250";
    QTest::newRow("Sydney, ordinary") << QByteArray("Australia/Sydney") << "2025-06-01T23:59:59.000"
                                      << utc(2025, 6, 1, 13, 59).addSecs(59) << "2025-06-01T23:59:59.000";
}

void TestJsonDates::daylightSavingChanges() {
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    QFETCH(QDateTime, expectedUtc);
    QFETCH(QString, readsAs);
    const QByteArray previous = qgetenv("TZ");
    // The C library takes up a changed TZ when tzset is called, so the two belong together and
    // must come before the first local conversion of the row.
    qputenv("TZ", zone);
    tzset();
    // A failing check returns from the function at once, so this sits in a guard, which runs on
    // every way out.
    const auto restore = qScopeGuard([&previous] {
        qputenv("TZ", previous);
        tzset();
    });

    const std::optional<QDateTime> parsed = dates::parseIso(text);
    QVERIFY(parsed.has_value());
    QCOMPARE(parsed->toMSecsSinceEpoch(), expectedUtc.toMSecsSinceEpoch());
    // A skipped time does not come back as it was sent: 02:30 is written as 03:30. Other rows give
    // back their own text.
    QCOMPARE(dates::toIsoLocal(*parsed), readsAs);
    // Written and read again it stays the same instant.
    QCOMPARE(dates::parseIso(dates::toIsoLocal(*parsed))->toMSecsSinceEpoch(), expectedUtc.toMSecsSinceEpoch());

    // Every reader of a zone-less time reads the same instant, whichever
    // offset the platform's own conversion last worked with (a time of the
    // day before, or of the day after, the change).
    const QDateTime now = QDateTime(QDate(2025, 6, 1), QTime(12, 0), QTimeZone::utc());
    const std::string written = text.toStdString();
    // Each entry wraps one way of reading the same text behind a common signature. The lambdas
    // capture text, written and now by reference, so the list must not outlive this function.
    const QList<std::pair<const char*, std::function<QDateTime()>>> readers{
        {"general reader", [&] { return *dates::parseIso(text); }},
        {"record field",
         [&] {
             return jsonread::date(Json{{"at", written}}, "at", now);
         }},
        {"lenient record field",
         [&] {
             return *jsonread::optionalDateLenient(Json{{"at", written}}, "at", now);
         }},
        // A partner's envelope stamped so is read, not dropped for its time.
        {"envelope",
         [&] {
             const Json envelope = {{"id", "m1"}, {"type", "chatMessage"}, {"senderId", "d"}, {"timestamp", written}};
             return SyncMessage::fromJson(envelope, now).timestamp;
         }},
        {"chat record",
         [&] {
             const Json record = {
                 {"id", "c1"}, {"partnerId", "p"}, {"senderId", "s"}, {"text", "hi"}, {"timestamp", written}};
             return ChatMessage::fromJson(record, now).timestamp;
         }},
    };
    const QDate day = expectedUtc.date();
    // For the New York gap on 9 March the conversion is primed with 01:30 on 8 March, at UTC-5,
    // and then on 10 March, at UTC-4. After both, 02:30 must read as 07:30 UTC.
    for (const int primeDay : {-1, 1}) {
        // The offset asked for in this loop is thrown away; the call matters for the conversion it
        // makes. It is repeated before each reader, since an earlier reader's own conversion would
        // otherwise be the last one made.
        for (const auto& [name, read] : readers) {
            (void)QDateTime(day.addDays(primeDay), QTime(1, 30), Qt::LocalTime).offsetFromUtc();
            // The message names the reader and the primed day, which a bare comparison inside the
            // loops would not tell.
            QVERIFY2(read().toMSecsSinceEpoch() == expectedUtc.toMSecsSinceEpoch(),
                     qPrintable(QStringLiteral("%1 after a time of the day %2 reads %3")
                                    .arg(QLatin1String(name), primeDay < 0 ? QStringLiteral("before") : "after",
                                         read().toUTC().toString(Qt::ISODateWithMs))));
        }
    }
}

void TestJsonDates::integers_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("integral") << R"({"n":42})" << qint64(42);
    QTest::newRow("fraction") << R"({"n":12.9})" << qint64(12);
    // Fractions are cut towards zero; rounding down would give -13.
    QTest::newRow("negative fraction") << R"({"n":-12.9})" << qint64(-12);
    // A double of this size has no 64-bit integer, and a plain cast of it is undefined in C++, so
    // the reader has to stop at the nearest limit.
    QTest::newRow("huge") << R"({"n":1e300})" << std::numeric_limits<qint64>::max();
    QTest::newRow("huge negative") << R"({"n":-1e300})" << std::numeric_limits<qint64>::min();
    // This is 2^64 - 1, which fits an unsigned 64-bit number only. A plain cast to qint64 would
    // make it -1 instead of the maximum.
    QTest::newRow("unsigned overflow") << R"({"n":18446744073709551615})" << std::numeric_limits<qint64>::max();
    QTest::newRow("missing") << R"({})" << qint64(7);
    QTest::newRow("null") << R"({"n":null})" << qint64(7);
}

void TestJsonDates::integers() {
    QFETCH(QString, json);
    QFETCH(qint64, expected);
    // The 7 is the fallback that the "missing" and "null" rows expect; no other row has it as its
    // result.
    QCOMPARE(jsonread::integer(parseJson(json), "n", 7), expected);
}

void TestJsonDates::wrongKindsThrow() {
    // Each key holds a value of the wrong kind for the reader that asks for it below; nothing is
    // converted, not even "1" to a number or "true" to a flag.
    const Json object = parseJson(QStringLiteral(R"({"n":"1","t":1,"f":"true","l":{},"d":"nope","e":[1]})"));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, jsonread::integer(object, "n"));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, jsonread::text(object, "t"));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, jsonread::flag(object, "f"));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, jsonread::textList(object, "l"));
    // The value is a list, but its element is a number: textList checks the elements too, while
    // textListLoose further down turns the same 1 into "1".
    QVERIFY_THROWS_EXCEPTION(JsonReadError, jsonread::textList(object, "e"));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, jsonread::optionalDate(object, "d"));
    // Lenient covers only text that is no date, such as "nope", which gives no value below. A
    // number in place of the text still throws.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, jsonread::optionalDateLenient(object, "t"));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, jsonread::text(Json::array(), "t"));
    // Broken JSON throws the same type as a wrong field, so one handler can catch both.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, parseJson(QStringLiteral("{")));
    QCOMPARE(jsonread::textListLoose(object, "e"), QStringList{QStringLiteral("1")});
    QCOMPARE(jsonread::optionalDateLenient(object, "d"), std::nullopt);
}

void TestJsonDates::nullCountsAsMissing() {
    const Json object = parseJson(QStringLiteral(R"({"t":null,"f":null,"l":null,"d":null})"));
    // The fallbacks here, "x" and true, differ from an empty text and false, so the checks show
    // that the caller's fallback is used.
    QCOMPARE(jsonread::text(object, "t", QStringLiteral("x")), QStringLiteral("x"));
    QCOMPARE(jsonread::flag(object, "f", true), true);
    QCOMPARE(jsonread::textList(object, "l"), QStringList{});
    QCOMPARE(jsonread::optionalDate(object, "d"), std::nullopt);
}

// Fields are looked for from where the last one was found; whatever order a
// reader asks in, and however it moves between a record and the records
// inside it, each key gives its own value, a missing key none.
void TestJsonDates::fieldsAreFoundInAnyReadingOrder_data() {
    QTest::addColumn<QStringList>("reads");  // "key" in the outer record, "inner.key" in the nested one
    QTest::newRow("stored order") << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("backwards") << QStringList{"e", "d", "c", "b", "a"};
    // The second "c" asks again for the field just found, and "a" lies before it: a search that
    // only went forward would miss both.
    QTest::newRow("repeated and skipping") << QStringList{"c", "c", "a", "e", "a", "d"};
    // "zz" and "nothing" are not in the record. A search that fails must not spoil the one for the
    // next key.
    QTest::newRow("missing between") << QStringList{"a", "zz", "b", "nothing", "e"};
    // Moving between the two objects must not carry a position from one into the other.
    QTest::newRow("nested in between") << QStringList{"a", "inner.x", "b", "inner.z", "inner.y", "c", "inner.x", "e"};
    QTest::newRow("null counts as missing") << QStringList{"d", "n", "e", "n", "a"};
}

void TestJsonDates::fieldsAreFoundInAnyReadingOrder() {
    QFETCH(QStringList, reads);
    // Each text is its key in upper case, so a value taken from the wrong field shows at once.
    const Json record =
        Json::parse(R"({"a":"A","b":"B","inner":{"x":"X","y":"Y","z":"Z"},"c":"C","n":null,"d":"D","e":"E"})");
    // A reference, so that the nested reads work on the object inside the record and not on a copy
    // elsewhere.
    const Json& inner = record.at("inner");
    for (const QString& read : reads) {
        const bool nested = read.startsWith(QStringLiteral("inner."));
        // "inner." has 6 characters, so "inner.x" leaves "x".
        const QString key = nested ? read.mid(6) : read;
        const Json& object = nested ? inner : record;
        const std::optional<QString> found = jsonread::optionalText(object, key.toUtf8().constData());
        const std::string name = key.toStdString();
        // The expectation comes from the JSON object's own lookup, which does not depend on the
        // order of reading.
        const bool present = object.contains(name) && !object.at(name).is_null();
        QCOMPARE(found.has_value(), present);
        if (present)
            QCOMPARE(*found, key.toUpper());
    }
}

void TestJsonDates::calendarDays() {
    // Two seconds apart, yet on different dates: the count goes by the calendar, not by 24-hour
    // spans. Its sign is positive when the second date is later.
    const QDateTime lateEvening(QDate(2025, 3, 1), QTime(23, 59, 59), Qt::LocalTime);
    const QDateTime earlyMorning(QDate(2025, 3, 2), QTime(0, 0, 1), Qt::LocalTime);
    QCOMPARE(dates::calendarDaysBetween(lateEvening, earlyMorning), 1);
    QCOMPARE(dates::calendarDaysBetween(earlyMorning, lateEvening), -1);
    QCOMPARE(dates::calendarDaysBetween(earlyMorning, earlyMorning.addSecs(3600)), 0);
}

void TestJsonDates::deferredSaverWritesOncePerTurn() {
    DeferredSaver saver;
    int writes = 0;
    int state = 1;
    int written = 0;
    // Five requests under one key must end in a single write.
    for (int i = 0; i < 5; ++i)
        saver.schedule(QStringLiteral("k"), [&] {
            ++writes;
            written = state;
        });
    // Changed after the last request. The callback holds state by reference and runs later, so it
    // must write 2, not the 1 that was current when it was scheduled.
    state = 2;
    QCOMPARE(writes, 0);
    QVERIFY(saver.hasPending());
    // QTRY_COMPARE runs the event loop while it waits, which gives the saver its turn.
    QTRY_COMPARE(writes, 1);
    QCOMPARE(written, 2);
    QVERIFY(!saver.hasPending());
}

void TestJsonDates::deferredSaverFlushesOnDestruction() {
    // Declared outside the block because the callbacks run while the saver is being destroyed and
    // still count here.
    int writes = 0;
    {
        DeferredSaver saver;
        saver.schedule(QStringLiteral("a"), [&] { ++writes; });
        // A second key, so neither request replaces the other. No event loop runs before the block
        // ends, so both writes come from the destructor.
        saver.schedule(QStringLiteral("b"), [&] { ++writes; });
    }
    QCOMPARE(writes, 2);
}

// No window system is needed, but the saver test does need the event loop of the application
// object made here.
QTEST_GUILESS_MAIN(TestJsonDates)
#include "tst_json_dates.moc"
