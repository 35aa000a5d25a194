// The Director dashboard with 50 directives in progress and 50 proof reviews
// (photos included), and the dispatch dialog over 50 packs of 40 directives:
// building, an update after the Player's state report, opening the dialog and
// one keystroke in its search.
#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/demo_profile.h"
#include "support/record_time.h"
#include "support/sync_service_access.h"
#include "views/director/director_dashboard_view.h"
#include "views/director/library_browser.h"
#include "views/director/order_dispatch_dialog.h"
#include "widgets/base64_image_view.h"

#include <QApplication>
#include <QLineEdit>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

namespace {

// One installation on an in-memory store, filled once and shared by the benchmarks below. The
// store is declared before the services, which hold a plain pointer to it: members are destroyed
// in reverse order, so it outlives them.
struct Desk {
    std::unique_ptr<PreferencesStore> store = SqlitePreferencesStore::openInMemory();
    std::unique_ptr<AppServices> services;
    PartnerContact player;
    QList<ActiveOrder> active;
    QList<ActiveOrder> reviews;

    Desk() {
        // Set before AppServices is constructed, so a lookup made at construction or during
        // start() already finds the loopback address.
        qputenv("QUENVIX_DEFAULT_RELAY", QByteArrayLiteral("127.0.0.1:9"));
        qputenv("QUENVIX_FALLBACK_RELAY", QByteArrayLiteral("127.0.0.1:9"));
        services = std::make_unique<AppServices>(store.get());
        QCoro::waitFor(services->start());
        player.id = QStringLiteral("bench-player");
        player.displayName = QStringLiteral("Sam");
        player.pairingCode = QStringLiteral("BENC-H001");
        player.pairingSecret = QStringLiteral("bench-secret");
        services->partners()->addContact(player);
        // This installation's own code, put on both lists so that the reported orders name it as
        // the Director who assigned them.
        const QString code = services->sync()->pairingCode();
        for (int i = 0; i < 50; ++i) {
            // The tier cycles through 1 to 5: i = 4 gives 5, i = 5 gives 1 again, so each tier has
            // ten of the 50 directives.
            const OrderItem item{.title = QStringLiteral("Directive %1").arg(i),
                                 .description = QStringLiteral("Hold the posture until the timer ends, then report."),
                                 .tier = 1 + i % 5,
                                 .durationType = DurationType::actionWithDeadline,
                                 .actionDurationSeconds = 600,
                                 .durationMinutes = 90,
                                 .verificationType = VerificationType::photoProof,
                                 .requiredEquipment = {QStringLiteral("Mat")}};
            active.append(ActiveOrder{.order = item,
                                      .status = OrderStatus::active,
                                      .assignedByDirector = true,
                                      .assignedByPartnerCode = code});
            // A review differs from the running directive of the same index in its title, status
            // and proof; the index also picks its photo.
            OrderItem reviewed = item;
            reviewed.title = QStringLiteral("Reviewed %1").arg(i);
            reviews.append(ActiveOrder{.order = reviewed,
                                       .status = OrderStatus::underReview,
                                       .submissionProof = QStringLiteral("Done, see the photo."),
                                       .proofImageBase64 = DemoProfileWriter::demoPhotoBase64(i),
                                       .assignedByDirector = true,
                                       .assignedByPartnerCode = code});
        }
        // Needs the contact added and both lists filled: the report is sent in that contact's name
        // and carries the lists whole.
        report(0);
        // The loop walks a list of its own, so deleting packs from the engine cannot disturb it.
        // With the existing packs gone, the library holds just the 50 x 40 = 2,000 directives
        // added below.
        QList<OrderPack> packs = services->engine()->packs();
        for (const OrderPack& pack : packs)
            services->engine()->deletePack(pack.id);
        for (int p = 0; p < 50; ++p) {
            OrderPack pack{.title = QStringLiteral("Pack %1").arg(p),
                           .description = QStringLiteral("Bench"),
                           .createdAt = recordTime()};
            // Titles run from "Task 0-0" to "Task 49-39", which the search benchmark's text is
            // aimed at; each tier occurs eight times in a pack.
            for (int d = 0; d < 40; ++d)
                pack.orders.append(OrderItem{.title = QStringLiteral("Task %1-%2").arg(p).arg(d),
                                             .description = QStringLiteral("Kneel, breathe and count to one hundred."),
                                             .tier = 1 + d % 5,
                                             .durationType = DurationType::actionTimer,
                                             .actionDurationSeconds = 300,
                                             .verificationType = VerificationType::noteProof,
                                             .requiredEquipment = {QStringLiteral("Cushion")}});
            services->engine()->addPack(pack);
        }
    }

    // The Player's report; `tick` changes every active order's time spent.
    void report(int tick) {
        Json payload = Json::object();
        payload["tokens"] = 135;
        payload["streak"] = 3;
        Json a = Json::array();
        // Each order is a copy, so the tick replaces the time spent and does not add up: report(3)
        // sends 3 for all 50, whatever was sent before.
        for (ActiveOrder order : active) {
            order.timeSpentSeconds = tick;
            a.push_back(order.toJson());
        }
        payload["activeOrders"] = a;
        Json r = Json::array();
        // The reviews go out unchanged in every report, so between two ticks only the active
        // orders' time differs.
        for (const ActiveOrder& order : reviews)
            r.push_back(order.toJson());
        payload["underReviewOrders"] = r;
        const SyncMessage message{
            .type = SyncMessageType::sendState, .senderId = player.id, .timestamp = recordTime(), .payload = payload};
        // The message is handed straight to the sync service as if it had come over the relay
        // under the contact's secret, so no network is involved. waitFor() returns once the
        // handling has finished, so callers find the report processed.
        const MessageOrigin origin{MessageOrigin::Key::contactSecret, player.id, QStringLiteral("relay")};
        QCoro::waitFor(SyncServiceTestAccess::handleSyncMessage(*services->sync(), message, origin));
    }
};

std::unique_ptr<Desk> desk;

// Built by whichever benchmark asks first, before its timed loop, and kept for the later ones. It
// cannot be built before main() has created the QApplication.
Desk& theDesk() {
    if (!desk)
        desk = std::make_unique<Desk>();
    return *desk;
}

void BM_DashboardBuild(benchmark::State& state) {
    Desk& d = theDesk();
    for (auto _ : state) {
        // The view lives for one iteration, so the time covers its construction, first layout and
        // paint, and also its destruction.
        DirectorDashboardView view(d.services.get());
        view.resize(1000, 800);
        view.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(view.refreshCount());
    }
}
BENCHMARK(BM_DashboardBuild)->Unit(benchmark::kMillisecond);

void BM_DashboardUpdateAfterReport(benchmark::State& state) {
    Desk& d = theDesk();
    // The cache belongs to the class, not to a view: photos left by an earlier benchmark would
    // hide the decoding this one counts.
    Base64ImageView::clearCache();
    DirectorDashboardView view(d.services.get());
    view.resize(1000, 800);
    view.show();
    QApplication::processEvents();
    // Every card painted once, so every photo is decoded before the updates.
    QWidget* content = view.findChild<QWidget*>(QStringLiteral("dashboardContent"));
    content->grab();
    int tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.report(++tick);  // the link's processing is not the screen's cost
        state.ResumeTiming();
        // The refresh is asked for directly, and the events after it bring the layout and painting
        // it caused into the measured time.
        view.refresh();
        QApplication::processEvents();
    }
    // Paints the cards once more, those scrolled out of sight included, so a photo that the
    // updates made necessary to decode again shows in the counter read next.
    content->grab();
    // 50 photos, each decoded once however many updates ran.
    state.counters["photoDecodes"] = Base64ImageView::cacheDecodeCount();
    state.counters["reviewCards"] = 50;
}
BENCHMARK(BM_DashboardUpdateAfterReport)->Unit(benchmark::kMillisecond);

void BM_DispatchDialogOpen(benchmark::State& state) {
    Desk& d = theDesk();
    QWidget window;
    window.resize(1180, 780);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        OrderDispatchDialog* dialog = OrderDispatchDialog::show(&window, d.services.get());
        QApplication::processEvents();
        state.PauseTiming();
        dialog->done();
        QApplication::processEvents();
        // processEvents() called outside a running loop leaves deferred deletions queued. They are
        // sent here, while the clock is stopped, so closed dialogs waiting for deletion do not
        // pile up under the window.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DispatchDialogOpen)->Unit(benchmark::kMillisecond);

void BM_DispatchSearchKeystroke(benchmark::State& state) {
    Desk& d = theDesk();
    QWidget window;
    window.resize(1180, 780);
    window.show();
    QApplication::processEvents();
    OrderDispatchDialog* dialog = OrderDispatchDialog::show(&window, d.services.get());
    QApplication::processEvents();
    QLineEdit* search = dialog->library()->searchField();
    bool longer = false;
    for (auto _ : state) {
        // The text alternates between "task 1" and "task ", one character typed or erased, because
        // setting the same text again would signal no change and measure nothing.
        longer = !longer;
        search->setText(longer ? QStringLiteral("task 1") : QStringLiteral("task "));
        QApplication::processEvents();
    }
    // Counts the matches of the last text set: "task 1" after an odd number of iterations, "task "
    // after an even one.
    state.counters["results"] = double(dialog->library()->results().size());
    dialog->done();
}
BENCHMARK(BM_DispatchSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A platform chosen by the caller is kept. This must precede the QApplication, which loads its
    // platform plugin on construction.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // As a global, the desk would otherwise be destroyed after main() returns, when the
    // QApplication is already gone.
    desk.reset();
    return 0;
}
