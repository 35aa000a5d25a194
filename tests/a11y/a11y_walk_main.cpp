// quenvix-a11y-walk: the screens of both roles, over a lived-in profile, wide
// and in the narrowest window, shown one after the other for a client of the
// desktop's accessibility bus (tests/a11y/walk.py) to read. Run under an X
// server with the bus up; the client drives it over stdin and stdout:
//   out: "SCREEN <name> <width>"     a screen is shown and settled
//   in:  "TAB"                        press Tab until the focus comes round again
//   out: "FOCUSMARK <finding>"        a control whose focus mark is under 3:1
//   out: "GROUPED <name>"             a choice of an exclusive group whose Tab stop
//                                     another member holds (the arrows reach it)
//   out: "TABBED <stops>"             the round is over (stops: how many Tab stops)
//   in:  "OPEN"                       from the open page's tab, Down and Return open the next page
//   out: "OPENED <name>|-"            the page tab now selected (-: the screen has no page tabs)
//   in:  "NEXT"                       on to the next screen
//   out: "DONE <screens>"             every screen was shown
// The focus mark is measured here, from the rendered window: the bus carries
// no pixels.

#include "a11y_program.h"
#include "platform/local_time_zone.h"
#include "support/demo_profile.h"
#include "support/demo_services.h"
#include "support/focus_mark.h"
#include "support/layout_audit.h"
#include "support/line_commands.h"
#include "support/screen_fixture.h"
#include "support/screenshot_shots.h"
#include "widgets/accessible_roles.h"
#include "widgets/app_style.h"
#include "widgets/nav_bar.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextStream>

#include <cstdio>

namespace {

// The most Tab stops one control keeps inside itself.
constexpr int kInnerStops = 8;

// A Tab delivered to the focused widget (or the window) as a key press and
// release, through the application's filters and the widget's own handling.
void pressTab(QWidget* window) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    if (QWidget* now = QApplication::focusWidget())
        QApplication::sendEvent(now, &release);
    QCoreApplication::processEvents();
}

QString describe(const QWidget* control) {
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        text = button->text();
    return QStringLiteral("%1 '%2' \"%3\"")
        .arg(QString::fromLatin1(control->metaObject()->className()), control->objectName(), text.left(40));
}

// Where every scroll area around a control stands: the next control Tab
// reaches may scroll the page, and the control's unfocused rendering has to be
// taken where its focused one was, or it compares a control with the page
// that scrolled over it.
class ScrollPositions {
public:
    explicit ScrollPositions(QWidget* control) {
        for (QWidget* w = control->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
                for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
                    _positions.append({bar, bar->value()});
    }
    // Puts every scroll bar back where it stood, and answers where they stand now.
    ScrollPositions restore() const {
        ScrollPositions now;
        for (const auto& [bar, value] : _positions)
            if (bar) {
                now._positions.append({bar, bar->value()});
                bar->setValue(value);
            }
        return now;
    }

private:
    ScrollPositions() = default;
    QList<QPair<QPointer<QScrollBar>, int>> _positions;
};

class Walk {
public:
    Walk() : _lines([this](const QByteArray& command) { _run(command); }, [this] { _ended = true; }) {}

    void show(QWidget* window, const QString& name) {
        window->activateWindow();
        // The keys go where the window manager says the focus is: wait for it, a key sent
        // to an inactive window is lost.
        if (!QTest::qWaitForWindowActive(window, 10000))
            _say(QStringLiteral("FOCUSMARK %1: the window never became active").arg(name));
        ++_screens;
        _window = window;
        _name = name;
        _say(QStringLiteral("SCREEN %1 %2").arg(name).arg(window->width()));
        _next = false;
        while (!_next && !_ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    int screens() const { return _screens; }
    void done() { _say(QStringLiteral("DONE %1").arg(_screens)); }
    bool ended() const { return _ended; }

private:
    void _say(const QString& line) { _lines.say(line); }

    void _run(const QByteArray& command) {
        if (command == "TAB")
            _tabRound();
        else if (command == "OPEN")
            _openNextPage();
        else if (command == "NEXT")
            _next = true;
    }

    // By the keys a user opens a page with: onto the open page's tab, Down, Return.
    void _openNextPage() {
        NavBar* bar = _window ? _window->findChild<NavBar*>() : nullptr;
        QAbstractButton* open = bar && bar->isVisible() ? bar->button(bar->currentIndex()) : nullptr;
        if (!open || bar->count() < 2) {
            _say(QStringLiteral("OPENED -"));
            return;
        }
        open->setFocus(Qt::TabFocusReason);
        const Qt::Key next = bar->mode() == NavBar::Mode::rail ? Qt::Key_Down : Qt::Key_Right;
        for (const Qt::Key key : {next, Qt::Key_Return}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &release);
            QCoreApplication::processEvents();
        }
        _say(QStringLiteral("OPENED ") + bar->button(bar->currentIndex())->accessibleName());
    }

    // Tab from wherever the focus is until a control comes round a second time;
    // each control's mark is its window rendered with the focus on it and off it.
    void _tabRound() {
        QPointer<QWidget> window = _window;
        QList<QPointer<QWidget>> stops;
        QList<QImage> focusedImages;
        QList<ScrollPositions> focusedScrolls;
        QStringList findings;
        const auto compareLast = [&] {
            QWidget* previous = stops.isEmpty() ? nullptr : stops.last().data();
            if (!previous || !window || !previous->isVisible())
                return;
            const ScrollPositions now = focusedScrolls.last().restore();
            const QImage unfocused = FocusMark::render(window, FocusMark::area(previous, window));
            now.restore();
            if (!FocusMark::isVisible(focusedImages.last(), unfocused, previous->size()))
                findings.append(QStringLiteral("%1: %2, %3 pixels change by 3:1 or more")
                                    .arg(_name, describe(previous))
                                    .arg(FocusMark::strongPixels(focusedImages.last(), unfocused)));
        };
        // With the focus nowhere, the round starts from the window, as a first Tab does.
        // A dialog holding the focus itself (one Tab never stops at) is Tabbed from, as
        // the user would: its first control comes next.
        QWidget* start = QApplication::focusWidget();
        if (window && !start) {
            int guard = 0;
            for (QWidget* w = window->nextInFocusChain(); w && w != window && guard < 100000;
                 w = w->nextInFocusChain(), ++guard)
                if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
                    w->window() == window) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
        }
        // A screen showing only what it tells (an empty log on its own) has no Tab stop to go round.
        if (!QApplication::focusWidget()) {
            _say(QStringLiteral("TABBED 0"));
            return;
        }
        for (int step = 0; step < 400 && window; ++step) {
            QWidget* from = QApplication::focusWidget();
            pressTab(window);
            QWidget* now = QApplication::focusWidget();
            // A control with stops of its own (a slider's two handles, a time's fields, a
            // card's buttons) keeps the focus for a few Tabs before passing it on.
            for (int inner = 0; now && now == from && inner < kInnerStops; ++inner) {
                pressTab(window);
                now = QApplication::focusWidget();
            }
            // The only control of a dialog comes round at once.
            if (now && now == from && stops.isEmpty()) {
                stops.append(now);
                break;
            }
            if (!now || now == from) {
                findings.append(QStringLiteral("%1: Tab does not move the focus from %2")
                                    .arg(_name, from ? describe(from) : QStringLiteral("nothing")));
                break;
            }
            compareLast();
            if (std::any_of(stops.cbegin(), stops.cend(), [&](const QPointer<QWidget>& s) { return s == now; }))
                break;
            stops.append(now);
            focusedImages.append(FocusMark::render(window, FocusMark::area(now, window)));
            focusedScrolls.append(ScrollPositions(now));
        }
        for (const QString& finding : std::as_const(findings))
            _say(QStringLiteral("FOCUSMARK ") + finding);
        _sayGrouped();
        _say(QStringLiteral("TABBED %1").arg(stops.size()));
    }

    // The bus does not tell which choices form a group: the walk names them.
    void _sayGrouped() {
        if (!_window)
            return;
        for (const QAbstractButton* choice : _window->findChildren<QAbstractButton*>())
            if (choice->isVisible() && !(choice->focusPolicy() & Qt::TabFocus) && LayoutAudit::groupHasTabStop(choice))
                _say(QStringLiteral("GROUPED ") +
                     (choice->accessibleName().isEmpty() ? choice->text() : choice->accessibleName()));
    }

    LineCommands _lines;
    QPointer<QWidget> _window;
    QString _name;
    int _screens = 0;
    bool _next = false;
    bool _ended = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    pinLocalTimeZoneLookup();
    QApplication app(argc, argv);
    a11yprogram::prepare(/*drivesFileDialogs=*/false);

    ScreenFixture fixture;
    AppServices* services = startOnDemoProfile(fixture);
    if (!services)
        return 1;

    Walk walk;
    // Wide and in the narrowest window, both roles, every screen and dialog.
    const QStringList forms = qEnvironmentVariable("QUENVIX_A11Y_FORMS", QStringLiteral("wide,narrowest"))
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString only = qEnvironmentVariable("QUENVIX_A11Y_ONLY");
    for (const QString& form : forms) {
        ScreenshotRunner runner(services, QDir());
        if (form == QLatin1String("narrowest"))
            runner.useNarrowestWindow();

        const bool narrowest = form == QLatin1String("narrowest");
        QSet<QString> walked;
        runner.setInspector([&](QWidget* window, const QString& name) {
            if (walk.ended() || (!only.isEmpty() && !name.contains(only)))
                return;
            // Wide means the full width; the in-between narrow form is the narrowest's business.
            if (!narrowest && window->width() < ScreenshotRunner::standardWide.width())
                return;
            // A shot taken again under the same name shows the same screen.
            if (walked.contains(name))
                return;
            walked.insert(name);
            walk.show(window, name);
        });
        runner.runAll();
    }
    walk.done();
    services->stop();
    return 0;
}
