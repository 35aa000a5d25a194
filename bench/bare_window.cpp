// The yardstick for start-up: a bare Qt Widgets window with one line of text
// (so it pays for the font database, as any window that shows text must),
// quitting once it has been painted and saying when, exactly like the
// application's --quit-after-first-frame. With --quit-after-ms N it stays
// instead, and quits N ms after it was shown, saying "quit <ns>" as the
// application's --quit-after-ms does: how its idle memory is read.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

namespace {

class QuitOnPaint : public QObject {
public:
    explicit QuitOnPaint(bool quit) : _quit(quit) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !_seen) {
            _seen = true;
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("first-frame %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);
            const long long cpuUs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                                    usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
            std::printf("first-frame-cpu-us %lld\n", cpuUs);
            std::fflush(stdout);
            if (_quit)
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool _quit;
    bool _seen = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QStringList arguments = QApplication::arguments();
    const qsizetype quitAt = arguments.indexOf(QStringLiteral("--quit-after-ms"));
    const int quitAfter = quitAt >= 0 && quitAt + 1 < arguments.size() ? arguments.at(quitAt + 1).toInt() : -1;
    QWidget window;
    QuitOnPaint quit(quitAfter < 0);
    window.installEventFilter(&quit);
    window.setWindowTitle(QStringLiteral("bare"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Quenvix"), &window));
    window.resize(1100, 760);
    window.show();
    if (quitAfter >= 0) {
        QTimer::singleShot(quitAfter, qApp, [] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("quit %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }
    return app.exec();
}
