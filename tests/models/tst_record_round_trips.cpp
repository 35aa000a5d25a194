// Every record of the order, reward and quest families written and read back:
// what is read equals what was written, and writes the same text again. The
// full records have every field away from its default; the constructed ones
// are built as the services build them.

#include "core/utils/json.h"
#include "full_records.h"
#include "models/order_item.h"
#include "support/record_time.h"

#include <QTest>

namespace {

// One record's round trip, made when the row is added.
struct RoundTrip {
    QString written;
    QString rewritten;
    bool readBackEqual = false;
};

template <typename Record, typename Read>
RoundTrip roundTrip(const Record& record, Read read) {
    const Json written = record.toJson();
    const Record readBack = read(written);
    return {dumpJson(written), dumpJson(readBack.toJson()), readBack == record};
}

template <typename Record>
RoundTrip roundTrip(const Record& record) {
    return roundTrip(record, [](const Json& json) { return Record::fromJson(json); });
}

// Quests and their packs and runs take the time a record without one gets.
template <typename Record>
RoundTrip roundTripTimed(const Record& record) {
    return roundTrip(record, [](const Json& json) { return Record::fromJson(json, recordTime()); });
}

const QDateTime kNow(QDate(2025, 6, 14), QTime(12, 0, 0), Qt::LocalTime);

const OrderItem kPlainOrder{.title = "Stand",
                            .description = "Still",
                            .tier = 2,
                            .verificationType = VerificationType::noteProof,
                            .rewardTokens = 5};

}  // namespace

Q_DECLARE_METATYPE(RoundTrip)

class TestRecordRoundTrips : public QObject {
    Q_OBJECT
private slots:
    void writtenAndReadBack_data();
    void writtenAndReadBack();
};

void TestRecordRoundTrips::writtenAndReadBack_data() {
    using namespace fullrecords;
    QTest::addColumn<RoundTrip>("trip");
    QTest::newRow("active order, every field") << roundTrip(ActiveOrder::fromJson(parsed(kActiveOrder)));
    QTest::newRow("order pack, every field") << roundTrip(OrderPack::fromJson(orderPackJson()));
    QTest::newRow("order item, constructed") << roundTrip(kPlainOrder);
    QTest::newRow("active order, constructed") << roundTrip(ActiveOrder{.order = kPlainOrder,
                                                                        .expiresAt = kNow.addSecs(600),
                                                                        .status = OrderStatus::pending,
                                                                        .assignedByDirector = true});
    QTest::newRow("order pack, constructed") << roundTrip(
        OrderPack{.title = "P", .description = "D", .author = "A", .createdAt = recordTime(), .orders = {kPlainOrder}});
    QTest::newRow("redemption, every field") << roundTrip(ActiveRedemption::fromJson(parsed(kRedemption)));
    QTest::newRow("reward pack, every field") << roundTrip(RewardPack::fromJson(rewardPackJson()));
    QTest::newRow("quest, every field") << roundTripTimed(quest());
    QTest::newRow("quest pack, every field") << roundTripTimed(questPack());
    QTest::newRow("quest run, every field") << roundTripTimed(questRun());
}

void TestRecordRoundTrips::writtenAndReadBack() {
    QFETCH(RoundTrip, trip);
    QVERIFY(trip.readBackEqual);
    QCOMPARE(trip.rewritten, trip.written);
}

QTEST_MAIN(TestRecordRoundTrips)
#include "tst_record_round_trips.moc"
