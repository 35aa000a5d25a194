// Start-up with a heavy profile and a message arriving into a long chat:
//   bench_startup [--runs N] [google benchmark flags]
// FirstFrame/<history> starts the application (built beside this benchmark)
// on a profile with that many statistics history entries, 2,000 chat
// messages over 5 contacts and 300 active orders (0: an empty profile), and a
// bare Qt window in the same iterations, and reports the first painted frame
// as ratios: wall clock and CPU time (the child's UI thread, up to its
// first frame), with the spread over the runs, and peak memory.
// ChatArrival/2000 is one incoming message with the inbox and the open
// conversation on screen: the CPU column is the UI thread's share (the store
// encodes and commits on its writer thread).
#include "app/app_services.h"
#include "core/utils/json_read.h"
#include "domain/order_engine.h"
#include "domain/storage_service.h"
#include "first_frame_child.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "models/chat_message.h"
#include "models/partner_contact.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"
#include "views/messenger/chat_conversation_view.h"
#include "views/messenger/messenger_inbox_view.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Measures two things: how a real start of the application compares with a bare Qt window, and
// what one incoming chat message costs with the messenger views on screen. The start-up half runs
// both programs as child processes in pairs and turns each pair into ratios, while the chat half
// runs the services and views inside this process. Both draw their conversations from the same
// message generator, and a heavy profile is built once per history size and then reused. The run
// count is taken from the command line before the benchmarks run, since the start-up loop reads
// it.
constexpr int kChatMessages = 2000;
constexpr int kContacts = 5;
constexpr int kActiveOrders = 300;
int gRuns = 7;

QString contactId(int i) { return QStringLiteral("contact-%1").arg(i); }

// Messages are one minute apart and end just before now: with 2,000 messages, number 1999 is 60
// seconds old and number 0 is 120,000 seconds old. Number 2000, the first arrival, falls exactly
// on now.
ChatMessage message(int i, const QDateTime& now) {
    ChatMessage m;
    m.id = QStringLiteral("message-%1").arg(i);
    m.partnerId = contactId(i % kContacts);
    m.senderId = m.partnerId;
    m.senderName = QStringLiteral("Partner %1").arg(i % kContacts);
    m.isOutgoing = i % 3 == 0;
    m.isRead = true;
    m.text = QStringLiteral("Line %1 of a long conversation, about as long as people write").arg(i);
    m.timestamp = now.addSecs(-(kChatMessages - i) * 60);
    return m;
}

void fillChat(PreferencesStore& store, const QDateTime& now) {
    Json conversations = Json::object();
    // Filling in index order keeps each contact's list oldest first, 400 messages apiece.
    std::map<int, QList<ChatMessage>> byContact;
    for (int i = 0; i < kChatMessages; ++i)
        byContact[i % kContacts].append(message(i, now));
    for (const auto& [contact, messages] : byContact)
        conversations[contactId(contact).toStdString()] = jsonwrite::records(messages);
    store.setString(ChatService::kStoreKey, dumpJson(conversations));
}

// A heavy profile written straight into the store the application opens.
QString heavyProfile(int historyEntries) {
    // The map owns the temporary directories until the process exits, so a returned path stays
    // usable. A second call with the same size gets the same directory back without refilling it.
    static std::map<int, std::unique_ptr<QTemporaryDir>> made;
    auto& dir = made[historyEntries];
    if (dir)
        return dir->path();
    dir = std::make_unique<QTemporaryDir>();
    auto store = SqlitePreferencesStore::openProfile(dir->path());
    const QDateTime now = QDateTime::currentDateTime();
    {
        // The scope ends the engine, and then the storage it points to, before the statistics are
        // written straight to the store below.
        StorageService storage(store.get());
        OrderEngine engine(&storage);
        engine.init();
        const QList<OrderItem> directives = engine.packs().first().orders;
        // The index wraps when the pack has fewer orders than needed: with 40 directives, order 45
        // takes number 5. The pack must hold at least one, or the remainder divides by zero.
        for (int i = 0; i < kActiveOrders; ++i)
            engine.assignOrder(directives.at(i % directives.size()));
        engine.dispose();
    }
    UserStats stats;
    stats.tokens = 1234;
    stats.totalCompleted = historyEntries;
    for (int i = 0; i < historyEntries; ++i) {
        // Entries run newest first, ten minutes apart, so 50,000 of them reach back about 347
        // days. The ids step by 1,000 so that none repeats.
        stats.history.append(DisciplineLogEntry{
            .id = QString::number(now.toMSecsSinceEpoch() - i * 1000),
            .orderTitle = QStringLiteral("Focused Deep Work Sprint %1").arg(i % 97),
            .category = QStringLiteral("Focus"),
            .tier = 1 + i % 5,
            .tokenDelta = 35,
            .reason = QStringLiteral("Order completed successfully"),
            .timestamp = now.addSecs(-i * 600),
        });
    }
    store->setString(StorageService::kUserStatsKey, dumpJson(stats.toJson()));
    fillChat(*store, now);
    // Another process opens this directory next, so the queued writes have to be finished before
    // the path is handed out.
    store->waitForQueuedWrites();
    return dir->path();
}

struct ChildRun {
    double wallMs = -1;
    double cpuMs = -1;
    long peakKiB = 0;
};

ChildRun runChild(const QString& program, const QStringList& arguments) {
    const FirstFrameChild run = runFirstFrameChild(program, arguments);
    return {run.ms, run.cpuMs, run.peakKiB};
}

// Sorts its own copy, leaving the caller's order alone. An even count gives the upper middle
// value: of four, the third.
double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void FirstFrame(benchmark::State& state) {
    const int history = static_cast<int>(state.range(0));
    const QString here = QCoreApplication::applicationDirPath();
    const QString quenvix = QDir(here).absoluteFilePath(QStringLiteral("../src/quenvix"));
    const QString bare = QDir(here).absoluteFilePath(QStringLiteral("bare_window"));
    // Built before the timed loop, so filling the store is not part of any figure.
    const QString profile = history > 0 ? heavyProfile(history) : QString();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUENVIX_DEFAULT_RELAY", "127.0.0.1:9");
    qputenv("QUENVIX_FALLBACK_RELAY", "127.0.0.1:9");
    runChild(bare, {});  // the page cache, for both
    std::vector<double> wall, cpu, peak, appCpu, bareCpu;
    // The loop body runs once and the samples come from the inner loop, so the benchmark's own
    // time column covers all the pairs together; the counters hold the figures per start.
    for (auto _ : state) {
        for (int i = 0; i < gRuns; ++i) {
            // With a history of 0 each run gets a new empty directory, whereas a heavy profile is
            // shared by all the runs.
            QTemporaryDir fresh;
            const ChildRun app = runChild(quenvix, {QStringLiteral("--profile"), history > 0 ? profile : fresh.path(),
                                                    QStringLiteral("--quit-after-first-frame")});
            const ChildRun window = runChild(bare, {});
            // Each ratio comes from two neighbouring starts, so a slow spell of the machine tends
            // to hit both sides: 300 ms against 100 ms gives 3.
            wall.push_back(app.wallMs / window.wallMs);
            cpu.push_back(app.cpuMs / window.cpuMs);
            peak.push_back(double(app.peakKiB) / double(window.peakKiB));
            appCpu.push_back(app.cpuMs);
            bareCpu.push_back(window.cpuMs);
        }
    }
    // The low and high counters read the ends of these lists, which needs them sorted and not
    // empty; main keeps the run count at 1 or more.
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    state.counters["wall_ratio"] = medianOf(wall);
    state.counters["wall_ratio_lo"] = wall.front();
    state.counters["wall_ratio_hi"] = wall.back();
    state.counters["cpu_ratio"] = medianOf(cpu);
    state.counters["cpu_ratio_lo"] = cpu.front();
    state.counters["cpu_ratio_hi"] = cpu.back();
    state.counters["app_cpu_ms"] = medianOf(appCpu);
    state.counters["bare_cpu_ms"] = medianOf(bareCpu);
    state.counters["peak_ratio"] = medianOf(peak);
}
BENCHMARK(FirstFrame)->Arg(0)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

void ChatArrival(benchmark::State& state) {
    qputenv("QUENVIX_DEFAULT_RELAY", "127.0.0.1:9");
    qputenv("QUENVIX_FALLBACK_RELAY", "127.0.0.1:9");
    auto store = SqlitePreferencesStore::openInMemory();
    ManualClock clock(QDateTime::currentDateTime());
    fillChat(*store, clock.now());
    // The store and clock are declared before the services, and the views after them, so
    // destruction in reverse order leaves no pointer to a dead object.
    AppServices services(store.get(), &clock);
    QCoro::waitFor(services.start());
    for (int i = 0; i < kContacts; ++i) {
        PartnerContact contact;
        contact.id = contactId(i);
        contact.displayName = QStringLiteral("Partner %1").arg(i);
        services.partners()->addContact(contact);
    }
    PartnerContact open = *services.partners()->findContactById(contactId(0));
    MessengerInboxView inbox(&services);
    ChatConversationView conversation(&services, open);
    inbox.resize(800, 700);
    conversation.resize(800, 700);
    inbox.show();
    conversation.show();
    // Handles the views' first show and paint here, so the first arrival does not pay for them.
    QApplication::processEvents();

    int next = kChatMessages;
    for (auto _ : state) {
        ChatMessage incoming = message(next, clock.now());
        incoming.id = QStringLiteral("arrived-%1").arg(next++);
        // The generator would spread arrivals over the contacts and mark every third as outgoing;
        // number 2001 would go to contact-1. These overrides keep each one incoming in the open
        // conversation.
        incoming.partnerId = contactId(0);
        incoming.isOutgoing = false;
        incoming.timestamp = clock.now();
        services.chat()->addMessage(incoming);
        QApplication::processEvents();  // the save turn and the repaint
        // The wait for the writer is left out of the timing, and the next arrival starts with no
        // writes queued from this one.
        state.PauseTiming();
        store->waitForQueuedWrites();
        state.ResumeTiming();
    }
    services.stop();
}
// The argument only labels the result. The iteration count is fixed because each arrival lengthens
// the conversation being measured.
BENCHMARK(ChatArrival)->Arg(kChatMessages)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        // Takes the option and its value out of the list passed on. A value that is not a number
        // counts as 0 and becomes 1, and a final --runs without a value is passed on.
        if (std::string(argv[i]) == "--runs" && i + 1 < argc) {
            gRuns = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    // Qt picks its platform when the application object is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(restCount, rest.data());
    QApplication::setStyle(QStringLiteral("Fusion"));
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
