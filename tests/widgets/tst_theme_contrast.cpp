// What a keyboard user and a reader of small text see in every theme: the
// focus mark on each kind of button, the ones that paint themselves or wear a
// style sheet of their own included, stands out from what surrounds it by at
// least 3:1; a scroll area is no Tab stop of its own; and the date picker's month bar and chosen day are text at least
// 4.5:1 against their background.

#include "core/theme/app_theme.h"
#include "support/contrast_audit.h"
#include "support/focus_mark.h"
#include "views/director/accent_button.h"
#include "views/director/quests/quest_icon_button.h"
#include "views/schedules/schedule_date_picker.h"
#include "views/shell/settings/colour_swatch.h"
#include "views/shell/settings/settings_row.h"
#include "widgets/app_style.h"
#include "widgets/card.h"
#include "widgets/overlay_dialog.h"
#include "widgets/switch.h"
#include "widgets/theme_colors.h"
#include "widgets/token_badge.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// One of the controls of a kind, as the screens make it.
QWidget* makeControl(const QString& kind, const QString& text, QWidget* parent) {
    if (kind == QLatin1String("line edit")) {
        auto* field = new QLineEdit(parent);
        field->setPlaceholderText(text);
        return field;
    }
    if (kind == QLatin1String("check box"))
        return new QCheckBox(text, parent);
    if (kind == QLatin1String("tool")) {
        auto* tool = new QToolButton(parent);
        tool->setText(text);
        tool->setFocusPolicy(Qt::StrongFocus);
        return tool;
    }
    if (kind == QLatin1String("quest icon"))
        return new QuestIconButton(QStringLiteral("edit"), text, text, Accent::grey, parent);
    if (kind == QLatin1String("accent"))
        return new AccentButton(text, Accent::primary, true, parent);
    if (kind == QLatin1String("swatch"))
        return new ColourSwatch(ColourSwatch::Kind::colour, QColor(0x38, 0xBD, 0xF8), 40, parent);
    if (kind == QLatin1String("settings row")) {
        auto* row = new SettingsRow(parent);
        row->setCard(true);
        row->addPassive(new QLabel(text, row), 1);
        return row;
    }
    if (kind == QLatin1String("token badge")) {
        auto* badge = new TokenBadge(parent);
        badge->setValues(120, 3);
        return badge;
    }
    if (kind == QLatin1String("switch"))
        return new Switch(parent);
    if (kind == QLatin1String("own sheet")) {
        // A pill with colours of its own, as the role badge and the review cards' buttons.
        auto* pill = new QPushButton(text, parent);
        pill->setStyleSheet(
            QStringLiteral("QPushButton { background: #334155; color: #e2e8f0; border: 1px solid "
                           "#475569; border-radius: 16px; padding: 6px 12px; }"));
        return pill;
    }
    auto* button = new QPushButton(text, parent);
    button->setProperty("variant", kind);
    return button;
}

}  // namespace

class TestThemeContrast : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void focusMarkOnEveryButton_data();
    void focusMarkOnEveryButton();
    void oneMarkPerControl_data();
    void oneMarkPerControl();
    void scrollAreaIsNoTabStop();
    void tabIntoScrolledAreaBringsControlIntoView();
    void tabThroughListRowsBringsRowIntoView();
    void ringReadsOnThePageWhileThePaletteLags();
    void markOnAControlFillingItsWindow_data();
    void markOnAControlFillingItsWindow();
    void datePickerTextInEveryTheme_data();
    void datePickerTextInEveryTheme();

private:
    std::unique_ptr<QWidget> _window;
};

void TestThemeContrast::initTestCase() { QApplication::setStyle(new AppStyle); }

void TestThemeContrast::cleanup() {
    _window.reset();
    ThemeColors::apply(AppThemes::getByPreset(AppThemePreset::obsidianCyberpunk).toThemeData());
}

void TestThemeContrast::focusMarkOnEveryButton_data() {
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("variant");
    for (const AppThemeConfig& theme : AppThemes::all())
        for (const QString& variant :
             {QString(), QStringLiteral("text"), QStringLiteral("outlined"), QStringLiteral("danger"),
              QStringLiteral("tonal"), QStringLiteral("tool"), QStringLiteral("quest icon"), QStringLiteral("accent"),
              QStringLiteral("swatch"), QStringLiteral("settings row"), QStringLiteral("token badge"),
              QStringLiteral("switch"), QStringLiteral("own sheet"), QStringLiteral("check box"),
              QStringLiteral("line edit")})
            QTest::addRow("%s %s", qPrintable(appThemePresetName(theme.preset)),
                          variant.isEmpty() ? "filled" : qPrintable(variant))
                << int(theme.preset) << variant;
}

// Tab moves the focus from one button to the other on a card, as on every
// screen; each is rendered with the focus and without it.
void TestThemeContrast::focusMarkOnEveryButton() {
    QFETCH(int, preset);
    QFETCH(QString, variant);
    ThemeColors::apply(AppThemes::getByPreset(static_cast<AppThemePreset>(preset)).toThemeData());
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    auto* card = new Card(_window.get());
    layout->addWidget(card);
    QList<QWidget*> buttons;
    for (const QString& text : {QStringLiteral("Approve"), QStringLiteral("Reject")}) {
        QWidget* button = makeControl(variant, text, card);
        card->body()->addWidget(button);
        buttons << button;
    }
    _window->resize(320, 240);
    _window->show();
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    buttons[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(buttons[1], Qt::Key_Tab);
    QTRY_VERIFY(buttons[0]->hasFocus());
    const QRect area = FocusMark::area(buttons[0], _window.get());
    const QImage focused = FocusMark::render(_window.get(), area);
    QTest::keyClick(buttons[0], Qt::Key_Tab);
    QTRY_VERIFY(buttons[1]->hasFocus());
    const QImage unfocused = FocusMark::render(_window.get(), area);
    QVERIFY2(FocusMark::isVisible(focused, unfocused, buttons[0]->size()),
             qPrintable(QStringLiteral("%1 pixels change by 3:1 on a %2 x %3 button")
                            .arg(FocusMark::strongPixels(focused, unfocused))
                            .arg(buttons[0]->width())
                            .arg(buttons[0]->height())));
}

void TestThemeContrast::oneMarkPerControl_data() {
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("kind");
    for (const AppThemeConfig& theme : AppThemes::all())
        for (const QString& kind :
             {QString(), QStringLiteral("outlined"), QStringLiteral("tool"), QStringLiteral("check box"),
              QStringLiteral("switch"), QStringLiteral("line edit"), QStringLiteral("own sheet")})
            QTest::addRow("%s %s", qPrintable(appThemePresetName(theme.preset)),
                          kind.isEmpty() ? "filled" : qPrintable(kind))
                << int(theme.preset) << kind;
}

// A control focused by Tab shows one mark: either it marks itself (its own
// pixels change) or the ring outside it is shown, never both.
void TestThemeContrast::oneMarkPerControl() {
    QFETCH(int, preset);
    QFETCH(QString, kind);
    ThemeColors::apply(AppThemes::getByPreset(static_cast<AppThemePreset>(preset)).toThemeData());
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    auto* card = new Card(_window.get());
    layout->addWidget(card);
    QWidget* first = makeControl(kind, QStringLiteral("Approve"), card);
    QWidget* second = makeControl(kind, QStringLiteral("Reject"), card);
    card->body()->addWidget(first);
    card->body()->addWidget(second);
    _window->resize(320, 240);
    _window->show();
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    second->setFocus(Qt::TabFocusReason);
    QTest::keyClick(second, Qt::Key_Tab);
    QTRY_VERIFY(first->hasFocus());
    // The control's own rectangle: the ring lies outside it.
    const QRect own(first->mapTo(_window.get(), QPoint(0, 0)), first->size());
    const QImage focused = FocusMark::render(_window.get(), own);
    const QList<QWidget*> rings = _window->findChildren<QWidget*>(QStringLiteral("focusRing"));
    const bool ringed = std::any_of(rings.cbegin(), rings.cend(), [&](const QWidget* ring) {
        return ring->isVisible() &&
               ring->geometry().contains(QRect(first->mapTo(ring->parentWidget(), QPoint(0, 0)), first->size()));
    });
    QTest::keyClick(first, Qt::Key_Tab);
    QTRY_VERIFY(second->hasFocus());
    const QImage unfocused = FocusMark::render(_window.get(), own);
    const bool ownMark = FocusMark::isVisible(focused, unfocused, first->size());
    QVERIFY2(ringed != ownMark, ringed ? "ringed from outside and marked by itself" : "no mark at all");
}

// Tab from the button above a scroll area goes to the first control inside it.
void TestThemeContrast::scrollAreaIsNoTabStop() {
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    auto* before = new QPushButton(QStringLiteral("Before"), _window.get());
    layout->addWidget(before);
    auto* area = new QScrollArea(_window.get());
    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    auto* inside = new QPushButton(QStringLiteral("Inside"), content);
    inner->addWidget(inside);
    area->setWidget(content);
    layout->addWidget(area);
    _window->show();
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), inside);

    // A dialog whose body scrolls opens with the focus on the first control inside.
    OverlayDialog* dialog = OverlayDialog::open(_window.get(), QStringLiteral("Scrolling"));
    auto* body = new QScrollArea;
    auto* bodyContent = new QWidget;
    auto* bodyLayout = new QVBoxLayout(bodyContent);
    auto* first = new QPushButton(QStringLiteral("First"), bodyContent);
    bodyLayout->addWidget(first);
    body->setWidget(bodyContent);
    dialog->setContent(body);
    QTRY_COMPARE(QApplication::focusWidget(), first);
}

// Tab from a control outside a scrolled area to the first control inside
// scrolls the area back to it, as a focus mark out of sight is none.
void TestThemeContrast::tabIntoScrolledAreaBringsControlIntoView() {
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    auto* before = new QPushButton(QStringLiteral("Before"), _window.get());
    layout->addWidget(before);
    auto* area = new QScrollArea(_window.get());
    area->setWidgetResizable(true);
    area->setFixedHeight(120);
    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    QList<QPushButton*> inside;
    for (int i = 0; i < 12; ++i) {
        inside << new QPushButton(QStringLiteral("Inside %1").arg(i), content);
        inner->addWidget(inside.last());
    }
    area->setWidget(content);
    layout->addWidget(area);
    _window->show();
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QVERIFY(inside.first()->visibleRegion().isEmpty());
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), inside.first());
    QTRY_VERIFY(!inside.first()->visibleRegion().isEmpty());
}

// The rows of a short list hold controls of their own (a tick and an edit
// button, as a pack's quest list): Tab down the ticks scrolls each row into view.
void TestThemeContrast::tabThroughListRowsBringsRowIntoView() {
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    auto* list = new QListWidget(_window.get());
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setFixedHeight(120);
    QList<QCheckBox*> ticks;
    for (int i = 0; i < 10; ++i) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        ticks << new QCheckBox(QStringLiteral("Quest %1").arg(i), row);
        rowLayout->addWidget(ticks.last());
        auto* item = new QListWidgetItem(list);
        item->setSizeHint(QSize(0, row->sizeHint().height()));
        list->setItemWidget(item, row);
    }
    layout->addWidget(list);
    _window->show();
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    QVERIFY(ticks.last()->visibleRegion().isEmpty());
    ticks.first()->setFocus(Qt::TabFocusReason);
    for (int i = 1; i < ticks.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), ticks.at(i));
        QVERIFY2(ticks.at(i)->visibleRegion().boundingRect().size() == ticks.at(i)->size(),
                 qPrintable(QStringLiteral("row %1 is not in sight").arg(i)));
    }
}

// Right after a change of theme the ring's parent may still carry the
// previous theme's palette: the ring is then drawn against the new theme's
// page, which is what lies under it, not against the old palette (a light
// theme's ring came out white on white).
void TestThemeContrast::ringReadsOnThePageWhileThePaletteLags() {
    ThemeColors::apply(AppThemes::getByPreset(AppThemePreset::discreetLight).toThemeData());
    _window = std::make_unique<QWidget>();
    _window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(_window.get());
    auto* holder = new QWidget(_window.get());
    QPalette previous = holder->palette();
    previous.setColor(QPalette::Window, AppThemes::getByPreset(AppThemePreset::obsidianCyberpunk).background);
    holder->setPalette(previous);
    auto* inner = new QVBoxLayout(holder);
    inner->setContentsMargins(12, 12, 12, 12);
    QList<QPushButton*> buttons;
    for (const QString& text : {QStringLiteral("Approve"), QStringLiteral("Reject")}) {
        buttons << new QPushButton(text, holder);
        buttons.last()->setProperty("variant", QStringLiteral("text"));
        inner->addWidget(buttons.last());
    }
    layout->addWidget(holder);
    _window->resize(320, 200);
    _window->show();
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    buttons[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(buttons[1], Qt::Key_Tab);
    QTRY_VERIFY(buttons[0]->hasFocus());
    const QRect area = FocusMark::area(buttons[0], _window.get());
    const QImage focused = FocusMark::render(_window.get(), area);
    QTest::keyClick(buttons[0], Qt::Key_Tab);
    QTRY_VERIFY(buttons[1]->hasFocus());
    const QImage unfocused = FocusMark::render(_window.get(), area);
    QVERIFY2(FocusMark::isVisible(focused, unfocused, buttons[0]->size()),
             qPrintable(QStringLiteral("%1 pixels change by 3:1").arg(FocusMark::strongPixels(focused, unfocused))));
}

void TestThemeContrast::markOnAControlFillingItsWindow_data() {
    QTest::addColumn<int>("preset");
    for (const AppThemeConfig& theme : AppThemes::all())
        QTest::addRow("%s", qPrintable(appThemePresetName(theme.preset))) << int(theme.preset);
}

// A control that fills its window and takes what is typed (the lock screen,
// the disguise) leaves no room for a ring outside it: it is marked all the same.
void TestThemeContrast::markOnAControlFillingItsWindow() {
    QFETCH(int, preset);
    ThemeColors::apply(AppThemes::getByPreset(static_cast<AppThemePreset>(preset)).toThemeData());
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new QWidget(_window.get());
    screen->setFocusPolicy(Qt::StrongFocus);
    screen->setAutoFillBackground(true);
    layout->addWidget(screen);
    _window->resize(360, 480);
    _window->show();
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    // The focus comes to it by Tab, from nowhere.
    screen->clearFocus();
    const QImage unfocused = FocusMark::render(_window.get(), _window->rect());
    QTest::keyClick(_window.get(), Qt::Key_Tab);
    QTRY_VERIFY(screen->hasFocus());
    const QImage focused = FocusMark::render(_window.get(), _window->rect());
    QVERIFY2(FocusMark::isVisible(focused, unfocused, screen->size()),
             qPrintable(QStringLiteral("%1 pixels change by 3:1").arg(FocusMark::strongPixels(focused, unfocused))));
}

void TestThemeContrast::datePickerTextInEveryTheme_data() {
    QTest::addColumn<int>("preset");
    for (const AppThemeConfig& theme : AppThemes::all())
        QTest::addRow("%s", qPrintable(appThemePresetName(theme.preset))) << int(theme.preset);
}

void TestThemeContrast::datePickerTextInEveryTheme() {
    QFETCH(int, preset);
    ThemeColors::apply(AppThemes::getByPreset(static_cast<AppThemePreset>(preset)).toThemeData());
    _window = std::make_unique<QWidget>();
    _window->resize(420, 640);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    const QDate today(2026, 12, 15);
    ScheduleDatePicker* picker = ScheduleDatePicker::open(_window.get(), today.addDays(3), today, today.addYears(1));
    QTRY_VERIFY(picker->isVisible());
    QCalendarWidget* calendar = picker->calendar();
    auto* bar = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    QVERIFY(bar);
    // The month's name on the bar, where the user reads which month is shown.
    auto* month = bar->findChild<QWidget*>(QStringLiteral("qt_calendar_monthbutton"));
    QVERIFY(month);
    const double barContrast = ContrastAudit::textContrast(bar->grab(month->geometry()).toImage());
    auto* days = calendar->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(days);
    const QRect chosen = days->visualRect(days->currentIndex());
    QVERIFY(!chosen.isEmpty());
    const double dayContrast = ContrastAudit::textContrast(days->viewport()->grab(chosen).toImage());
    QVERIFY2(barContrast >= 4.5, qPrintable(QStringLiteral("month bar %1:1").arg(barContrast, 0, 'f', 2)));
    QVERIFY2(dayContrast >= 4.5, qPrintable(QStringLiteral("chosen day %1:1").arg(dayContrast, 0, 'f', 2)));
}

QTEST_MAIN(TestThemeContrast)
#include "tst_theme_contrast.moc"
