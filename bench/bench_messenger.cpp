// The chat conversation and the inbox over long lists: opening a conversation
// of 2,000 and 5,000 messages (a tenth of them photos), painting one screenful,
// one arriving message shown, the memory the open page takes, and building the
// inbox with 200 contacts.
#include "app/app_services.h"
#include "core/theme/app_theme.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "platform/shared_thread_pool.h"
#include "platform/sqlite_preferences_store.h"
#include "views/messenger/chat_conversation_view.h"
#include "views/messenger/chat_message_model.h"
#include "views/messenger/chat_photo_cache.h"
#include "views/messenger/messenger_inbox_view.h"
#include "widgets/app_style.h"
#include "widgets/theme_colors.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <ctime>

namespace {

// This thread's processor time: on a shared machine the clock also counts
// the stretches the thread waited for a core.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

const QString kPartner = QStringLiteral("bench-partner");

double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

QString photo(int variant) {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((variant * 37) % 360, 160, 200));
    {
        QPainter painter(&image);
        painter.setPen(Qt::white);
        painter.drawText(image.rect(), Qt::AlignCenter, QString::number(variant));
        painter.fillRect(QRect(variant % 300, 40, 80, 80), QColor::fromHsv((variant * 91) % 360, 200, 120));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 65);
    return QString::fromLatin1(bytes.toBase64());
}

struct Conversation {
    std::unique_ptr<PreferencesStore> store = SqlitePreferencesStore::openInMemory();
    std::unique_ptr<AppServices> services;

    explicit Conversation(int messages) {
        qputenv("QUENVIX_DEFAULT_RELAY", QByteArrayLiteral("127.0.0.1:9"));
        qputenv("QUENVIX_FALLBACK_RELAY", QByteArrayLiteral("127.0.0.1:9"));
        services = std::make_unique<AppServices>(store.get());
        QCoro::waitFor(services->start());
        services->partners()->addContact(PartnerContact{
            .id = kPartner, .displayName = QStringLiteral("Sam"), .pairingCode = QStringLiteral("SAM1-2345")});
        const QDateTime start = QDateTime::currentDateTime().addDays(-30);
        const QStringList lines = {
            QStringLiteral("Done."), QStringLiteral("On my way, ten minutes."),
            QStringLiteral("Remember the rule about the evening check-in: a photo before nine, and a line about how "
                           "the day went, even when it was dull."),
            QStringLiteral("Yes, Mistress."), QStringLiteral("How long this time?")};
        for (int i = 0; i < messages; ++i) {
            ChatMessage message{.partnerId = kPartner,
                                .senderId = i % 2 ? kPartner : QStringLiteral("me"),
                                .text = lines[i % lines.size()],
                                .timestamp = start.addSecs(i * 300),
                                .isOutgoing = i % 2 == 0,
                                .isRead = true};
            if (i % 10 == 3)
                message.imageBase64 = photo(i);
            services->chat()->addMessage(message);
        }
        services->chat()->flush();
    }
};

std::map<int, std::unique_ptr<Conversation>> conversations;

Conversation& conversation(int messages) {
    auto& slot = conversations[messages];
    if (!slot)
        slot = std::make_unique<Conversation>(messages);
    return *slot;
}

std::unique_ptr<ChatConversationView> openView(Conversation& fixture) {
    auto view = std::make_unique<ChatConversationView>(fixture.services.get(),
                                                       *fixture.services->partners()->findContactById(kPartner));
    view->resize(1180, 780);
    view->show();
    view->repaint();
    return view;
}

void layOutFully(ChatConversationView* view) {
    // The list measures its rows a batch per event-loop turn; the last row has
    // a place once every row has been measured.
    QListView* list = view->messageList();
    const QModelIndex last = view->model()->index(view->model()->rowCount() - 1);
    for (int turn = 0; turn < 100000 && !list->visualRect(last).isValid(); ++turn)
        QApplication::processEvents();
    if (!list->visualRect(last).isValid())
        fprintf(stderr, "layout incomplete\n");
}

// Thumbnails are decoded on a worker and taken in by the event loop: until
// those asked for so far are in the cache.
void waitForPhotos(ChatConversationView* view) {
    while (view->photoCache()->pendingCount() > 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// From nothing to the first screen painted.
void BM_OpenConversation(benchmark::State& state) {
    Conversation& fixture = conversation(int(state.range(0)));
    for (auto _ : state) {
        auto view = openView(fixture);
        state.PauseTiming();
        view.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenConversation)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

// From nothing until every row is measured (the batched layout has run out).
void BM_OpenConversationFullyLaidOut(benchmark::State& state) {
    Conversation& fixture = conversation(int(state.range(0)));
    for (auto _ : state) {
        auto view = openView(fixture);
        layOutFully(view.get());
        state.PauseTiming();
        view.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenConversationFullyLaidOut)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

// One screenful in the middle of the conversation, thumbnails already decoded.
void BM_PaintScreenful(benchmark::State& state) {
    Conversation& fixture = conversation(int(state.range(0)));
    auto view = openView(fixture);
    layOutFully(view.get());
    QScrollBar* bar = view->messageList()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    view->messageList()->viewport()->repaint();
    waitForPhotos(view.get());
    view->messageList()->viewport()->repaint();
    for (auto _ : state)
        view->messageList()->viewport()->repaint();
}
BENCHMARK(BM_PaintScreenful)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Scrolling a conversation from its first message to its last a wheel step
// at a time right after it opened, each step painted: the worst step (photos
// that come into view are decoded on the way, the list still measures its
// rows, the conversation is marked read) and how many steps took over 16 ms,
// by the clock and by this thread's processor time. The first step also
// carries the window's first frame (an offscreen window is shown by the event
// loop), so the worst of the later steps is given on its own as well.
void BM_ScrollStepByStep(benchmark::State& state) {
    Conversation& fixture = conversation(int(state.range(0)));
    double worstMs = 0;
    double worstCpuMs = 0;
    double worstLaterMs = 0;
    double worstLaterCpuMs = 0;
    int slowSteps = 0;
    int steps = 0;
    for (auto _ : state) {
        auto view = openView(fixture);
        QScrollBar* bar = view->messageList()->verticalScrollBar();
        bar->setValue(0);
        // Three lines of the list's own step, as one notch of a mouse wheel.
        const int step = 3 * bar->singleStep();
        steps = 0;
        slowSteps = 0;
        QListView* list = view->messageList();
        const QModelIndex last = view->model()->index(view->model()->rowCount() - 1);
        for (int value = step; value <= bar->maximum() + step - 1 || !list->visualRect(last).isValid(); value += step) {
            QElapsedTimer clock;
            clock.start();
            const double cpu = threadCpuMs();
            bar->setValue(std::min(value, bar->maximum()));
            view->messageList()->viewport()->repaint();
            QApplication::processEvents();
            const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            const double cpuMs = threadCpuMs() - cpu;
            worstMs = std::max(worstMs, ms);
            worstCpuMs = std::max(worstCpuMs, cpuMs);
            if (steps > 0) {
                worstLaterMs = std::max(worstLaterMs, ms);
                worstLaterCpuMs = std::max(worstLaterCpuMs, cpuMs);
            }
            slowSteps += cpuMs > 16 ? 1 : 0;
            if (qEnvironmentVariableIsSet("QUENVIX_BENCH_TRACE") && cpuMs > 6)
                fprintf(stderr, "step %d at %d of %d: %.1f ms cpu\n", steps, bar->value(), bar->maximum(), cpuMs);
            ++steps;
        }
        state.PauseTiming();
        view.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["worst_step_ms"] = worstMs;
    state.counters["worst_step_cpu_ms"] = worstCpuMs;
    state.counters["worst_later_step_ms"] = worstLaterMs;
    state.counters["worst_later_step_cpu_ms"] = worstLaterCpuMs;
    state.counters["steps_over_16ms_cpu"] = slowSteps;
    state.counters["steps"] = steps;
}
BENCHMARK(BM_ScrollStepByStep)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The link hands a message to the chat store; the open page shows it.
void BM_IncomingMessage(benchmark::State& state) {
    Conversation& fixture = conversation(int(state.range(0)));
    auto view = openView(fixture);
    layOutFully(view.get());
    QDateTime at = QDateTime::currentDateTime();
    int count = 0;
    for (auto _ : state) {
        at = at.addSecs(1);
        fixture.services->chat()->addMessage(ChatMessage{.partnerId = kPartner,
                                                         .senderId = kPartner,
                                                         .text = QStringLiteral("arriving %1").arg(++count),
                                                         .timestamp = at});
        view->messageList()->viewport()->repaint();
        if (view->model()->rowCount() != fixture.services->chat()->getMessages(kPartner).size()) {
            fprintf(stderr, "rows %d messages %d\n", view->model()->rowCount(),
                    int(fixture.services->chat()->getMessages(kPartner).size()));
            state.SkipWithError("the page did not show the message");
            break;
        }
    }
    view.reset();
}
BENCHMARK(BM_IncomingMessage)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Resident memory the open page adds, after it was scrolled from start to end.
void BM_OpenPageMemory(benchmark::State& state) {
    Conversation& fixture = conversation(int(state.range(0)));
    double added = 0;
    for (auto _ : state) {
        QApplication::processEvents();
        const double before = residentMiB();
        auto view = openView(fixture);
        layOutFully(view.get());
        QScrollBar* bar = view->messageList()->verticalScrollBar();
        for (int value = 0; value <= bar->maximum(); value += 700) {
            bar->setValue(value);
            view->messageList()->viewport()->repaint();
            waitForPhotos(view.get());
        }
        added = residentMiB() - before;
        view.reset();
        QApplication::processEvents();
    }
    state.counters["addedMiB"] = added;
}
BENCHMARK(BM_OpenPageMemory)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The inbox with 200 contacts, each with a last message, built and painted.
void BM_BuildInbox(benchmark::State& state) {
    static std::unique_ptr<Conversation> fixture;
    if (!fixture) {
        fixture = std::make_unique<Conversation>(0);
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < 200; ++i) {
            const QString id = QStringLiteral("contact-%1").arg(i);
            fixture->services->partners()->addContact(PartnerContact{.id = id,
                                                                     .displayName = QStringLiteral("Contact %1").arg(i),
                                                                     .pairingCode = QStringLiteral("C%1-0000").arg(i),
                                                                     .unreadCount = i % 3});
            fixture->services->chat()->addMessage(ChatMessage{.partnerId = id,
                                                              .senderId = id,
                                                              .text = QStringLiteral("Last words from %1").arg(i),
                                                              .timestamp = now.addSecs(-i * 97)});
        }
    }
    for (auto _ : state) {
        auto inbox = std::make_unique<MessengerInboxView>(fixture->services.get());
        inbox->resize(1180, 780);
        inbox->show();
        inbox->repaint();
        state.PauseTiming();
        inbox.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    fixture.reset();
}
BENCHMARK(BM_BuildInbox)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    // Painted as the application paints: its style, its theme's palette and
    // style sheet (the scroll bar's look among them), its shared pool.
    QApplication::setStyle(new AppStyle);
    limitSharedThreadPool();
    ThemeColors::apply(AppThemes::all().first().toThemeData());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    conversations.clear();
    return 0;
}
