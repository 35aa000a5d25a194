// The Director's order-pack library over 50 packs of 40 directives: building
// it (cards collapsed, as the tab opens), and toggling a pack's switch and a
// directive's random-draw switch, each measured from the click to the screen
// updated in place. The application's style sheet is applied, as in the app.
#include "app/app_services.h"
#include "core/theme/app_theme.h"
#include "domain/order_engine.h"
#include "platform/sqlite_preferences_store.h"
#include "views/director/packs/pack_card.h"
#include "views/director/packs/pack_directive_row.h"
#include "views/director/packs/pack_manager_view.h"
#include "widgets/switch.h"
#include "widgets/theme_colors.h"

#include <QApplication>

#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>

namespace {

struct Library {
    std::unique_ptr<PreferencesStore> store = SqlitePreferencesStore::openInMemory();
    std::unique_ptr<AppServices> services;

    Library() {
        qputenv("QUENVIX_DEFAULT_RELAY", QByteArrayLiteral("127.0.0.1:9"));
        qputenv("QUENVIX_FALLBACK_RELAY", QByteArrayLiteral("127.0.0.1:9"));
        services = std::make_unique<AppServices>(store.get());
        QCoro::waitFor(services->start());
        const QList<OrderPack> builtIn = services->engine()->packs();
        for (const OrderPack& pack : builtIn)
            services->engine()->deletePack(pack.id);
        for (int p = 0; p < 50; ++p) {
            OrderPack pack{.title = QStringLiteral("Pack %1").arg(p),
                           .description = QStringLiteral("Posture checks, hydration and stretching routines."),
                           .author = QStringLiteral("Director")};
            for (int d = 0; d < 40; ++d)
                pack.orders.append(OrderItem{.title = QStringLiteral("Task %1-%2").arg(p).arg(d),
                                             .description = QStringLiteral("Kneel, breathe and count to one hundred."),
                                             .tier = 1 + d % 5,
                                             .durationType = DurationType::actionTimer,
                                             .actionDurationSeconds = 300,
                                             .verificationType = VerificationType::noteProof,
                                             .allowRandomDraw = d % 3 != 0,
                                             .requiredEquipment = {QStringLiteral("Cushion")}});
            services->engine()->addPack(pack);
        }
    }
};

std::unique_ptr<Library> library;

Library& theLibrary() {
    if (!library)
        library = std::make_unique<Library>();
    return *library;
}

void BM_LibraryBuild(benchmark::State& state) {
    Library& l = theLibrary();
    for (auto _ : state) {
        PackManagerView view(l.services.get());
        view.resize(1000, 780);
        view.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(view.refreshCount());
        state.PauseTiming();
        view.hide();
        state.ResumeTiming();
    }
    state.counters["cards"] = 50;
}
BENCHMARK(BM_LibraryBuild)->Unit(benchmark::kMillisecond);

void BM_LibraryOpenPack(benchmark::State& state) {
    Library& l = theLibrary();
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<PackManagerView>(l.services.get());
        view->resize(1000, 780);
        view->show();
        QApplication::processEvents();
        state.ResumeTiming();
        view->cards().first()->setExpanded(true);
        QApplication::processEvents();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = 40;
}
BENCHMARK(BM_LibraryOpenPack)->Unit(benchmark::kMillisecond);

// One click on a switch: the engine's change, its announcement, the
// library's update in place and a repaint. With `withSave` the next
// event-loop turn is timed too, where the engine encodes and stores the
// whole pack list (its own cost, not the screen's).
void toggle(benchmark::State& state, bool directiveSwitch, bool withSave) {
    Library& l = theLibrary();
    PackManagerView view(l.services.get());
    view.resize(1000, 780);
    view.show();
    QApplication::processEvents();
    // Every card opened, so the update walks all 2,000 rows.
    for (PackCard* card : view.cards())
        card->setExpanded(true);
    QApplication::processEvents();
    PackCard* card = view.cards()[1];
    Switch* target = directiveSwitch ? card->rows()[7]->randomDrawSwitch() : card->enabledSwitch();
    for (auto _ : state) {
        target->click();
        // The whole visible library is painted again: more than the update
        // needs, so the figure is an upper bound.
        view.repaint();
        if (!withSave)
            state.PauseTiming();
        QApplication::processEvents();
        if (!withSave)
            state.ResumeTiming();
    }
    state.counters["refreshes"] = view.refreshCount();
}

void BM_TogglePackSwitch(benchmark::State& state) { toggle(state, false, false); }
BENCHMARK(BM_TogglePackSwitch)->Unit(benchmark::kMillisecond);

void BM_ToggleRandomDrawSwitch(benchmark::State& state) { toggle(state, true, false); }
BENCHMARK(BM_ToggleRandomDrawSwitch)->Unit(benchmark::kMillisecond);

void BM_TogglePackSwitchWithEngineSave(benchmark::State& state) { toggle(state, false, true); }
BENCHMARK(BM_TogglePackSwitchWithEngineSave)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    ThemeColors::apply(AppThemes::all().first().toThemeData());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    library.reset();
    return 0;
}
