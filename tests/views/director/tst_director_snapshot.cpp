// What the Director dashboard derives from the services: whose orders it
// shows, how the lists are composed, the delivery state and the balance line.

#include "link/sync_service.h"
#include "support/record_time.h"
#include "views/director/director_dashboard_snapshot.h"

#include <QTest>

namespace {

// This device's own identity. The rows spell the code as "ownc-0de1" to show that it is matched
// without regard to case.
const QString kOwnCode = QStringLiteral("OWNC-0DE1");
const QString kOwnDevice = QStringLiteral("own-device");
const QString kSelf = QString::fromLatin1(PartnerContact::kSelfId);

// The default code is the one order() puts on its orders, so a default order belongs to the
// default player without further setup.
PartnerContact player(const QString& id = QStringLiteral("player-1"),
                      const QString& code = QStringLiteral("PLAY-ER01")) {
    PartnerContact contact;
    contact.id = id;
    contact.displayName = QStringLiteral("Sam");
    contact.pairingCode = code;
    return contact;
}

// The device's own code and id stay fixed, so the partner alone decides whether a context is in
// self mode or partner mode.
ActivePartnerContext contextFor(const PartnerContact& partner) {
    return ActivePartnerContext{.activePartner = partner, .ownPairingCode = kOwnCode, .ownDeviceId = kOwnDevice};
}

// The three fields by which an order is matched to a partner. Code and id are optional because an
// absent value and a blank one are separate cases in the rows.
struct Assigner {
    bool byDirector = true;
    std::optional<QString> code;
    std::optional<QString> id;
};
}  // namespace
// Q_DECLARE_METATYPE has to stand at global scope, so the unnamed namespace is closed before it
// and opened again after it. Without the declarations these types could not be used as test
// columns.
Q_DECLARE_METATYPE(Assigner)
Q_DECLARE_METATYPE(OrderStatus)
Q_DECLARE_METATYPE(std::optional<QString>)
namespace {

// Builds an order that passes the partner test for player() unless told otherwise: given by a
// director, with the code PLAY-ER01 and no partner id. The first id is that of the active order;
// orderId is the id of the directive inside it.
ActiveOrder order(const QString& id, const QString& title, const Assigner& by = {true, QStringLiteral("PLAY-ER01"), {}},
                  OrderStatus status = OrderStatus::active, const QString& orderId = {}) {
    ActiveOrder o{.id = id,
                  .order = OrderItem{.title = title},
                  .status = status,
                  .assignedByDirector = by.byDirector,
                  .assignedByPartnerCode = by.code,
                  .assignedByPartnerId = by.id};
    // Without an orderId the directive keeps whatever id OrderItem gives itself, so a row that
    // needs two orders to share a directive has to name it, as the "dir-1" row does.
    if (!orderId.isEmpty())
        o.order.id = orderId;
    return o;
}

// Reduces a list to its ids in list order, so a comparison catches a wrong sequence or a duplicate
// as well as a missing entry.
QStringList ids(const QList<ActiveOrder>& orders) {
    QStringList result;
    for (const ActiveOrder& o : orders)
        result.append(o.id);
    return result;
}

}  // namespace

// Checks the snapshot's static functions on hand-built values, with no services started. Qt Test
// runs a slot once per row of the slot with the same name plus "_data", so a new case is usually
// just a new row.
class TestDirectorSnapshot : public QObject {
    Q_OBJECT
private slots:
    void activePartnerTest_data();
    void activePartnerTest();
    void reviewsCombineMirrorFirst_data();
    void reviewsCombineMirrorFirst();
    void inProgressComposition_data();
    void inProgressComposition();
    void deliveryStatePrecedence_data();
    void deliveryStatePrecedence();
    void balanceLine_data();
    void balanceLine();
    void titleAndRemoteControls();
};

// In self mode the rows let the self id decide and ignore the director flag. In partner mode a
// self id or a missing director flag rules the order out first; after that either a matching code
// or a matching id is enough, and both may be the partner's or this device's own.
void TestDirectorSnapshot::activePartnerTest_data() {
    QTest::addColumn<bool>("selfMode");
    QTest::addColumn<Assigner>("assigner");
    QTest::addColumn<bool>("passes");
    // Gives an optional that holds a value, so c("  ") is a blank code, while {} in a row means no
    // code at all.
    const auto c = [](const char* s) { return std::optional<QString>(QString::fromLatin1(s)); };
    QTest::newRow("self mode, given to this device") << true << Assigner{true, {}, kSelf} << true;
    QTest::newRow("self mode, a partner's order") << true << Assigner{true, c("PLAY-ER01"), c("player-1")} << false;
    QTest::newRow("self mode ignores the director flag") << true << Assigner{false, {}, kSelf} << true;
    // The code is the player's and would match by itself, so this row shows that the self id
    // outweighs it.
    QTest::newRow("partner mode, self order fails") << false << Assigner{true, c("PLAY-ER01"), kSelf} << false;
    QTest::newRow("not by a director fails") << false << Assigner{false, c("PLAY-ER01"), c("player-1")} << false;
    QTest::newRow("partner's code, trimmed, any case") << false << Assigner{true, c("  play-er01 "), {}} << true;
    QTest::newRow("own code (a Player's report)") << false << Assigner{true, c("ownc-0de1"), {}} << true;
    QTest::newRow("another code, no id") << false << Assigner{true, c("OTHE-R000"), {}} << false;
    // A code that matches nobody does not end the test: the id is still tried, and " player-1 "
    // matches once trimmed.
    QTest::newRow("another code, partner's id") << false << Assigner{true, c("OTHE-R000"), c(" player-1 ")} << true;
    QTest::newRow("no code, own device id") << false << Assigner{true, {}, kOwnDevice} << true;
    QTest::newRow("no code, another id") << false << Assigner{true, {}, c("player-2")} << false;
    // Blank values have to count as absent, or an order without an assigner could be matched to a
    // partner.
    QTest::newRow("blank code and id") << false << Assigner{true, c("  "), c("  ")} << false;
}

void TestDirectorSnapshot::activePartnerTest() {
    QFETCH(bool, selfMode);
    QFETCH(Assigner, assigner);
    QFETCH(bool, passes);
    const ActivePartnerContext context = contextFor(selfMode ? PartnerContact::self(recordTime()) : player());
    QCOMPARE(DirectorDashboardSnapshot::belongsToActivePartner(
                 order(QStringLiteral("a"), QStringLiteral("T"), assigner), context),
             passes);
}

// The expected ids are those left after both steps, merging and then hiding other partners'
// reviews. A remote entry comes before an own one.
void TestDirectorSnapshot::reviewsCombineMirrorFirst_data() {
    QTest::addColumn<QList<ActiveOrder>>("remote");
    QTest::addColumn<QList<ActiveOrder>>("own");
    QTest::addColumn<QStringList>("expected");
    // This code is neither the player's nor this device's, and there is no id to fall back on, so
    // orders given by it belong to somebody else.
    const Assigner other{true, QStringLiteral("OTHE-R000"), {}};
    QTest::newRow("own after mirror") << QList{order("r1", "Kneel")} << QList{order("o1", "Plank")}
                                      << QStringList{"r1", "o1"};
    // The titles differ in case only, so they count as one review. The remote entry is taken
    // first, which is why r1 stays and o1 goes.
    QTest::newRow("same title in another case shows once, as the Player's")
        << QList{order("r1", "Kneel Now")} << QList{order("o1", "kneel now")} << QStringList{"r1"};
    // The trailing blank makes "Kneel " a different title, so both stay. Trimming in the
    // comparison would lose o1.
    QTest::newRow("titles are not trimmed")
        << QList{order("r1", "Kneel")} << QList{order("o1", "Kneel ")} << QStringList{"r1", "o1"};
    // The titles A and B differ, so the shared id alone is enough to drop the second entry.
    QTest::newRow("same id shows once") << QList{order("x", "A")} << QList{order("x", "B")} << QStringList{"x"};
    QTest::newRow("another partner's review is hidden")
        << QList{order("r1", "A"), order("r2", "B", other)} << QList<ActiveOrder>{} << QStringList{"r1"};
}

void TestDirectorSnapshot::reviewsCombineMirrorFirst() {
    QFETCH(QList<ActiveOrder>, remote);
    QFETCH(QList<ActiveOrder>, own);
    QFETCH(QStringList, expected);
    // Merging knows nothing of the partner; the context comes in only with shownReviews().
    const QList<ActiveOrder> combined = DirectorDashboardSnapshot::combinedReviews(remote, own);
    QCOMPARE(ids(DirectorDashboardSnapshot::shownReviews(combined, contextFor(player()))), expected);
}

// Rows for the list built from mirrored orders, this device's own orders and the reviews. Mirrored
// entries come first, repeats are dropped by id or by title, and the reviews only take entries
// away.
void TestDirectorSnapshot::inProgressComposition_data() {
    QTest::addColumn<QList<ActiveOrder>>("remoteActive");
    QTest::addColumn<QList<ActiveOrder>>("ownRunning");
    QTest::addColumn<QList<ActiveOrder>>("reviews");
    QTest::addColumn<bool>("selfMode");
    QTest::addColumn<QStringList>("expected");
    // The states the shown entries are in, where the row names them.
    QTest::addColumn<QList<OrderStatus>>("states");
    const Assigner other{true, QStringLiteral("OTHE-R000"), QStringLiteral("player-2")};
    // In self mode the id is what makes the order this device's own; the code is there as well but
    // does not decide.
    const Assigner self{true, kOwnCode, kSelf};
    const QList<ActiveOrder> none;
    // The same assigner that order() uses by default, written out because the rows below need to
    // pass a status after it.
    const Assigner sam{true, QStringLiteral("PLAY-ER01"), {}};
    QTest::newRow("mirror then own") << QList{order("m1", "A"), order("m2", "B")} << QList{order("o1", "C")} << none
                                     << false << QStringList{"m1", "m2", "o1"} << QList<OrderStatus>{};
    QTest::newRow("own with a mirrored title in any case shows once, as the mirror's")
        << QList{order("m1", "Wall Sit")} << QList{order("o1", "WALL SIT")} << none << false << QStringList{"m1"}
        << QList<OrderStatus>{};
    // The status alone removes m1 here: the list of reviews is empty.
    QTest::newRow("under review is dropped") << QList{order("m1", "A", sam, OrderStatus::underReview), order("m2", "B")}
                                             << none << none << false << QStringList{"m2"} << QList<OrderStatus>{};
    QTest::newRow("a review holds back its own order")
        << QList{order("m1", "A"), order("m2", "B")} << none << QList{order("m1", "A")} << false << QStringList{"m2"}
        << QList<OrderStatus>{};
    // The reviews have to be passed in unfiltered. This one would be hidden from the player's list
    // of reviews, yet it still takes m1 out of the running orders.
    QTest::newRow("a review of another partner holds back the same id too")
        << QList{order("m1", "A")} << none << QList{order("m1", "A", other)} << false << QStringList{}
        << QList<OrderStatus>{};
    // A review with the same title or directive id but another active-order id is another order.
    QTest::newRow("same title, another order keeps running")
        << QList{order("m1", "Plank", sam, OrderStatus::active, "dir-1")} << none
        << QList{order("r9", " plank ", other, OrderStatus::underReview, "dir-1")} << false << QStringList{"m1"}
        << QList<OrderStatus>{};
    QTest::newRow("another partner's entries are hidden") << QList{order("m1", "A"), order("m2", "B", other)} << none
                                                          << none << false << QStringList{"m1"} << QList<OrderStatus>{};
    // The mirror is empty, so o1 is left out for its completed status and not as a repeat.
    QTest::newRow("own orders no longer running are left out")
        << none << QList{order("o1", "Done", sam, OrderStatus::completed), order("o2", "Running")} << none << false
        << QStringList{"o2"} << QList<OrderStatus>{};
    // Unlike completed or under review, failed does not remove an entry, so the Director can still
    // see what went wrong.
    QTest::newRow("failed entries stay listed") << QList{order("m1", "A", sam, OrderStatus::failed)} << none << none
                                                << false << QStringList{"m1"} << QList<OrderStatus>{};
    // In self mode the same order arrives by both ways, as a mirror copy and from the engine, and
    // must come out once.
    QTest::newRow("self: mirror copy and own order share the id")
        << QList{order("s1", "Self task", self)} << QList{order("s1", "Self task", self)} << none << true
        << QStringList{"s1"} << QList<OrderStatus>{};
    // m1 has the default assigner, a partner's code and no id, so it lacks the self id that self
    // mode asks for.
    QTest::newRow("self mode hides the partners'")
        << QList{order("s1", "Mine", self), order("m1", "Theirs")} << QList{order("s1", "Mine", self)} << none << true
        << QStringList{"s1"} << QList<OrderStatus>{};
    // A directive this device gave itself shows as its engine holds it.
    QTest::newRow("self: failed here, failed there")
        << QList{order("s1", "Mine", self)} << QList{order("s1", "Mine", self, OrderStatus::failed)} << none << true
        << QStringList{"s1"} << QList<OrderStatus>{OrderStatus::failed};
    // Two ways to be gone: s1 has a mirror copy but is missing from the engine's list, and s2 is
    // there but completed. A mirror copy alone does not keep a self order listed, so the result is
    // empty.
    QTest::newRow("self: a copy the engine no longer runs is left out")
        << QList{order("s1", "Mine", self), order("s2", "Done", self)}
        << QList{order("s2", "Done", self, OrderStatus::completed)} << none << true << QStringList{}
        << QList<OrderStatus>{};
}

void TestDirectorSnapshot::inProgressComposition() {
    QFETCH(QList<ActiveOrder>, remoteActive);
    QFETCH(QList<ActiveOrder>, ownRunning);
    QFETCH(QList<ActiveOrder>, reviews);
    QFETCH(bool, selfMode);
    QFETCH(QStringList, expected);
    QFETCH(QList<OrderStatus>, states);
    const ActivePartnerContext context = contextFor(selfMode ? PartnerContact::self(recordTime()) : player());
    const QList<ActiveOrder> shown =
        DirectorDashboardSnapshot::inProgressOrders(remoteActive, ownRunning, reviews, context);
    QCOMPARE(ids(shown), expected);
    // An empty list of states means that the row makes no claim about them. A row meant to check
    // states must name one for each shown entry.
    if (states.isEmpty())
        return;
    QList<OrderStatus> shownStates;
    for (const ActiveOrder& entry : shown)
        shownStates.append(entry.status);
    // Compared by position, so the states have to stand in the same sequence as the expected ids.
    QCOMPARE(shownStates, states);
}

// Failed is looked at first, then confirmed, and pending is what remains. The first row is both
// failed and confirmed, and the failure wins.
void TestDirectorSnapshot::deliveryStatePrecedence_data() {
    QTest::addColumn<OrderStatus>("status");
    QTest::addColumn<std::optional<QString>>("note");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("badge");
    QTest::newRow("failed beats confirmed")
        << OrderStatus::failed << std::optional<QString>(QStringLiteral("Deadline expired")) << true
        << QStringLiteral("FAILED: Deadline expired");
    QTest::newRow("failed without a note")
        << OrderStatus::failed << std::optional<QString>() << false << QStringLiteral("FAILED: Forfeited / Expired");
    // A note that is present but empty has to lead to the same fallback text as no note; otherwise
    // the badge would end after the colon.
    QTest::newRow("failed with an empty note") << OrderStatus::failed << std::optional<QString>(QString()) << false
                                               << QStringLiteral("FAILED: Forfeited / Expired");
    QTest::newRow("confirmed") << OrderStatus::active << std::optional<QString>() << true
                               << QStringLiteral("Active on Submissive's Device");
    QTest::newRow("pending") << OrderStatus::active << std::optional<QString>() << false
                             << QStringLiteral("Dispatch Pending • Syncing");
}

void TestDirectorSnapshot::deliveryStatePrecedence() {
    QFETCH(OrderStatus, status);
    QFETCH(std::optional<QString>, note);
    QFETCH(bool, confirmed);
    QFETCH(QString, badge);
    // The explicit {} replaces the default assigner with one that has no code and no id, so the
    // badge is shown not to depend on who gave the order.
    ActiveOrder entry = order("a", "A", {}, status);
    entry.directorNote = note;
    const DeliveryState state = DirectorDashboardSnapshot::deliveryState(entry, confirmed);
    // The entry is passed again beside its state because the text of a failure comes from its
    // note.
    QCOMPARE(DirectorDashboardSnapshot::deliveryBadgeText(entry, state), badge);
}

// Self mode picks this device's figures and partner mode the reported ones. A partner without
// remote controls gets an empty line, not a line of zeros.
void TestDirectorSnapshot::balanceLine_data() {
    QTest::addColumn<bool>("selfMode");
    QTest::addColumn<bool>("remoteControls");
    QTest::addColumn<QString>("line");
    QTest::newRow("self: this device's figures")
        << true << true << QStringLiteral("Your Balance: 240 Tokens • 5 Day Streak");
    QTest::newRow("partner: the reported figures, 0 included")
        << false << true << QStringLiteral("Submissive Balance: 0 Tokens • 3 Day Streak");
    QTest::newRow("partner without remote controls: none") << false << false << QString();
}

void TestDirectorSnapshot::balanceLine() {
    QFETCH(bool, selfMode);
    QFETCH(bool, remoteControls);
    QFETCH(QString, line);
    // The Player reported 0 tokens: its balance is shown as 0, never this device's 240.
    QCOMPARE(DirectorDashboardSnapshot::balanceLineFor(selfMode, remoteControls, 240, 5, 0, 3), line);
}

void TestDirectorSnapshot::titleAndRemoteControls() {
    // The flag chooses between the two partner titles below, while a self context has a title of
    // its own.
    QCOMPARE(DirectorDashboardSnapshot::titleFor(contextFor(PartnerContact::self(recordTime())), true),
             QStringLiteral("Self-Directive Control (This Device)"));
    QCOMPARE(DirectorDashboardSnapshot::titleFor(contextFor(player()), true), QStringLiteral("Paired with Sam"));
    QCOMPARE(DirectorDashboardSnapshot::titleFor(contextFor(player()), false),
             QStringLiteral("Standby / Offline (Sam)"));

    using S = ConnectionStatus;
    using R = ConnectionRole;
    // A live connection counts only in the director role: the same call as a player, or while
    // still connecting, gives false.
    QVERIFY(DirectorDashboardSnapshot::showsRemoteControls(S::connected, R::director, false, 0));
    QVERIFY(!DirectorDashboardSnapshot::showsRemoteControls(S::connected, R::player, false, 0));
    QVERIFY(!DirectorDashboardSnapshot::showsRemoteControls(S::connecting, R::director, false, 0));
    // Without a connection either the flag or a count above zero is enough, so the controls remain
    // while there is something to show or manage.
    QVERIFY(DirectorDashboardSnapshot::showsRemoteControls(S::disconnected, R::none, true, 0));
    QVERIFY(DirectorDashboardSnapshot::showsRemoteControls(S::disconnected, R::none, false, 1));

    const QList<ActiveOrder> none;
    // With everything empty and a count of 0 there is no remote data. The lines after it change
    // one input at a time, so each of those inputs is shown to be enough alone.
    QVERIFY(!DirectorDashboardSnapshot::hasRemoteData(none, none, {}, 0));
    QVERIFY(DirectorDashboardSnapshot::hasRemoteData(none, none, {}, 1));
    QVERIFY(DirectorDashboardSnapshot::hasRemoteData(none, {order("a", "A")}, {}, 0));
    QVERIFY(DirectorDashboardSnapshot::hasRemoteData(none, none, {ActiveRedemption{}}, 0));
}

// The guiless main sets up a QCoreApplication only, so a test that creates widgets cannot be added
// here.
QTEST_GUILESS_MAIN(TestDirectorSnapshot)
#include "tst_director_snapshot.moc"
