// The yardstick for start-up: a bare Qt Widgets window that quits once it has
// been painted, started and measured exactly like the application.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class QuitOnPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !_seen) {
            _seen = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool _seen = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QWidget window;
    QuitOnPaint quit;
    window.installEventFilter(&quit);
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(1100, 760);
    window.show();
    return app.exec();
}
