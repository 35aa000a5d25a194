// The road of one directive on loopback: two complete installations paired
// through the loopback relay. From the Director's dispatchOrderToPlayer call,
// how long until the Player's engine holds the order (orderReceived), and how
// long until the Player's dispatchOrderAck is handed to the Director's message
// processing. Reports medians, 90th percentiles and maxima over 50 dispatches;
// the iteration time is the acknowledgement's.
#include "domain/order_engine.h"
#include "link/order_link.h"
#include "link/relay_publisher.h"
#include "link/state_broadcast_pacer.h"
#include "link/sync_service.h"
#include "support/link_stack.h"
#include "support/test_certificates.h"
#include "support/test_relay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

void report(benchmark::State& state, const char* name, std::vector<double> millis) {
    if (millis.empty())
        return;
    std::sort(millis.begin(), millis.end());
    const auto at = [&](double share) {
        return millis[std::min(millis.size() - 1, static_cast<size_t>(share * static_cast<double>(millis.size())))];
    };
    state.counters[std::string(name) + "_median_ms"] = at(0.5);
    state.counters[std::string(name) + "_p90_ms"] = at(0.9);
    state.counters[std::string(name) + "_max_ms"] = millis.back();
}

void BM_DispatchToAssignedAndAcknowledged(benchmark::State& state) {
    TestRelay relay;
    if (!relay.start()) {
        state.SkipWithError("relay did not start");
        return;
    }
    LinkEffects quiet;  // no toasts, no sounds
    LinkStack director(relay.host(), ConnectionRole::director);
    LinkStack player(relay.host(), ConnectionRole::player);
    if (!director.start() || !player.start() || !pairStacks(director, player, PartnerRole::submissive)) {
        state.SkipWithError("the installations did not link");
        return;
    }
    QCoro::waitFor(director.sync->resubscribeAllTopics());
    QCoro::waitFor(player.sync->resubscribeAllTopics());
    const PartnerContact target = *director.contactFor(player);

    // An event loop that ends when both have arrived: the test harness's
    // waits sleep between their checks, and everything here runs on this thread.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    QElapsedTimer clock;
    std::optional<qint64> assignedAt;
    std::optional<qint64> acknowledgedAt;
    QString expectedId;
    const auto quitWhenBoth = [&] {
        if (assignedAt && acknowledgedAt)
            loop.quit();
    };
    QObject::connect(player.sync, &SyncService::orderReceived, &loop, [&](const ActiveOrder& order) {
        if (order.id == expectedId)
            assignedAt = clock.nsecsElapsed();
        quitWhenBoth();
    });
    director.sync->onMessageForProcessing = [&](const SyncMessage& message, const MessageOrigin&) {
        if (message.type == SyncMessageType::dispatchOrderAck &&
            message.payload.value("activeOrderId", "") == expectedId.toStdString())
            acknowledgedAt = clock.nsecsElapsed();
        quitWhenBoth();
    };

    std::vector<double> assigned;
    std::vector<double> acknowledged;
    int sequence = 0;
    for (auto _ : state) {
        // Each directive is new to the Player, and the Player's list stays short.
        player.engine->clearAllActiveOrders();
        // The report of that change is out before the clock starts.
        OrderLink* playerLink = player.sync->orderLink();
        QTest::qWaitFor(
            [&] {
                return !playerLink->stateBroadcastPacer()->isPending() && !playerLink->isStateReportInFlight() &&
                       player.sync->publisher()->publicationsInFlight() == 0;
            },
            5000);
        const OrderItem order{.title = QStringLiteral("Bench directive %1").arg(++sequence),
                              .description = QStringLiteral("Measure me.")};
        assignedAt.reset();
        acknowledgedAt.reset();
        clock.start();
        director.sync->orderLink()->dispatchOrderToPlayer(order, target);
        expectedId = director.sync->orderLink()->remoteActiveOrders().first().id;
        deadline.start(5000);
        const int outcome = loop.exec();
        deadline.stop();
        if (outcome != 0) {
            state.SkipWithError("the directive or its acknowledgement did not arrive within 5 s");
            break;
        }
        state.SetIterationTime(static_cast<double>(*acknowledgedAt) / 1e9);
        assigned.push_back(static_cast<double>(*assignedAt) / 1e6);
        acknowledged.push_back(static_cast<double>(*acknowledgedAt) / 1e6);
    }
    director.sync->onMessageForProcessing = nullptr;
    report(state, "assigned", std::move(assigned));
    report(state, "acknowledged", std::move(acknowledged));
}

}  // namespace

BENCHMARK(BM_DispatchToAssignedAndAcknowledged)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestCertificates::trustInThisProcess();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
