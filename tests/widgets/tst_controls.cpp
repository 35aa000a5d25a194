/*
 * Exercises the custom Qt widgets, two layouts and icon drawing by building each control, driving
 * it with mouse, key or accessibility input, and checking state, signals, geometry and painted
 * pixels. The helpers at the top supply sample destinations, icon names, synthetic mouse events
 * and a colour comparison with tolerance; the test class below uses them. A function whose name
 * ends in _data fills a table, and Qt Test then runs the test of the same name once for each row.
 * Tests that depend on real geometry or focus first show the window and wait until it is exposed
 * or active. Where an effect may arrive later, through a layout pass or an animation, the QTRY
 * macros poll for it instead of comparing at once.
 */
#include "widgets/adaptive_row.h"
#include "widgets/card.h"
#include "widgets/chip.h"
#include "widgets/count_badge.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/nav_bar.h"
#include "widgets/range_slider.h"
#include "widgets/switch.h"
#include "widgets/theme_colors.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// The tests address these entries by position, so the order matters: index 2 is "Gear" and index 3
// is "Chat". The last string of an entry becomes the button's object name and the first its
// accessible name. Each call builds a fresh list, so a caller can slice it without affecting
// another test.
QList<NavBar::Destination> fourDestinations() {
    return {
        {"Orders", "dashboard", "dashboard_filled", "navOrders"},
        {"Quests", "menu_book", "menu_book_filled", "navQuests"},
        {"Gear", "inventory", "inventory_filled", "navGear"},
        {"Chat", "forum", "forum_filled", "navChat"},
    };
}

// Mouse events sent straight to the widget, with the buttons held during a
// drag, so they do not depend on the platform's cursor.
void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    // The event carries both the local position and the matching global one, so a widget may read
    // either. sendEvent delivers synchronously and takes no ownership, which is why an event on
    // the stack is enough.
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses at one point, moves in equal steps and releases at the other. From x = 0 to x = 40 with
// 8 steps the moves land on 5, 10 and so on up to 40, so the last move already reaches the target
// before the release. The moves name no causing button but report the left one as held, as real
// drag events do.
void drag(QWidget* widget, const QPointF& from, const QPointF& to, int steps = 8) {
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i)
        sendMouse(widget, QEvent::MouseMove, from + (to - from) * (static_cast<qreal>(i) / steps), Qt::NoButton,
                  Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Compares channel by channel with the limit included: at the default of 40, a red of 215 still
// matches 255, while 214 does not. Alpha is ignored. The slack absorbs antialiasing and rounding
// in grabbed images.
bool nearColour(const QColor& a, const QColor& b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The list is built on the first call and kept in a static, so the returned reference stays valid
// for the whole run.
const QStringList& listedIcons() {
    static const QStringList names = [] {
        QStringList list;
        // Each name here stands for two icons, the plain one and its "_filled" partner: "tune"
        // adds "tune" and "tune_filled". Both must exist, or the icon test fails for that row.
        for (const char* pair : {"dashboard", "menu_book", "inventory", "shopping_bag", "forum", "bar_chart", "tune",
                                 "admin_panel", "folder_copy", "group"}) {
            list << QString::fromLatin1(pair) << QString::fromLatin1(pair) + "_filled";
        }
        // These names are added alone, so no "_filled" variant is demanded of them. A name added
        // here gets its own row in the icon test without further changes.
        list << "person"
             << "shield"
             << "swap_horiz"
             << "cloud_done"
             << "cloud_sync"
             << "cloud_off"
             << "visibility"
             << "visibility_off"
             << "bolt"
             << "star"
             << "timer"
             << "alarm"
             << "person_add"
             << "drag_indicator"
             << "arrow_back"
             << "token"
             << "flame"
             << "add"
             << "delete"
             << "edit"
             << "send"
             << "refresh"
             << "link"
             << "link_off"
             << "photo"
             << "camera"
             << "check"
             << "check_circle"
             << "cancel"
             << "error"
             << "info"
             << "warning"
             << "lock"
             << "backspace"
             << "search"
             << "more_vert"
             << "content_copy"
             << "download"
             << "upload"
             << "share"
             << "play"
             << "pause"
             << "schedule"
             << "calendar"
             << "wifi"
             << "lan"
             << "block"
             << "trophy"
             << "history"
             << "flag"
             << "casino"
             << "broken_image"
             << "expand_more"
             << "expand_less"
             << "chevron_right"
             << "key"
             << "notifications"
             << "volume_up"
             << "palette"
             << "shuffle"
             << "done_all"
             << "reply"
             << "chat"
             << "close";
        return list;
    }();
    return names;
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them as separate tests. The
// class has no fields, so no test can lean on what an earlier one left behind.
class TestControls : public QObject {
    Q_OBJECT
private slots:
    // --- NavBar -------------------------------------------------------------

    void navBarBuildsNamedCheckableButtons() {
        NavBar bar;
        bar.setDestinations(fourDestinations());
        QCOMPARE(bar.count(), 4);
        const auto destinations = fourDestinations();
        for (int i = 0; i < destinations.size(); ++i) {
            QAbstractButton* b = bar.button(i);
            QVERIFY(b);
            QCOMPARE(b->objectName(), destinations[i].objectName);
            QCOMPARE(b->accessibleName(), destinations[i].label);
            QVERIFY(b->isCheckable());
            QVERIFY(bar.badge(i));
            // Looking the button up by object name must give the very same button as looking it up
            // by index, so both routes can be mixed.
            QVERIFY(bar.findChild<QAbstractButton*>(destinations[i].objectName) == b);
        }
        // An index one past the end or below zero gives a null pointer instead of a neighbouring
        // button or badge.
        QVERIFY(!bar.button(4));
        QVERIFY(!bar.badge(-1));
        // Nothing has set an index here: filling an empty bar selects its first destination by
        // itself.
        QCOMPARE(bar.currentIndex(), 0);
        QVERIFY(bar.button(0)->isChecked());
    }

    void navBarSelectionFollowsProgramAndUser() {
        NavBar bar;
        bar.setDestinations(fourDestinations());
        bar.resize(NavBar::railWidth, 400);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // The spy is attached after the destinations are set, so it records only what the
        // selection changes below emit.
        QSignalSpy selected(&bar, &NavBar::destinationSelected);

        bar.setCurrentIndex(2);
        QCOMPARE(bar.currentIndex(), 2);
        QVERIFY(bar.button(2)->isChecked());
        QVERIFY(!bar.button(0)->isChecked());
        // A selection made by the program moves the checked button but emits nothing;
        // destinationSelected is reserved for the user's choice. A caller can therefore set the
        // index in response to the signal without starting a loop.
        QCOMPARE(selected.count(), 0);

        QTest::mouseClick(bar.button(1), Qt::LeftButton);
        QCOMPARE(selected.count(), 1);
        // takeFirst also removes the entry, which leaves the spy empty for the steps that follow.
        QCOMPARE(selected.takeFirst().at(0).toInt(), 1);
        QCOMPARE(bar.currentIndex(), 1);
        QVERIFY(bar.button(1)->isChecked());
        QVERIFY(!bar.button(2)->isChecked());

        // Exclusive: a click on the selected destination keeps it selected.
        QTest::mouseClick(bar.button(1), Qt::LeftButton);
        QVERIFY(bar.button(1)->isChecked());

        QTest::keyClick(bar.button(3), Qt::Key_Return);
        // Reads the last entry because the repeated click above is free to emit or not; only the
        // Return key's own result counts here.
        QCOMPARE(selected.last().at(0).toInt(), 3);
        QCOMPARE(bar.currentIndex(), 3);

        // An index outside the list clears the selection instead of being clamped: 9 with four
        // destinations gives -1 and leaves no button checked, even though the buttons are
        // otherwise exclusive.
        bar.setCurrentIndex(9);
        QCOMPARE(bar.currentIndex(), -1);
        for (int i = 0; i < bar.count(); ++i)
            QVERIFY(!bar.button(i)->isChecked());
    }

    // The whole bar takes a single place in the Tab order, held by the open destination, while the
    // arrow keys move inside it. The checks walk a line edit, the bar and a second line edit in
    // both directions.
    void navBarTabStopIsTheOpenDestination() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QLineEdit(&window);
        auto* bar = new NavBar(&window);
        // Qt's default Tab chain follows the order in which widgets join the window, so the
        // destinations are filled in before the second line edit is created.
        bar->setDestinations(fourDestinations());
        bar->setCurrentIndex(2);
        auto* after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(bar);
        layout->addWidget(after);
        window.resize(300, 600);
        window.show();
        window.activateWindow();
        // Only an active window has a focus widget, and each key below is sent to
        // QApplication::focusWidget().
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Each key pressed where the focus is, and where the focus must go.
        const auto keys = [](const QList<std::pair<Qt::Key, QWidget*>>& steps) {
            for (const auto& [key, expected] : steps) {
                QTest::keyClick(QApplication::focusWidget(), key);
                QCOMPARE(QApplication::focusWidget(), expected);
            }
        };
        before->setFocus(Qt::TabFocusReason);
        // With index 2 open, Tab enters at button 2 although buttons 0 and 1 come first, and the
        // next Tab leaves although button 3 follows. Backtab from the far side comes back to
        // button 2 as well.
        keys({{Qt::Key_Tab, bar->button(2)}, {Qt::Key_Tab, after}, {Qt::Key_Backtab, bar->button(2)}});
        // The arrows go to the other destinations; the open one keeps the Tab stop.
        keys({{Qt::Key_Up, bar->button(1)}, {Qt::Key_Tab, after}, {Qt::Key_Backtab, bar->button(2)}});
        // Opened by a key, a destination takes the stop along.
        keys({{Qt::Key_Down, bar->button(3)}});
        QTest::keyClick(bar->button(3), Qt::Key_Return);
        QCOMPARE(bar->currentIndex(), 3);
        // The focus goes back outside the bar, so that the next Tab shows where the bar is entered
        // now: at button 3 instead of button 2.
        before->setFocus(Qt::TabFocusReason);
        keys({{Qt::Key_Tab, bar->button(3)}});
    }

    void navBarBadges_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("text");
        // The rows sit on both sides of the two limits: 0 and below hide the badge and empty its
        // text, 99 is the last number written out, and 100 is the first shown as "99+".
        QTest::newRow("zero") << 0 << false << "";
        QTest::newRow("negative") << -4 << false << "";
        QTest::newRow("one") << 1 << true << "1";
        QTest::newRow("three") << 3 << true << "3";
        QTest::newRow("ninety-nine") << 99 << true << "99";
        QTest::newRow("hundred") << 100 << true << "99+";
        QTest::newRow("hundred twenty") << 120 << true << "99+";
    }
    void navBarBadges() {
        QFETCH(int, count);
        QFETCH(bool, shown);
        QFETCH(QString, text);
        NavBar bar;
        bar.setDestinations(fourDestinations());
        bar.resize(NavBar::railWidth, 400);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));

        CountBadge* badge = bar.badge(3);
        // isVisible is true only when the parents are visible too, so the bar had to be shown
        // first for this check and those below to mean anything.
        QVERIFY(!badge->isVisible());
        badge->setCount(count);
        // The stored count is the raw value: 120 stays 120 and -4 stays -4, although the text and
        // the visibility are cut to their limits.
        QCOMPARE(badge->count(), count);
        QCOMPARE(badge->isVisible(), shown);
        QCOMPARE(badge->text(), text);
        QVERIFY(!bar.badge(2)->isVisible());
        if (shown) {
            // Over the icon's top right: inside the button, right of its centre, in its upper part.
            QAbstractButton* b = bar.button(3);
            // With the button as parent, the badge's geometry is in the button's own coordinates
            // and can be compared directly with its rectangle.
            QCOMPARE(badge->parentWidget(), b);
            QVERIFY(b->rect().contains(badge->geometry()));
            QVERIFY(badge->geometry().left() > b->width() / 2);
            QVERIFY(badge->geometry().bottom() < b->height() / 2);
            // One digit may give a circle and longer text a wider pill, but a badge taller than it
            // is wide is refused.
            QVERIFY(badge->width() >= badge->height());
        }
        badge->setCount(0);
        QVERIFY(!badge->isVisible());
    }

    void countBadgeColours() {
        CountBadge badge;
        QCOMPARE(badge.backgroundColour(), ThemeColors::current().danger);
        QCOMPARE(badge.textColour(), QColor(Qt::white));
        badge.setColours(QColor("#FFC107"), Qt::black);
        badge.setCount(7);
        const QImage image = badge.grab().toImage();
        // Samples two pixels in from the left at half height, where the background is painted and
        // the centred digit does not reach.
        QVERIFY(nearColour(image.pixelColor(2, image.height() / 2), QColor("#FFC107")));
        badge.resetColours();
        QCOMPARE(badge.backgroundColour(), ThemeColors::current().danger);
    }

    // Moves one bar from the side of a window to its foot and back to rail mode. The selection has
    // to survive both switches, and the first must emit no signal, since the user chose nothing.
    void navBarModeSwitchKeepsSelectionAndLayout() {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new NavBar;
        layout->addWidget(bar);
        layout->addStretch(1);
        bar->setDestinations(fourDestinations());
        window.resize(600, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        bar->setCurrentIndex(2);
        QCOMPARE(bar->mode(), NavBar::Mode::rail);
        QCOMPARE(bar->width(), NavBar::railWidth);
        // The mode can also be read as text through the "mode" property, which must change
        // together with the enum.
        QCOMPARE(bar->property("mode").toString(), QStringLiteral("rail"));
        QCOMPARE(bar->button(0)->x(), bar->button(1)->x());
        QVERIFY(bar->button(1)->y() > bar->button(0)->y());

        QSignalSpy selected(bar, &NavBar::destinationSelected);
        bar->setMode(NavBar::Mode::bar);
        layout->takeAt(layout->indexOf(bar));
        // A widget can hold only one layout, so the row has to be gone before the column is
        // created on the same window. Deleting a layout leaves its widgets alive, and the bar
        // remains a child of the window.
        delete layout;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        column->addWidget(bar);
        // Runs the new layout at once, so the sizes below can be read without waiting for the
        // event loop.
        column->activate();
        QCOMPARE(bar->mode(), NavBar::Mode::bar);
        QCOMPARE(bar->currentIndex(), 2);
        QVERIFY(bar->button(2)->isChecked());
        QCOMPARE(selected.count(), 0);
        QCOMPARE(bar->height(), NavBar::barHeight);
        QCOMPARE(bar->width(), 600);
        QCOMPARE(bar->property("mode").toString(), QStringLiteral("bar"));
        // Spread evenly along the foot of the window.
        QCOMPARE(bar->button(0)->y(), bar->button(1)->y());
        const int first = bar->button(0)->width();
        for (int i = 1; i < bar->count(); ++i) {
            QVERIFY(bar->button(i)->x() > bar->button(i - 1)->x());
            // The window's width need not divide evenly among the buttons, so a rounding
            // difference of one pixel is accepted.
            QVERIFY(std::abs(bar->button(i)->width() - first) <= 1);
        }
        // right() is x + width - 1, so the furthest possible value in a 600 pixel window is 599;
        // the last button has to reach at least 592.
        QVERIFY(bar->button(3)->geometry().right() >= 600 - 8);

        bar->setMode(NavBar::Mode::rail);
        QCOMPARE(bar->currentIndex(), 2);
        // No layout is activated between the switch and this check, so the rail's width has to
        // hold as soon as the mode is set.
        QCOMPARE(bar->width(), NavBar::railWidth);
    }

    // Replacing the list keeps the current index when the new list still has it. Index 3 survives
    // a second list of four, falls back to 0 with a list of two, and becomes -1 with an empty
    // list.
    void navBarNewDestinationsKeepIndexWhenItExists() {
        NavBar bar;
        bar.setDestinations(fourDestinations());
        bar.setCurrentIndex(3);
        bar.setDestinations(fourDestinations());
        QCOMPARE(bar.currentIndex(), 3);
        bar.setDestinations(fourDestinations().mid(0, 2));
        QCOMPARE(bar.currentIndex(), 0);
        QVERIFY(bar.button(0)->isChecked());
        bar.setDestinations({});
        QCOMPARE(bar.currentIndex(), -1);
    }

    // --- Chip and Switch ----------------------------------------------------

    void togglesByClickAndKeys_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("choice chip") << "chip";
        QTest::newRow("switch") << "switch";
    }
    void togglesByClickAndKeys() {
        QFETCH(QString, kind);
        // Both kinds are handled through QAbstractButton, so one body covers them; the virtual
        // destructor lets the pointer delete either one.
        std::unique_ptr<QAbstractButton> button;
        if (kind == "chip") {
            auto* chip = new Chip("Daily");
            // A chip is not checkable until told to be, whereas the switch is passed on as built
            // and must already be checkable.
            chip->setCheckable(true);
            button.reset(chip);
        } else {
            auto* toggle = new Switch;
            toggle->setAnimationDuration(20);
            button.reset(toggle);
        }
        button->show();
        QVERIFY(QTest::qWaitForWindowExposed(button.get()));
        QSignalSpy toggled(button.get(), &QAbstractButton::toggled);
        QVERIFY(button->isCheckable());
        QVERIFY(!button->isChecked());

        QTest::mouseClick(button.get(), Qt::LeftButton);
        QVERIFY(button->isChecked());
        QTest::keyClick(button.get(), Qt::Key_Space);
        QVERIFY(!button->isChecked());
        QTest::keyClick(button.get(), Qt::Key_Space);
        QVERIFY(button->isChecked());
        // The click and the two Space presses each toggle once: on, off, on. Two signals or four
        // would mean that a press was lost or counted twice.
        QCOMPARE(toggled.count(), 3);
        // For the chip the cast gives null and the knob check is skipped.
        if (auto* toggle = qobject_cast<Switch*>(button.get()))
            QTRY_COMPARE(toggle->knobPosition(), 1.0);
        QTest::keyClick(button.get(), Qt::Key_Return);
        // Return is polled for, so the button may act on it with a delay; the click and Space
        // above are checked at once.
        QTRY_VERIFY(!button->isChecked());
        if (auto* toggle = qobject_cast<Switch*>(button.get()))
            QTRY_COMPARE(toggle->knobPosition(), 0.0);

        // The button is unchecked at this point, so a click that got through while it is disabled
        // would show as checked.
        button->setEnabled(false);
        QTest::mouseClick(button.get(), Qt::LeftButton);
        QVERIFY(!button->isChecked());
    }

    void switchPaintsPrimaryWhenOn() {
        Switch toggle;
        // With a duration of 0 the knob jumps to its end, so its position and the painted track
        // can be compared right after setChecked.
        toggle.setAnimationDuration(0);
        QCOMPARE(toggle.sizeHint().width() >= 44, true);
        toggle.resize(toggle.sizeHint());
        // The knob rests at one end or the other, so the centre shows the bare track in both
        // states.
        const QPoint trackPoint(toggle.width() / 2, toggle.height() / 2);
        QVERIFY(nearColour(toggle.grab().toImage().pixelColor(trackPoint), ThemeColors::current().border, 12));
        toggle.setChecked(true);
        QCOMPARE(toggle.knobPosition(), 1.0);
        QVERIFY(nearColour(toggle.grab().toImage().pixelColor(trackPoint), ThemeColors::current().primary, 12));
    }

    // A form fills its switch with the signals blocked; the knob and the
    // track still show the state, and the next click slides the knob away.
    void switchShowsAStateSetWithoutSignals() {
        Switch toggle;
        toggle.setAnimationDuration(0);
        toggle.resize(toggle.sizeHint());
        toggle.show();
        const QPoint trackPoint(toggle.width() / 2, toggle.height() / 2);
        {
            // While the blocker lives, toggled is not delivered, so the switch cannot rely on that
            // signal to move its knob. The inner braces end the blocking before the click.
            const QSignalBlocker blocker(toggle);
            toggle.setChecked(true);
        }
        QCOMPARE(toggle.knobPosition(), 1.0);
        QVERIFY(nearColour(toggle.grab().toImage().pixelColor(trackPoint), ThemeColors::current().primary, 12));
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(!toggle.isChecked());
        QCOMPARE(toggle.knobPosition(), 0.0);
        QVERIFY(nearColour(toggle.grab().toImage().pixelColor(trackPoint), ThemeColors::current().border, 12));

        toggle.setAnimationDuration(200);
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(toggle.isChecked());
        // Read directly after the click, early in a slide of 200 ms. A knob that started from the
        // wrong end or jumped would already be at 0.5 or beyond.
        QVERIFY(toggle.knobPosition() < 0.5);  // sliding from the off end
        QTRY_COMPARE(toggle.knobPosition(), 1.0);
    }

    void chipColours_data() {
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<QColor>("expectedFill");
        const QColor red("#FF1744");
        const QColor surface = ThemeColors::current().surface;
        // A fact's chip is washed in the accent's shade that reads as its text.
        const QColor shade = ThemeColors::current().readable(red);
        // The expected fill mixes 85% surface with 15% shade in each channel. With 255 in the
        // surface and 55 in the shade, 216.75 + 8.25 gives 225.
        QTest::newRow("information chip: light accent fill")
            << false << false << red
            << QColor::fromRgbF(surface.redF() * 0.85f + shade.redF() * 0.15f,
                                surface.greenF() * 0.85f + shade.greenF() * 0.15f,
                                surface.blueF() * 0.85f + shade.blueF() * 0.15f);
        QTest::newRow("checked choice: full accent") << true << true << red << red;
        // The expected colour is that of the widget behind the chip: an unchecked choice paints no
        // fill and lets it show through.
        QTest::newRow("unchecked choice: no fill") << true << false << red << surface;
        // A default QColor is invalid, which the chip takes as having no accent, so the theme's
        // primary colour fills it.
        QTest::newRow("no accent: primary") << true << true << QColor() << ThemeColors::current().primary;
    }
    void chipColours() {
        QFETCH(bool, checkable);
        QFETCH(bool, checked);
        QFETCH(QColor, accent);
        QFETCH(QColor, expectedFill);
        QWidget background;
        // The parent fills itself with the surface colour and is the widget that gets grabbed, so
        // a chip without a fill yields a known colour and not whatever the platform's palette
        // holds.
        background.setAutoFillBackground(true);
        QPalette palette = background.palette();
        palette.setColor(QPalette::Window, ThemeColors::current().surface);
        background.setPalette(palette);
        auto* chip = new Chip("Tokens", &background);
        chip->setIconName("star");
        chip->setAccent(accent);
        // The order matters: QAbstractButton ignores setChecked while a button is not checkable,
        // so a checked row would otherwise paint as unchecked.
        chip->setCheckable(checkable);
        chip->setChecked(checked);
        chip->resize(chip->sizeHint());
        background.resize(chip->size());
        QVERIFY(chip->sizeHint().height() >= 24);
        QVERIFY(chip->sizeHint().width() > chip->sizeHint().height() * 2);
        const QImage image = background.grab().toImage();
        // Between the rounded end and the icon, on the middle line.
        const QColor fill = image.pixelColor(5, image.height() / 2);
        QVERIFY2(nearColour(fill, expectedFill, 16),
                 qPrintable(QString("fill %1, expected %2").arg(fill.name(), expectedFill.name())));
    }

    // Left as built, a chip reports a click but keeps no state, so it can serve as a plain button.
    void chipWithoutCheckableOnlyClicks() {
        Chip chip("Info");
        QSignalSpy clicked(&chip, &QAbstractButton::clicked);
        QTest::mouseClick(&chip, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!chip.isChecked());
    }

    // A reader asks for a chip's interface as soon as it is built, before the
    // screen makes it a choice or connects to it: what it reads follows what
    // the chip is by then, and a choice carries its checked state.
    void aChipReadsAsWhatItBecameAfterItWasBuilt() {
        Chip choice(QStringLiteral("All"));
        Chip button(QStringLiteral("T1"));
        Chip fact(QStringLiteral("15 Tokens"));
        // The interfaces are fetched before the chips are changed, because Qt keeps one interface
        // per object and a reader may hold on to it.
        QAccessibleInterface* choiceRead = QAccessible::queryAccessibleInterface(&choice);
        QAccessibleInterface* buttonRead = QAccessible::queryAccessibleInterface(&button);
        QAccessibleInterface* factRead = QAccessible::queryAccessibleInterface(&fact);
        QVERIFY(choiceRead && buttonRead && factRead);
        QCOMPARE(choiceRead->role(), QAccessible::StaticText);

        choice.setCheckable(true);
        // The empty handler does nothing when called; being connected to clicked is what turns
        // this chip from static text into a button.
        connect(&button, &QAbstractButton::clicked, this, [] {});
        // The same pointer must come back, so the role checked next is worked out on request and
        // not fixed when the interface was created.
        QCOMPARE(QAccessible::queryAccessibleInterface(&choice), choiceRead);
        QCOMPARE(choiceRead->role(), QAccessible::CheckBox);
        QVERIFY(choiceRead->state().checkable);
        QVERIFY(!choiceRead->state().checked);
        QCOMPARE(choiceRead->text(QAccessible::Name), QStringLiteral("All"));
        // Acting through the interface has to change the chip itself, and the interface then has
        // to report the new state.
        choiceRead->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(choice.isChecked());
        QVERIFY(choiceRead->state().checked);
        choice.setAutoExclusive(true);
        // A checkable chip reads as a check box on its own and as a radio button once it is
        // exclusive with its siblings.
        QCOMPARE(choiceRead->role(), QAccessible::RadioButton);

        QCOMPARE(buttonRead->role(), QAccessible::Button);
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        buttonRead->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(factRead->role(), QAccessible::StaticText);
        // A chip that is neither checkable nor connected still has an action interface, but the
        // list of actions is empty, so a reader offers nothing to press.
        QVERIFY(factRead->actionInterface()->actionNames().isEmpty());
    }

    // --- RangeSlider --------------------------------------------------------

    void rangeSliderKeysKeepOrder() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* slider = new RangeSlider;
        auto* after = new QLineEdit;
        layout->addWidget(slider);
        layout->addWidget(after);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        slider->setRange(0, 10);
        slider->setValues(3, 5);
        slider->setFocus(Qt::TabFocusReason);
        QVERIFY(slider->hasFocus());
        // Arriving by Tab puts the focus on the lower handle, which is where the key presses below
        // begin.
        QCOMPARE(slider->focusedHandle(), RangeSlider::Handle::lower);

        QSignalSpy changed(slider, &RangeSlider::valuesChanged);
        // From 3 the first two presses give 4 and 5; the other four are stopped by the upper
        // handle at 5. Blocked presses emit nothing, hence two signals for six keys.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(slider->lower(), 5);
        QCOMPARE(slider->upper(), 5);
        QCOMPARE(changed.count(), 2);

        // The slider is two stops in the Tab order: this Tab moves from the lower handle to the
        // upper one without leaving the widget.
        QTest::keyClick(slider, Qt::Key_Tab);
        QVERIFY(slider->hasFocus());
        QCOMPARE(slider->focusedHandle(), RangeSlider::Handle::upper);
        QTest::keyClick(slider, Qt::Key_Left);
        // The upper handle already stands on the lower one at 5, so it cannot go further left.
        QCOMPARE(slider->upper(), 5);
        // Five presses take the handle from 5 to 10; the remaining three are held at the maximum.
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(slider, Qt::Key_Up);
        QCOMPARE(slider->upper(), 10);
        QTest::keyClick(slider, Qt::Key_Home);
        // Home goes to the lowest value the handle may take. For the upper handle that is the
        // lower one's 5, not the range's 0.
        QCOMPARE(slider->upper(), 5);

        QTest::keyClick(slider, Qt::Key_Backtab);
        QCOMPARE(slider->focusedHandle(), RangeSlider::Handle::lower);
        QTest::keyClick(slider, Qt::Key_Home);
        QCOMPARE(slider->lower(), 0);
        QTest::keyClick(slider, Qt::Key_Left);
        QCOMPARE(slider->lower(), 0);

        // Each signal carries the lower and then the upper value, so this confirms that the order
        // held in every step reported, not just at the end.
        for (const QList<QVariant>& values : changed)
            QVERIFY(values.at(0).toInt() <= values.at(1).toInt());

        // From the upper handle, Tab leaves the slider.
        QTest::keyClick(slider, Qt::Key_Tab);
        // The focus was on the lower handle, so the Tab above reached the upper one and this
        // second Tab moves on to the line edit.
        QTest::keyClick(slider, Qt::Key_Tab);
        QVERIFY(after->hasFocus());
    }

    void rangeSliderDragsKeepOrderAndRange() {
        RangeSlider slider;
        slider.setRange(0, 100);
        slider.setValues(20, 80);
        slider.resize(228, 36);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        QSignalSpy changed(&slider, &RangeSlider::valuesChanged);

        // The lower handle dragged past the upper one stops at it.
        drag(&slider, slider.handleCentre(RangeSlider::Handle::lower), QPointF(slider.width() - 2, 18));
        // The lower handle stops at 80 and does not push the upper one along or swap places with
        // it.
        QCOMPARE(slider.lower(), 80);
        QCOMPARE(slider.upper(), 80);

        // The upper handle dragged beyond the end stops at the maximum.
        slider.setValues(20, 80);
        // The target lies 300 pixels outside the widget. Events are sent to it directly, as Qt
        // delivers them to the widget that was pressed, so the drag continues there.
        drag(&slider, slider.handleCentre(RangeSlider::Handle::upper), QPointF(slider.width() + 300, 18));
        QCOMPARE(slider.upper(), 100);
        QCOMPARE(slider.lower(), 20);

        // Beyond the start, the lower handle stops at the minimum.
        drag(&slider, slider.handleCentre(RangeSlider::Handle::lower), QPointF(-300, 18));
        QCOMPARE(slider.lower(), 0);

        // A press on the track takes the nearest handle there.
        slider.setValues(20, 80);
        // Works out where 70 lies without knowing the track's margins. The two centres are 60
        // values apart, so ten sixtieths of that distance is 10 values: with 120 pixels between
        // them, 70 lies 20 pixels left of the upper handle.
        const qreal at70 = slider.handleCentre(RangeSlider::Handle::upper).x() -
                           10 *
                               (slider.handleCentre(RangeSlider::Handle::upper).x() -
                                slider.handleCentre(RangeSlider::Handle::lower).x()) /
                               60;
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(qRound(at70), 18));
        QCOMPARE(slider.lower(), 20);
        // 70 is 10 away from the upper handle and 50 from the lower, so the upper one jumps there
        // on a click without a move, and takes the focus.
        QCOMPARE(slider.upper(), 70);
        QCOMPARE(slider.focusedHandle(), RangeSlider::Handle::upper);

        // Handles on one spot: the direction of the drag picks the handle.
        slider.setValues(50, 50);
        // The point serves both drags below, because the handles are put back to 50 in between and
        // the widget keeps its size.
        const QPointF both = slider.handleCentre(RangeSlider::Handle::lower);
        drag(&slider, both, both - QPointF(40, 0));
        QCOMPARE(slider.upper(), 50);
        QVERIFY(slider.lower() < 50);
        slider.setValues(50, 50);
        drag(&slider, both, both + QPointF(40, 0));
        QCOMPARE(slider.lower(), 50);
        QVERIFY(slider.upper() > 50);

        // The spy has recorded since the start, so this covers the intermediate steps of each drag
        // and the resets made through setValues.
        for (const QList<QVariant>& values : changed) {
            QVERIFY(values.at(0).toInt() <= values.at(1).toInt());
            QVERIFY(values.at(0).toInt() >= 0 && values.at(1).toInt() <= 100);
        }
    }

    void rangeSliderProgrammaticValues() {
        RangeSlider slider;
        QSignalSpy changed(&slider, &RangeSlider::valuesChanged);
        slider.setRange(10, 20);
        QCOMPARE(slider.minimum(), 10);
        QCOMPARE(slider.maximum(), 20);
        QCOMPARE(slider.lower(), 10);
        QCOMPARE(slider.upper(), 20);
        // Setting a range moves both values but is reported once, so a listener does not see a
        // half-updated pair.
        QCOMPARE(changed.count(), 1);
        // Values given in the wrong order are swapped, not rejected: 18 and 12 become 12 and 18.
        slider.setValues(18, 12);
        QCOMPARE(slider.lower(), 12);
        QCOMPARE(slider.upper(), 18);
        // Each value is clamped to the range of 10 to 20, so -5 becomes 10 and 99 becomes 20.
        slider.setValues(-5, 99);
        QCOMPARE(slider.lower(), 10);
        QCOMPARE(slider.upper(), 20);
        // 25 is limited to 20, which here is both the upper value and the maximum.
        slider.setLower(25);
        QCOMPARE(slider.lower(), 20);
        // Both values stood at 20, above the new maximum, and so both come down to 5.
        slider.setRange(0, 5);
        QCOMPARE(slider.lower(), 5);
        QCOMPARE(slider.upper(), 5);
        // A maximum below the minimum is raised to it, which leaves the single value 7 for both
        // handles; that move is signalled too.
        slider.setRange(7, 3);
        QCOMPARE(slider.maximum(), 7);
        QCOMPARE(slider.lower(), 7);
        QCOMPARE(changed.last().at(0).toInt(), 7);
    }

    // --- FlowLayout ---------------------------------------------------------

    void flowLayoutWraps_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("expectedHeight");
        QTest::addColumn<int>("perRow");
        // Six 60x24 items, 8 px apart both ways.
        QTest::newRow("all on one line") << 1000 << 24 << 6;
        // Six items take 6 * 60 + 5 * 8 = 400 pixels: the gap counts between items and not after
        // the last one.
        QTest::newRow("exactly one line") << 400 << 24 << 6;
        // One pixel less pushes the sixth item down, and two lines need 24 + 8 + 24 = 56.
        QTest::newRow("one pixel short") << 399 << 56 << 5;
        // Two items take 128 pixels and a third would need 196, so there are three lines: 3 * 24 +
        // 2 * 8 = 88.
        QTest::newRow("two per line") << 140 << 88 << 2;
        QTest::newRow("one per line") << 60 << 184 << 1;
        // An item wider than the line still gets a line of its own, so the height stays at 6 * 24
        // + 5 * 8 = 184.
        QTest::newRow("narrower than an item") << 30 << 184 << 1;
    }
    void flowLayoutWraps() {
        QFETCH(int, width);
        QFETCH(int, expectedHeight);
        QFETCH(int, perRow);
        QWidget host;
        auto* flow = new FlowLayout(&host, 8, 8);
        QList<QWidget*> items;
        for (int i = 0; i < 6; ++i) {
            auto* item = new QWidget;
            item->setFixedSize(60, 24);
            flow->addWidget(item);
            items << item;
        }
        // Wider and taller than the other items, this one would change the height in each row of
        // the table if a hidden widget took up room.
        auto* hidden = new QWidget;
        hidden->setFixedSize(500, 50);
        flow->addWidget(hidden);
        hidden->hide();

        QVERIFY(flow->hasHeightForWidth());
        QCOMPARE(flow->heightForWidth(width), expectedHeight);
        // Places the items directly, so the host need not be shown.
        flow->setGeometry(QRect(0, 0, width, expectedHeight));
        for (int i = 0; i < items.size(); ++i) {
            const QRect geometry = items[i]->geometry();
            QCOMPARE(geometry.y(), (i / perRow) * 32);
            QCOMPARE(geometry.x(), (i % perRow) * 68);
        }
    }

    void flowLayoutGrowsInParentLayout() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* chips = new QWidget;
        auto* flow = new FlowLayout(chips);
        for (int i = 0; i < 8; ++i)
            flow->addWidget(new Chip(QStringLiteral("Chip %1").arg(i)));
        column->addWidget(chips);
        column->addStretch(1);
        window.resize(1200, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The height at 1200 pixels is the yardstick. The outer column must ask the nested layout
        // for its height again when the window narrows, or the wrapped lines would be cut off.
        const int wide = chips->height();
        window.resize(180, 400);
        QTRY_VERIFY(chips->height() > wide * 2);
        for (QObject* child : chips->children()) {
            // The children include the layout object, which the cast leaves out.
            if (auto* chip = qobject_cast<Chip*>(child))
                QVERIFY(chip->geometry().right() < 180);
        }
    }

    void flowLayoutLinesCanEndAtTheRight() {
        QWidget host;
        auto* flow = new FlowLayout(&host, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setLinesAlignedRight(true);
        QList<QWidget*> items;
        for (int i = 0; i < 3; ++i) {
            auto* item = new QWidget;
            item->setFixedSize(60, 24);
            flow->addWidget(item);
            items << item;
        }
        // Two fit on the first line of 140; the third wraps; each line ends at the right edge.
        flow->setGeometry(QRect(0, 0, 140, flow->heightForWidth(140)));
        // right() is x + width - 1, so an item that ends flush in a width of 140 reports 139. The
        // first item then starts at 12, which is the free space left over, now on the left.
        QCOMPARE(items[1]->geometry().right(), 139);
        QCOMPARE(items[0]->geometry().x(), 140 - 60 - 8 - 60);
        QCOMPARE(items[2]->geometry().right(), 139);
        QCOMPARE(items[2]->geometry().y(), 32);
    }

    void aChipShortOfRoomElidesInsteadOfReachingPastItsRow() {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        auto* chip = new Chip(QStringLiteral("A rather long category name"));
        chip->setIconName(QStringLiteral("schedule"));
        row->addWidget(chip);
        row->addStretch(1);
        // A layout does not shrink a widget below its minimum size hint, so the chip can only give
        // way if that is smaller than its preferred width.
        QVERIFY(chip->minimumSizeHint().width() < chip->sizeHint().width());
        window.resize(chip->sizeHint().width() / 2, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(chip->geometry().right() < window.width());
        window.resize(chip->sizeHint().width() + 40, 60);
        // With 40 pixels to spare the chip returns to exactly its preferred width, and the stretch
        // takes the rest.
        QTRY_COMPARE(chip->width(), chip->sizeHint().width());
    }

    void adaptiveRowStacksWhatDoesNotFitSideBySide() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* row = new AdaptiveRow(&window, 10);
        auto* left = new QPushButton(QStringLiteral("Connect as Director"));
        auto* right = new QPushButton(QStringLiteral("Connect as Player"));
        row->addWidget(left);
        row->addWidget(right, 1, Qt::AlignRight);
        column->addWidget(row);
        column->addStretch(1);
        // Asked for after both buttons are in, since the width depends on their labels. The test
        // then tries 20 pixels on either side of it.
        const int sideBySide = row->sideBySideWidth();
        window.resize(sideBySide + 20, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!row->isStacked());
        QCOMPARE(left->y(), right->y());
        window.resize(sideBySide - 20, 300);
        QTRY_VERIFY(row->isStacked());
        QTRY_VERIFY(right->y() > left->y());
        QVERIFY(left->geometry().right() < window.width());
        // The right alignment given with addWidget still applies when stacked: the second button
        // ends at the window's last pixel.
        QCOMPARE(right->geometry().right(), window.width() - 1);
    }

    void adaptiveRowDecidesAgainWhenALabelGrows() {
        // A tab that counts ("Active Rules (9)" becoming "(10)") grows while the window keeps its width.
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* row = new AdaptiveRow(&window, 10);
        auto* left = new QPushButton(QStringLiteral("Create Schedule"));
        auto* right = new QPushButton(QStringLiteral("Active Rules (9)"));
        row->addWidget(left);
        row->addWidget(right);
        column->addWidget(row);
        column->addStretch(1);
        // Exactly the width needed, so the pair still fits side by side but has no pixel to spare
        // for a longer label.
        window.resize(row->sideBySideWidth(), 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(row->width(), row->sideBySideWidth());
        QVERIFY(!row->isStacked());
        right->setText(QStringLiteral("Active Rules (10)"));
        // No resize happens here, so the row has to react to the button's changed size hint and
        // compare again with its unchanged width.
        QTRY_VERIFY(row->isStacked());
        QTRY_VERIFY(right->y() > left->y());
        // Stacked, each tab has the row's full width: the longer label is whole.
        QTRY_COMPARE(right->width(), row->width());
        QVERIFY(right->width() >= right->sizeHint().width());
        right->setText(QStringLiteral("Active Rules (9)"));
        // The decision is reversible: with the shorter label back, the same width is enough for
        // both again.
        QTRY_VERIFY(!row->isStacked());
        QTRY_COMPARE(left->y(), right->y());
    }

    void aNarrowBarFitsItsLabelsWithASmallerType() {
        NavBar bar;
        QList<NavBar::Destination> seven;
        for (const char* label : {"Orders", "Quests", "Gear", "Rewards", "Chat", "Stats", "Settings"})
            seven.append(
                {QString::fromLatin1(label), QStringLiteral("dashboard"), QString(), QString::fromLatin1(label)});
        bar.setDestinations(seven);
        bar.setMode(NavBar::Mode::bar);
        // Seven destinations in 360 pixels leave about 51 for each, which is tight for the longer
        // labels.
        bar.resize(360, NavBar::barHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        for (int i = 0; i < bar.count(); ++i)
            QVERIFY2(bar.labelFits(i), qPrintable(seven[i].label));
        // The selected label, drawn bolder, fits too.
        for (int i = 0; i < bar.count(); ++i) {
            // Selecting each destination in turn matters because bold text is wider, so a size
            // that suits the normal weight could still be too large.
            bar.setCurrentIndex(i);
            QVERIFY2(bar.labelFits(i), qPrintable(seven[i].label + QStringLiteral(" selected")));
        }
    }

    // --- Icons --------------------------------------------------------------

    void iconsRenderInTheirColour_data() {
        QTest::addColumn<QString>("name");
        for (const QString& name : listedIcons())
            QTest::newRow(qPrintable(name)) << name;
    }
    void iconsRenderInTheirColour() {
        QFETCH(QString, name);
        QVERIFY2(Icons::exists(name), qPrintable(name));
        const QColor colour(0, 200, 120);
        const QPixmap pm = Icons::pixmap(name, colour, 24, 2.0);
        // 24 logical pixels at a ratio of 2.0 make 48 device pixels on each side.
        QCOMPARE(pm.size(), QSize(48, 48));
        QCOMPARE(pm.devicePixelRatio(), 2.0);
        const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Faint edge pixels are skipped: at low alpha the stored colour loses precision
                // and would miss the tolerance of 3.
                if (c.alpha() < 200)
                    continue;
                ++opaque;
                QVERIFY2(nearColour(c, colour, 3), qPrintable(QString("%1 at %2,%3").arg(c.name()).arg(x).arg(y)));
            }
        }
        // A real drawing, neither empty nor a filled square.
        QVERIFY2(opaque > 48 * 48 / 25, qPrintable(QString::number(opaque)));
        QVERIFY2(opaque < 48 * 48 * 9 / 10, qPrintable(QString::number(opaque)));

        const QIcon icon = Icons::icon(name, colour);
        QVERIFY(!icon.isNull());
        const QPixmap fromIcon = icon.pixmap(QSize(24, 24), 2.0);
        QCOMPARE(fromIcon.size(), QSize(48, 48));
        QCOMPARE(fromIcon.devicePixelRatio(), 2.0);
        // The QIcon route has to give the same pixels as the direct pixmap, so that one icon looks
        // alike wherever it is drawn.
        QCOMPARE(fromIcon.toImage().convertToFormat(QImage::Format_ARGB32), image);
    }

    // A wrong name gives null objects, so callers can test with isNull.
    void unknownIconIsNull() {
        QVERIFY(!Icons::exists("no_such_icon"));
        QVERIFY(!Icons::exists(""));
        QVERIFY(Icons::pixmap("no_such_icon", Qt::red, 24).isNull());
        QVERIFY(Icons::icon("no_such_icon", Qt::red).isNull());
    }

    void disabledIconIsFaded() {
        const QIcon icon = Icons::icon("star", Qt::white);
        const QImage normal = icon.pixmap(QSize(24, 24), 1.0, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage();
        // At a ratio of 1.0 the image is 24 pixels wide, so this is its middle, which the star
        // covers fully.
        const QPoint centre(12, 12);
        QCOMPARE(normal.pixelColor(centre).alpha(), 255);
        QVERIFY(disabled.pixelColor(centre).alpha() < 128);
    }

    // --- Card ---------------------------------------------------------------

    void cardPadsItsBody() {
        Card card;
        // Without its own Q_OBJECT macro the class would report its base's name here, and style
        // sheet rules that select by class name would not match it.
        QCOMPARE(QString::fromLatin1(card.metaObject()->className()), QStringLiteral("Card"));
        QVERIFY(card.body());
        QCOMPARE(card.body()->contentsMargins(), QMargins(16, 16, 16, 16));
        auto* line = new QLineEdit;
        card.body()->addWidget(line);
        // The stretch takes the spare height, so the line edit stays at the top and its corner
        // shows the padding alone.
        card.body()->addStretch(1);
        card.resize(300, 200);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(line->geometry().topLeft(), QPoint(16, 16));
    }
};

// Supplies main() with a QApplication, which widgets need. The class is declared in a source file,
// so its generated meta-object code has to be included below.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
