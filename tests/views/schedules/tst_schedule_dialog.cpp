// The schedule dialog driven through its widgets: the rule each form builds,
// the specific-order check, the pickers, the rule cards' switch and bin, and a
// saved rule firing through the schedule service on the manual clock.

#include "domain/order_engine.h"
#include "domain/schedule_service.h"
#include "link/partner_service.h"
#include "support/checked_widgets.h"
#include "support/record_time.h"
#include "support/screen_fixture.h"
#include "views/director/accent_chip.h"
#include "views/director/director_dashboard_view.h"
#include "views/player/player_dashboard_view.h"
#include "views/schedules/schedule_date_picker.h"
#include "views/schedules/schedule_order_dialog.h"
#include "views/schedules/schedule_rule_card.h"
#include "views/schedules/schedule_rule_list.h"
#include "views/schedules/schedule_time_picker.h"
#include "views/shell/screen_factories.h"
#include "widgets/chip.h"
#include "widgets/draggable_dialog.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/range_slider.h"
#include "widgets/switch.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Finds the open panel of the given type nearest the top of the overlay, with a given object name
// if one is passed. It gives null when the window has no overlay host yet or nothing matches,
// which the tests also use to tell that a dialog has closed.
template <typename Panel>
Panel* topPanel(QWidget* anyWidget, const QString& objectName = {}) {
    OverlayDialogHost* host = OverlayDialogHost::existing(anyWidget);
    if (!host)
        return nullptr;
    const QList<OverlayPanel*> panels = host->panels();
    // Goes through the list from its end, so a picker opened later is met before the dialog
    // beneath it.
    for (auto it = panels.crbegin(); it != panels.crend(); ++it) {
        auto* panel = qobject_cast<Panel*>(*it);
        // A closed panel can still be in the list for a while, so being present is not enough: it
        // has to be open too.
        if (panel && panel->isOpen() && (objectName.isEmpty() || panel->objectName() == objectName))
            return panel;
    }
    return nullptr;
}

// The directives differ only in id, title, category and tier. The fixed 90 seconds and 12 tokens
// are what the directive selector shows as "(1m 30s Action)" and "+12 Tok", so changing them here
// breaks those comparisons.
OrderItem item(const QString& id, const QString& title, const QString& category, qint64 tier) {
    return OrderItem{.id = id,
                     .title = title,
                     .description = QStringLiteral("Described."),
                     .category = category,
                     .tier = tier,
                     .durationType = DurationType::actionTimer,
                     .actionDurationSeconds = 90,
                     .rewardTokens = 12};
}

// Qt sends activated() for a user's pick but not for setCurrentIndex(), so a handler on that
// signal would miss a change made in code. Sending it by hand also makes a pick of the entry that
// is already current count, as choose(combo, 0) may need.
void choose(QComboBox* combo, int index) {
    // What a pick from the open list does: the index changes, then activated.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Looks at the chip's "category" property and not at its label. An empty category finds the chip
// that stands for all categories.
Chip* categoryChip(QWidget* dialog, const QString& category) {
    for (Chip* chip : dialog->findChildren<Chip*>(QStringLiteral("scheduleCategoryChip")))
        if (chip->property("category").toString() == category)
            return chip;
    return nullptr;
}

}  // namespace

// Every test starts from the state init() builds: two enabled packs and one disabled, Sam as the
// active partner, an empty window, and the manual clock at 10:00 on 15 December 2026. The dates
// and times expected below are worked out from that moment, and the forms are reached through the
// overlay on _window.
class TestScheduleDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dashboardsOpenTheirForms();
    void ruleFromEachForm_data();
    // Runs once for each row of the _data slot above, with a new fixture every time, so each row
    // may expect exactly one saved rule.
    void ruleFromEachForm();
    void specificOrderNeedsADirective();
    void sourceChipsAndCategoriesFromEnabledPacks();
    void pickersBoundsAndCancel();
    void rulesTabPauseResumeDelete();
    void switchingTabsKeepsTheDialogInPlace();
    void theRulesStartAtTheTopOfTheirTab();
    void tabsStackInANarrowWindowAndKeepTheirWholeLabels();
    void statusChipColourOnTheCard();
    void savedRulesFireThroughTheService();

private:
    ScheduleOrderDialog* open(bool director);
    // The form in the topmost open dialog, or null if none is open. Tests call it again after
    // saving to see whether the dialog has closed.
    ScheduleOrderDialog* content() const;
    void pickDate(ScheduleOrderDialog* dialog, const QDate& date);
    // A daily Director rule an hour from now.
    void addMorningRule();
    void pickTime(QPushButton* button, const QTime& time);
    QString notice() const;

    std::unique_ptr<ScreenFixture> _fixture;
    AppServices* _services = nullptr;
    // Holds the dashboards and the overlay with all dialogs and pickers, so destroying it clears
    // away everything a test has opened.
    std::unique_ptr<QWidget> _window;
    PartnerContact _sam;
};

// Starts the services first and then changes them through their own calls, since packs and
// contacts are added to a running engine here and not written to the store beforehand.
void TestScheduleDialog::init() {
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
    OrderEngine* engine = _services->engine();
    // Switches off every pack that starts out enabled, so that only the test's own packs supply
    // categories and directives. The loop runs over a copy, because togglePackEnabled() changes
    // the engine's list while it is being walked.
    for (const OrderPack& pack : QList<OrderPack>(engine->packs()))
        if (pack.isEnabled)
            engine->togglePackEnabled(pack.id);
    // The first pack in the selectors. It supplies one directive in each of two categories, so a
    // filter on "Focus" leaves Focus Hold as the single candidate.
    engine->addPack(
        OrderPack{.id = QStringLiteral("drills"),
                  .title = QStringLiteral("Drills"),
                  .createdAt = recordTime(),
                  .orders = {item(QStringLiteral("kneel"), QStringLiteral("Kneel"), QStringLiteral("Fitness"), 2),
                             item(QStringLiteral("hold"), QStringLiteral("Focus Hold"), QStringLiteral("Focus"), 4)}});
    // Repeats the "Fitness" category of the first pack, so the category chips have to merge the
    // two. Its single directive makes index 0 in this pack unambiguous.
    engine->addPack(
        OrderPack{.id = QStringLiteral("evening"),
                  .title = QStringLiteral("Evening"),
                  .createdAt = recordTime(),
                  .orders = {item(QStringLiteral("plank"), QStringLiteral("Plank"), QStringLiteral("Fitness"), 3)}});
    // Must show up nowhere: a third entry in the pack selector or a "Secret" chip would mean that
    // disabled packs are being offered.
    engine->addPack(
        OrderPack{.id = QStringLiteral("off"),
                  .title = QStringLiteral("Switched Off"),
                  .createdAt = recordTime(),
                  .isEnabled = false,
                  .orders = {item(QStringLiteral("x"), QStringLiteral("Hidden"), QStringLiteral("Secret"), 1)}});
    _sam = PartnerContact{.id = QStringLiteral("sam"),
                          .displayName = QStringLiteral("Sam"),
                          .pairingCode = QStringLiteral("SAMS-0001"),
                          .pairingSecret = QStringLiteral("secret-sam")};
    _services->partners()->addContact(_sam);
    // The active partner is the preselected recipient in the Director's form, and the rules saved
    // from the Player's form carry this partner too.
    _services->partners()->setActivePartner(_sam.id);
    _window = std::make_unique<QWidget>();
    // The layout installs itself on the window, which owns it. The test of the dashboards adds its
    // views through it.
    new QVBoxLayout(_window.get());
    ScreenFixture::showAt(_window.get(), 900, 1400);
}

// The widgets in the window hold pointers to the services, so they have to be destroyed before the
// fixture.
void TestScheduleDialog::cleanup() {
    _window.reset();
    _fixture.reset();
}

// Opens the dialog for either role through the same factory and returns its form, or null if the
// factory refuses. The form belongs to the dialog, so the pointer is good only while that dialog
// lives.
ScheduleOrderDialog* TestScheduleDialog::open(bool director) {
    if (!ScreenFactories::openScheduleDialog(_window.get(), _services, director ? AppRole::director : AppRole::player))
        return nullptr;
    // Lets pending layout and show events run, so the widgets have their places before a test
    // clicks on them.
    QApplication::processEvents();
    return content();
}

ScheduleOrderDialog* TestScheduleDialog::content() const {
    auto* dialog = topPanel<DraggableDialog>(_window.get());
    return dialog ? qobject_cast<ScheduleOrderDialog*>(dialog->content()) : nullptr;
}

// Due at 11:00, since the clock stands at 10:00. It goes straight to the schedule service, without
// the form, and belongs before open() so that the dialog starts with one rule in its list.
void TestScheduleDialog::addMorningRule() {
    ScheduledOrderRule rule;
    rule.title = QStringLiteral("Morning");
    rule.targetType = ScheduleTargetType::directorDispatch;
    rule.frequency = RepeatFrequency::daily;
    rule.specificScheduledTime = _fixture->clock.now().addSecs(3600);
    _services->schedule()->addRule(ScheduledOrderRule::create(rule, _fixture->clock.now()));
}

// Opens the picker from the form, selects the day in the calendar and confirms. The form takes the
// date only on OK. A check that fails in here leaves just this helper, and the calling test runs
// on.
void TestScheduleDialog::pickDate(ScheduleOrderDialog* dialog, const QDate& date) {
    CLICK_AS(QPushButton, dialog, "scheduleDateButton");
    auto* picker = topPanel<ScheduleDatePicker>(_window.get());
    QVERIFY(picker);
    picker->calendar()->setSelectedDate(date);
    CLICK_AS(QPushButton, picker, "scheduleDateOk");
}

// Takes the button as an argument because the trigger time, the window's start and the window's
// end each have their own button but open the same kind of picker.
void TestScheduleDialog::pickTime(QPushButton* button, const QTime& time) {
    QTest::mouseClick(button, Qt::LeftButton);
    auto* picker = topPanel<ScheduleTimePicker>(_window.get());
    QVERIFY(picker);
    picker->editor()->setTime(time);
    CLICK_AS(QPushButton, picker, "scheduleTimeOk");
}

// An empty string stands for no notice, so a comparison with the expected text fails cleanly.
QString TestScheduleDialog::notice() const {
    FloatingNotice* current = FloatingNotice::current(_window.get());
    return current ? current->text() : QString();
}

// Opens each form from the dashboard the user would start at, and closes it once through the
// dialog and once through its own Cancel button. Neither way may leave a rule behind.
void TestScheduleDialog::dashboardsOpenTheirForms() {
    auto* director = new DirectorDashboardView(_services, _window.get());
    // The dashboard has to sit inside _window, because the dialog is looked up in the overlay of
    // that window.
    _window->layout()->addWidget(director);
    CLICK_AS(QPushButton, director, "dashboardSchedule");
    auto* dialog = topPanel<DraggableDialog>(_window.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Director: Schedule Directives"));
    QCOMPARE(dialog->requestedWidth(), 580);
    ScheduleOrderDialog* form = content();
    QVERIFY(form && form->isDirectorForm());
    QCOMPARE(form->rulesTabText(), QStringLiteral("Active Rules (0)"));
    QVERIFY(form->findChild<QWidget*>("scheduleRecipientSelect")->isVisible());
    // Both forms contain the same widgets and hide those that do not apply. The chip therefore
    // exists in the Director's form too, and visibility is what has to be checked, not presence.
    QVERIFY(!form->findChild<Chip*>("scheduleModeWindow")->isVisible());
    dialog->attemptClose();
    QVERIFY(!dialog->isOpen());
    QVERIFY(_services->schedule()->rules().isEmpty());
    // Removed at once rather than later, which also takes it out of the layout and leaves the
    // window to the Player's dashboard.
    delete director;

    auto* player = new PlayerDashboardView(_services, _window.get());
    _window->layout()->addWidget(player);
    CLICK_AS(QPushButton, player, "scheduleOrderButton");
    // The Director's dialog was closed above and is skipped even if it is still in the overlay's
    // list, so this finds the newly opened one.
    dialog = topPanel<DraggableDialog>(_window.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Player: Schedule Orders"));
    form = content();
    QVERIFY(form && !form->isDirectorForm());
    QVERIFY(form->findChild<Chip*>("scheduleModeWindow")->isVisible());
    QVERIFY(!form->findChild<QWidget*>("scheduleRecipientSelect")->isVisible());
    QVERIFY(!form->findChild<QWidget*>("scheduleSourceRandom")->isVisible());
    // The defaults: today, an hour from now, every day, the window 3 to 9 PM.
    QCOMPARE(form->findChild<QPushButton*>("scheduleDateButton")->text(), QStringLiteral("12/15/2026"));
    QCOMPARE(form->findChild<QPushButton*>("scheduleTimeButton")->text(), QStringLiteral("11:00 AM"));
    QCOMPARE(form->findChild<QComboBox*>("scheduleRepeatSelect")->currentText(), QStringLiteral("Every Day"));
    QCOMPARE(form->findChild<QLabel*>("scheduleTierBadge")->text(), QStringLiteral("Tier 1 \u2013 Tier 5"));
    CLICK_AS(QPushButton, form, "scheduleCancel");
    QVERIFY(!dialog->isOpen());
    QVERIFY(_services->schedule()->rules().isEmpty());
}

void TestScheduleDialog::ruleFromEachForm_data() {
    QTest::addColumn<bool>("director");
    QTest::addColumn<bool>("specific");
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("lowTier");
    QTest::addColumn<int>("highTier");
    QTest::addColumn<bool>("window");
    // The order is once, hourly, daily, weekly, from 0 to 3. The same number is later compared
    // with the saved frequency.
    QTest::addColumn<int>("frequency");  // index in the repeat selector
    QTest::addColumn<int>("recipient");  // index in the recipient selector, -1 keeps the active partner
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("partnerId");
    QTest::addColumn<QString>("partnerName");
    QTest::addColumn<QDateTime>("next");

    // Every row enters this date and time, but only the rules with a fixed time trigger on it. It
    // is five days ahead, so the first trigger is the chosen moment itself, whatever the repeat.
    const QDateTime dec20 = QDateTime(QDate(2026, 12, 20), QTime(19, 30));
    QTest::newRow("director random, all, daily, active partner")
        << true << false << "" << 1 << 5 << false << 2 << -1 << ""
        << "Scheduled Random Directive"
        << "sam"
        << "Sam" << dec20;
    // Recipient 1 is Sam, picked explicitly this time, with the same result as the default. The
    // category goes into the generated title in place of "Directive".
    QTest::newRow("director random, category and tiers, hourly")
        << true << false << "Focus" << 3 << 4 << false << 1 << 1 << ""
        << "Scheduled Random Focus"
        << "sam"
        << "Sam" << dec20;
    // Recipient 0 is this device, which is stored under the reserved id "__self__" and not under
    // that of a contact.
    QTest::newRow("director specific, once, to this device") << true << true << "" << 1 << 5 << false << 0 << 0 << ""
                                                             << "Scheduled: Plank"
                                                             << "__self__"
                                                             << "Myself (This Device)" << dec20;
    // A typed name replaces the generated title, and the spaces around it are trimmed.
    QTest::newRow("director specific, weekly, named")
        << true << true << "" << 1 << 5 << false << 3 << 1 << " Sunday Plank "
        << "Sunday Plank"
        << "sam"
        << "Sam" << dec20;
    // The Player's title is built from the category and the chosen time: 19:30 is shown as 7:30
    // PM. Both ends of the tier range are set to 2.
    QTest::newRow("player time, category, weekly") << false << false << "Fitness" << 2 << 2 << false << 3 << -1 << ""
                                                   << "Scheduled: Fitness (7:30 PM)"
                                                   << "sam"
                                                   << "Sam" << dec20;
    // Without a category the title falls back to "Directive".
    QTest::newRow("player time, all, once") << false << false << "" << 1 << 5 << false << 0 << -1 << ""
                                            << "Scheduled: Directive (7:30 PM)"
                                            << "sam"
                                            << "Sam" << dec20;
    // A window that ends before it starts runs into the next day; now (10:00)
    // is before its start, so it opens tonight at 10 PM.
    QTest::newRow("player window, hourly") << false << false << "Focus" << 4 << 5 << true << 1 << -1 << ""
                                           << "Surprise Window (10:00 PM \u2013 2:00 AM)"
                                           << "sam"
                                           << "Sam" << QDateTime(QDate(2026, 12, 15), QTime(22, 0));
    // Has the same window as the row above, so the first trigger is again 10 PM today, although
    // the repeat is daily and the title was typed.
    QTest::newRow("player window, daily, named") << false << false << "" << 1 << 5 << true << 2 << -1 << "Night Watch"
                                                 << "Night Watch"
                                                 << "sam"
                                                 << "Sam" << QDateTime(QDate(2026, 12, 15), QTime(22, 0));
}

// Fills in the form as the row says, saves, and compares the one stored rule field by field. The
// steps follow the form's dependencies: the source is chosen before the pack, the pack before the
// directive, and the window mode before its times.
void TestScheduleDialog::ruleFromEachForm() {
    QFETCH(bool, director);
    QFETCH(bool, specific);
    QFETCH(QString, category);
    QFETCH(int, lowTier);
    QFETCH(int, highTier);
    QFETCH(bool, window);
    QFETCH(int, frequency);
    QFETCH(int, recipient);
    QFETCH(QString, protocol);
    QFETCH(QString, title);
    QFETCH(QString, partnerId);
    QFETCH(QString, partnerName);
    QFETCH(QDateTime, next);

    ScheduleOrderDialog* dialog = open(director);
    QVERIFY(dialog);
    // The window always starts at its first moment, so the trigger is known.
    dialog->randomSource = [](quint32) { return 0u; };
    if (specific) {
        CLICK_AS(Chip, dialog, "scheduleSourceSpecific");
        // Index 1 is the "Evening" pack, since the disabled pack is not listed. Changing the pack
        // refills the directive selector, so the directive can be chosen only after this.
        choose(dialog->findChild<QComboBox*>("schedulePackSelect"), 1);
        auto* directives = dialog->findChild<QComboBox*>("scheduleDirectiveSelect");
        QVERIFY(directives->isVisible());
        QCOMPARE(directives->count(), 1);
        QCOMPARE(directives->itemText(0), QStringLiteral("Plank (1m 30s Action) \u2022 +12 Tok"));
        choose(directives, 0);
    } else {
        if (!category.isEmpty())
            QTest::mouseClick(categoryChip(dialog, category), Qt::LeftButton);
        dialog->findChild<RangeSlider*>("scheduleTierSlider")->setValues(lowTier, highTier);
        QCOMPARE(dialog->findChild<QLabel*>("scheduleTierLow")->text(), QStringLiteral("Tier %1").arg(lowTier));
    }
    // A row with -1 leaves the selector alone. The Player's rows have to do so, because that form
    // hides the selector.
    if (recipient >= 0)
        choose(dialog->findChild<QComboBox*>("scheduleRecipientSelect"), recipient);
    if (window) {
        CLICK_AS(Chip, dialog, "scheduleModeWindow");
        QVERIFY(dialog->findChild<QWidget*>("scheduleWindowBox")->isVisible());
        QVERIFY(!dialog->findChild<QWidget*>("scheduleDateButton")->isVisible());
        pickTime(dialog->findChild<QPushButton*>("scheduleWindowStart"), QTime(22, 0));
        pickTime(dialog->findChild<QPushButton*>("scheduleWindowEnd"), QTime(2, 0));
        QCOMPARE(dialog->findChild<QPushButton*>("scheduleWindowStart")->text(), QStringLiteral("Start: 10:00 PM"));
    }
    // The date and time are entered in window mode as well. The rule keeps them in its scheduled
    // time, but its trigger then comes from the window.
    pickDate(dialog, QDate(2026, 12, 20));
    pickTime(dialog->findChild<QPushButton*>("scheduleTimeButton"), QTime(19, 30));
    choose(dialog->findChild<QComboBox*>("scheduleRepeatSelect"), frequency);
    // An empty name types nothing, which leaves the title to be generated from the other fields.
    QTest::keyClicks(dialog->findChild<QLineEdit*>("scheduleProtocolName"), protocol);
    CLICK_AS(QPushButton, dialog, "scheduleSave");

    // No form on top any more means that saving has closed the dialog.
    QVERIFY(!content());
    // A copy of the service's list, so the reference to its first rule below stays valid for the
    // rest of the test.
    const QList<ScheduledOrderRule> rules = _services->schedule()->rules();
    QCOMPARE(rules.size(), 1);
    const ScheduledOrderRule& rule = rules.first();
    QCOMPARE(rule.title, title);
    QCOMPARE(rule.targetType, director ? ScheduleTargetType::directorDispatch : ScheduleTargetType::playerSelfDraw);
    QCOMPARE(rule.timingMode, window ? ScheduleTimingMode::randomWindow : ScheduleTimingMode::specificTime);
    // Works because the selector lists the repeats in the order of the enum's values. Reordering
    // either one alone would save the wrong repeat.
    QCOMPARE(int(rule.frequency), frequency);
    QCOMPARE(rule.specificScheduledTime, std::optional<QDateTime>(QDateTime(QDate(2026, 12, 20), QTime(19, 30))));
    // The window hours are stored in every rule, used or not. Without window mode they keep the
    // form's defaults of 15 and 21, that is 3 PM to 9 PM.
    QCOMPARE(rule.windowStartHour, std::optional<int>(window ? 22 : 15));
    QCOMPARE(rule.windowEndHour, std::optional<int>(window ? 2 : 21));
    QCOMPARE(rule.windowStartMinute, std::optional<int>(0));
    QCOMPARE(rule.isSpecificOrder, specific);
    QCOMPARE(rule.specificOrder.has_value(), specific);
    if (specific)
        QCOMPARE(rule.specificOrder->id, QStringLiteral("plank"));
    // A rule for a specific order has no category filter, and neither does a random one left on
    // all categories. Both are stored as no value, not as an empty text.
    QCOMPARE(rule.categoryFilter, specific || category.isEmpty() ? std::nullopt : std::optional<QString>(category));
    // The rows with a specific order never touch the slider, so their rules keep the full range
    // from 1 to 5.
    QCOMPARE(rule.minTier, qint64(specific ? 1 : lowTier));
    QCOMPARE(rule.maxTier, qint64(specific ? 5 : highTier));
    QCOMPARE(rule.targetPartnerId, std::optional<QString>(partnerId));
    QCOMPARE(rule.targetPartnerName, std::optional<QString>(partnerName));
    // A rule for this device has a partner code that is present but empty, which is not the same
    // as having none.
    QCOMPARE(rule.targetPartnerCode,
             std::optional<QString>(partnerId == QStringLiteral("sam") ? QStringLiteral("SAMS-0001") : QString()));
    QVERIFY(rule.isEnabled);
    QCOMPARE(rule.createdAt, _fixture->clock.now());
    QCOMPARE(rule.nextTriggerTime, next);
    // 20 December is neither today nor tomorrow, so the notice gives the date. Nearer triggers are
    // worded "Today at" or "Tomorrow at".
    const QString detail = window ? QStringLiteral("Surprise window active (%1)")
                                        .arg(rule.windowStartHour == 22 ? QStringLiteral("10:00 PM \u2013 2:00 AM")
                                                                        : QStringLiteral("3:00 PM \u2013 9:00 PM"))
                                  : QStringLiteral("Next trigger: 12/20 at 7:30 PM");
    QCOMPARE(notice(), QStringLiteral("Saved schedule \"%1\"! %2").arg(title, detail));
}

// A rule for a specific order cannot be saved until a directive is chosen. That is tried twice: in
// the fresh form, and after a change of pack has thrown away an earlier choice.
void TestScheduleDialog::specificOrderNeedsADirective() {
    ScheduleOrderDialog* dialog = open(true);
    CLICK_AS(Chip, dialog, "scheduleSourceSpecific");
    auto* packs = dialog->findChild<QComboBox*>("schedulePackSelect");
    auto* directives = dialog->findChild<QComboBox*>("scheduleDirectiveSelect");
    QCOMPARE(packs->count(), 2);
    QCOMPARE(packs->currentText(), QStringLiteral("Drills"));
    QVERIFY(directives->isVisible());
    // A pack is preselected but no directive is, so the refusal below is what a user meets who
    // saves straight away.
    QCOMPARE(directives->currentIndex(), -1);
    QVERIFY(!dialog->findChild<QWidget*>("scheduleCategoryChips")->isVisible());

    CLICK_AS(QPushButton, dialog, "scheduleSave");
    QCOMPARE(notice(), QStringLiteral("Please select an order to schedule."));
    QCOMPARE(FloatingNotice::current(_window.get())->durationMs(), 4000);
    // A refused save leaves the form open, so the user can complete it.
    QVERIFY(content());

    // Another pack clears the chosen directive.
    choose(directives, 1);
    QCOMPARE(dialog->draft().chosenDirective->id, QStringLiteral("hold"));
    choose(packs, 1);
    // "Focus Hold" belongs to the first pack. Keeping it after the switch would save a directive
    // that the selector no longer lists.
    QVERIFY(!dialog->draft().chosenDirective);
    QCOMPARE(directives->currentIndex(), -1);
    QCOMPARE(directives->itemText(0), QStringLiteral("Plank (1m 30s Action) \u2022 +12 Tok"));
    // Takes down the first notice, so the check below can be met only by a notice that the second
    // attempt raises.
    FloatingNotice::current(_window.get())->dismiss();
    CLICK_AS(QPushButton, dialog, "scheduleSave");
    QCOMPARE(notice(), QStringLiteral("Please select an order to schedule."));
    QVERIFY(_services->schedule()->rules().isEmpty());
}

// Covers the random and specific source, the category filter, the recipients and the tier range,
// reading the form's draft next to the widgets so that the two cannot drift apart unnoticed.
void TestScheduleDialog::sourceChipsAndCategoriesFromEnabledPacks() {
    ScheduleOrderDialog* dialog = open(true);
    auto* random = dialog->findChild<Chip*>("scheduleSourceRandom");
    auto* specific = dialog->findChild<Chip*>("scheduleSourceSpecific");
    QVERIFY(random->isChecked() && !specific->isChecked());
    // A tap on the selected chip switches to the other source.
    QTest::mouseClick(random, Qt::LeftButton);
    // The two chips show one yes-or-no value, so a click on either one flips it. The first click
    // turned random into specific, and the next one turns it back.
    QVERIFY(dialog->draft().specificOrderSource);
    QVERIFY(!random->isChecked() && specific->isChecked());
    QTest::mouseClick(specific, Qt::LeftButton);
    QVERIFY(!dialog->draft().specificOrderSource);
    QVERIFY(random->isChecked());

    QCOMPARE(dialog->categories(), (QStringList{QStringLiteral("Fitness"), QStringLiteral("Focus")}));
    // Three chips: all, Fitness and Focus. Fitness occurs in both enabled packs but counts once,
    // and the disabled pack's category is absent.
    QCOMPARE(dialog->findChildren<Chip*>("scheduleCategoryChip").size(), 3);
    Chip* all = categoryChip(dialog, {});
    Chip* focus = categoryChip(dialog, QStringLiteral("Focus"));
    QVERIFY(all->isChecked());
    QTest::mouseClick(all, Qt::LeftButton);  // stays chosen
    QVERIFY(all->isChecked() && !dialog->draft().categoryFilter);
    QTest::mouseClick(focus, Qt::LeftButton);
    QCOMPARE(dialog->draft().categoryFilter, std::optional<QString>(QStringLiteral("Focus")));
    QVERIFY(!all->isChecked());
    QTest::mouseClick(focus, Qt::LeftButton);  // tapped again: no filter
    QVERIFY(!dialog->draft().categoryFilter);
    QVERIFY(all->isChecked());

    // The recipients: this device, then the unblocked contacts; the active partner shown.
    auto* recipients = dialog->findChild<QComboBox*>("scheduleRecipientSelect");
    QCOMPARE(recipients->count(), 2);
    QCOMPARE(recipients->itemText(0), QStringLiteral("Myself (This Device)"));
    QCOMPARE(recipients->itemText(1), QStringLiteral("Sam (SAMS-0001)"));
    // Sam stands at index 1 and is the active partner, so the preselection follows that partner
    // and is not simply the first entry.
    QCOMPARE(recipients->currentIndex(), 1);

    // The tier ends may meet.
    dialog->findChild<RangeSlider*>("scheduleTierSlider")->setValues(3, 3);
    QCOMPARE(dialog->findChild<QLabel*>("scheduleTierBadge")->text(), QStringLiteral("Tier 3 \u2013 Tier 3"));
    QCOMPARE(dialog->draft().minTier, 3);
    QCOMPARE(dialog->draft().maxTier, 3);
}

// Leaves a date picker by Cancel and a time picker by closing it, and neither may change the
// draft. After that it confirms values that lie in the past.
void TestScheduleDialog::pickersBoundsAndCancel() {
    ScheduleOrderDialog* dialog = open(false);
    CLICK_AS(QPushButton, dialog, "scheduleDateButton");
    auto* datePicker = topPanel<ScheduleDatePicker>(_window.get());
    QVERIFY(datePicker);
    QCOMPARE(datePicker->calendar()->selectedDate(), QDate(2026, 12, 15));
    // The calendar reaches from yesterday, 14 December, to the same day next year. Yesterday being
    // allowed is what lets a past date be picked further down.
    QCOMPARE(datePicker->calendar()->minimumDate(), QDate(2026, 12, 14));
    QCOMPARE(datePicker->calendar()->maximumDate(), QDate(2027, 12, 15));
    datePicker->calendar()->setSelectedDate(QDate(2027, 1, 2));
    CLICK_AS(QPushButton, datePicker, "scheduleDateCancel");
    QVERIFY(!datePicker->isOpen());
    // The calendar already had 2 January selected, yet the draft still holds today, because the
    // selection is handed over on OK only.
    QCOMPARE(dialog->draft().date, QDate(2026, 12, 15));

    CLICK_AS(QPushButton, dialog, "scheduleTimeButton");
    auto* timePicker = topPanel<ScheduleTimePicker>(_window.get());
    QVERIFY(timePicker);
    QCOMPARE(timePicker->selectedTime(), QTime(11, 0));
    timePicker->editor()->setTime(QTime(0, 30));
    timePicker->attemptClose();
    QCOMPARE(dialog->draft().timeOfDay, QTime(11, 0));

    // A date already past (yesterday) is accepted; the trigger moves on to
    // the next occurrence of the time of day.
    pickDate(dialog, QDate(2026, 12, 14));
    pickTime(dialog->findChild<QPushButton*>("scheduleTimeButton"), QTime(0, 30));
    QCOMPARE(dialog->findChild<QPushButton*>("scheduleDateButton")->text(), QStringLiteral("12/14/2026"));
    QCOMPARE(dialog->findChild<QPushButton*>("scheduleTimeButton")->text(), QStringLiteral("12:30 AM"));
    CLICK_AS(QPushButton, dialog, "scheduleSave");
    QCOMPARE(_services->schedule()->rules().size(), 1);
    // 00:30 has already passed on the 14th, and on the 15th as well since it is 10:00 now. The
    // default daily repeat therefore triggers first at 00:30 on the 16th, which the notice calls
    // tomorrow.
    QCOMPARE(_services->schedule()->rules().first().nextTriggerTime, QDateTime(QDate(2026, 12, 16), QTime(0, 30)));
    QCOMPARE(notice(), QStringLiteral("Saved schedule \"Scheduled: Directive (12:30 AM)\"! Next trigger: Tomorrow at "
                                      "12:30 AM"));
}

// Works through the cards on the Director's tab and checks after each click that the service, the
// card and the tab's count agree.
void TestScheduleDialog::rulesTabPauseResumeDelete() {
    ScheduleService* schedule = _services->schedule();
    const QDateTime now = _fixture->clock.now();
    // Adds a daily rule due the given number of seconds after 10:00 and returns it as stored, so
    // the test can use its id to find the card.
    auto make = [&](const QString& title, ScheduleTargetType type, qint64 offsetSeconds) {
        ScheduledOrderRule rule;
        rule.title = title;
        rule.targetType = type;
        rule.frequency = RepeatFrequency::daily;
        rule.specificScheduledTime = now.addSecs(offsetSeconds);
        rule.targetPartnerName = QStringLiteral("Sam");
        rule = ScheduledOrderRule::create(rule, now);
        schedule->addRule(rule);
        return rule;
    };
    const ScheduledOrderRule first = make(QStringLiteral("Morning"), ScheduleTargetType::directorDispatch, 3600);
    const ScheduledOrderRule second = make(QStringLiteral("Evening"), ScheduleTargetType::directorDispatch, 5 * 3600);
    // Belongs to the Player, so the Director's tab must count 2 of the 3 rules. It also has to
    // survive when both of the Director's rules are deleted.
    make(QStringLiteral("Mine"), ScheduleTargetType::playerSelfDraw, 60);

    ScheduleOrderDialog* dialog = open(true);
    auto* rulesTab = dialog->findChild<QPushButton*>("scheduleTabRules");
    QCOMPARE(rulesTab->text(), QStringLiteral("Active Rules (2)"));
    QTest::mouseClick(rulesTab, Qt::LeftButton);
    QCOMPARE(dialog->currentTab(), 1);
    QVERIFY(!dialog->findChild<QWidget*>("scheduleCreatePage")->isVisible());
    ScheduleRuleList* list = dialog->ruleList();
    QVERIFY(list->isVisible());
    QCOMPARE(list->cards().size(), 2);
    ScheduleRuleCard* card = list->card(first.id);
    QVERIFY(card);
    QCOMPARE(card->findChild<QLabel*>("ruleTitle")->text(), QStringLiteral("Morning"));
    // The rule sets neither tiers nor an order, so the line shows the default range from 1 to 5.
    QCOMPARE(card->findChild<QLabel*>("ruleTarget")->text(), QStringLiteral("Dispatch Random Tier 1\u20135 to Sam"));
    QCOMPARE(card->frequencyChip()->text(), QStringLiteral("Every Day"));
    QCOMPARE(card->timingChip()->text(), QStringLiteral("11:00 AM"));
    QCOMPARE(card->statusChip()->text(), QStringLiteral("Next: Today at 11:00 AM"));

    // Pause: the service first, then the card shows it, reused in place.
    QTest::mouseClick(card->enabledSwitch(), Qt::LeftButton);
    QVERIFY(!schedule->rules().first().isEnabled);
    // Compares pointers: the card must be the same widget as before the click. The test goes on
    // using this pointer, which would dangle if the list rebuilt its cards.
    QCOMPARE(list->card(first.id), card);
    QCOMPARE(card->statusChip()->text(), QStringLiteral("Paused"));
    QCOMPARE(card->statusChip()->chipAccent(), Accent::grey);
    QVERIFY(!card->enabledSwitch()->isChecked());

    // Resumed after its time passed: a fresh trigger, tomorrow at the same time.
    _fixture->clock.set(now.addSecs(2 * 3600));
    // The clock now reads 12:00, an hour past the rule's 11:00. Resuming with the old trigger
    // would leave the rule overdue, so it has to move to 11:00 the next day.
    QTest::mouseClick(card->enabledSwitch(), Qt::LeftButton);
    QVERIFY(schedule->rules().first().isEnabled);
    QCOMPARE(schedule->rules().first().nextTriggerTime, QDateTime(QDate(2026, 12, 16), QTime(11, 0)));
    QCOMPARE(card->statusChip()->text(), QStringLiteral("Next: Tomorrow at 11:00 AM"));

    // The bin deletes at once; the count and the list follow.
    QTest::mouseClick(list->card(second.id)->deleteButton(), Qt::LeftButton);
    // Counts the Director's rules alone, because the service still holds the Player's rule as
    // well.
    QCOMPARE(schedule->directorRules().size(), 1);
    QCOMPARE(rulesTab->text(), QStringLiteral("Active Rules (1)"));
    QCOMPARE(list->cards().size(), 1);
    QVERIFY(!list->card(second.id));
    QCOMPARE(dialog->currentTab(), 1);
    QVERIFY(content());

    QTest::mouseClick(card->deleteButton(), Qt::LeftButton);
    QCOMPARE(rulesTab->text(), QStringLiteral("Active Rules (0)"));
    QVERIFY(list->findChild<QWidget*>("scheduleRulesEmpty")->isVisible());
    // Emptying the Director's tab must not touch the rules of the other role.
    QCOMPARE(schedule->playerRules().size(), 1);
}

// The two tabs differ in height; the dialog does not jump when the user switches between them.
void TestScheduleDialog::switchingTabsKeepsTheDialogInPlace() {
    addMorningRule();
    ScheduleOrderDialog* dialog = open(true);
    auto* panel = topPanel<DraggableDialog>(_window.get());
    QApplication::processEvents();
    // Taken after the pending events have run, so it is the settled position and size that both
    // later checks compare with.
    const QRect onCreate = panel->geometry();
    CLICK_AS(QPushButton, dialog, "scheduleTabRules");
    QApplication::processEvents();
    QVERIFY(dialog->ruleList()->isVisible());
    QCOMPARE(panel->geometry(), onCreate);
    CLICK_AS(QPushButton, dialog, "scheduleTabCreate");
    QApplication::processEvents();
    QVERIFY(dialog->findChild<QWidget*>("scheduleCreatePage")->isVisible());
    QCOMPARE(panel->geometry(), onCreate);
}

// The rules tab holds the create form's height: a short list starts under the
// tabs, with the spare room below it, not centred in blank space.
void TestScheduleDialog::theRulesStartAtTheTopOfTheirTab() {
    addMorningRule();
    ScheduleOrderDialog* dialog = open(true);
    CLICK_AS(QPushButton, dialog, "scheduleTabRules");
    ScheduleRuleList* list = dialog->ruleList();
    auto* scroller = list->findChild<QScrollArea*>("scheduleRulesScroller");
    // The scroll area may become visible only after the tab switch has been laid out, so this
    // waits instead of checking once.
    QTRY_VERIFY(scroller->isVisible());
    QApplication::processEvents();
    // Makes sure that there is spare room to begin with. If the list were no taller than the
    // scroller, the position check below would pass even with centred content.
    QVERIFY2(list->height() > scroller->height() + 100,
             qPrintable(QStringLiteral("%1 / %2").arg(list->height()).arg(scroller->height())));
    // Measured in the list's own coordinates, where 0 is its top edge.
    QCOMPARE(scroller->mapTo(list, QPoint(0, 0)).y(), 0);

    // With no rule, the empty box takes the same place.
    QTest::mouseClick(list->card(_services->schedule()->directorRules().first().id)->deleteButton(), Qt::LeftButton);
    auto* empty = list->findChild<QWidget*>("scheduleRulesEmpty");
    QTRY_VERIFY(empty->isVisible());
    QApplication::processEvents();
    // The rule has just been deleted, and the box that replaces it has to start at the same top
    // edge.
    QCOMPARE(empty->mapTo(list, QPoint(0, 0)).y(), 0);
}

// In the narrowest window the two tab labels do not fit side by side: the tabs
// stand one above the other, each the full width, and show their whole labels.
void TestScheduleDialog::tabsStackInANarrowWindowAndKeepTheirWholeLabels() {
    ScheduleOrderDialog* dialog = open(false);
    auto* create = dialog->findChild<QPushButton*>("scheduleTabCreate");
    auto* rules = dialog->findChild<QPushButton*>("scheduleTabRules");
    QCOMPARE(create->text(), QStringLiteral("Create Schedule"));
    // Type as large as a theme may set it for buttons.
    for (QPushButton* tab : {create, rules}) {
        QFont large = tab->font();
        large.setPixelSize(24);
        large.setBold(true);
        tab->setFont(large);
    }
    _window->resize(360, 780);
    // A resize sets off layout work that can queue more of the same, so a single pass may stop
    // halfway. A few rounds let the tabs reach their final arrangement.
    for (int round = 0; round < 5; ++round)
        QApplication::processEvents();
    QCOMPARE(create->text(), QStringLiteral("Create Schedule"));
    QCOMPARE(rules->text(), QStringLiteral("Active Rules (0)"));
    // Measures the whole label in the button's own enlarged font. If it is narrower than the
    // button, nothing has to be cut off. Together with the text checks above, this rules out a
    // shortened label.
    for (QPushButton* tab : {create, rules})
        QVERIFY2(tab->fontMetrics().horizontalAdvance(tab->text()) < tab->width(), qPrintable(tab->text()));
    QVERIFY2(
        rules->geometry().top() > create->geometry().bottom(),
        qPrintable(QStringLiteral("create %1, rules %2").arg(create->geometry().top()).arg(rules->geometry().top())));
    QCOMPARE(rules->geometry().left(), create->geometry().left());
    QCOMPARE(create->accessibleName(), QStringLiteral("Create Schedule"));
    QCOMPARE(dialog->rulesTabText(), QStringLiteral("Active Rules (0)"));
    // A wide window keeps them side by side.
    _window->resize(900, 1400);
    for (int round = 0; round < 5; ++round)
        QApplication::processEvents();
    QCOMPARE(create->text(), QStringLiteral("Create Schedule"));
    // Equal tops mean one row again, so the stacking has to be undone when room returns, even with
    // the enlarged font still set.
    QCOMPARE(rules->geometry().top(), create->geometry().top());
    QVERIFY(rules->geometry().left() > create->geometry().right());
}

// Pins the two-hour limit from both sides. At 1 hour 59 minutes the chip is orange, and at exactly
// 2 hours it is already grey.
void TestScheduleDialog::statusChipColourOnTheCard() {
    ScheduleService* schedule = _services->schedule();
    const QDateTime now = _fixture->clock.now();
    ScheduledOrderRule soon;
    soon.title = QStringLiteral("Soon");
    soon.targetType = ScheduleTargetType::playerSelfDraw;
    soon.nextTriggerTime = now.addSecs(2 * 3600 - 60);
    soon = ScheduledOrderRule::create(soon, now);
    // Copied after create(), so each copy would share the first rule's id. The ids are replaced
    // because the list finds its cards by id.
    ScheduledOrderRule later = soon;
    later.id = QStringLiteral("later");
    later.nextTriggerTime = now.addSecs(2 * 3600);
    // Keeps the trigger 1 hour 59 minutes away, which would be orange for a fixed time. The purple
    // expected below shows that window mode takes precedence over nearness.
    ScheduledOrderRule window = soon;
    window.id = QStringLiteral("window");
    window.timingMode = ScheduleTimingMode::randomWindow;
    schedule->addRule(soon);
    schedule->addRule(later);
    schedule->addRule(window);

    ScheduleOrderDialog* dialog = open(false);
    CLICK_AS(QPushButton, dialog, "scheduleTabRules");
    ScheduleRuleList* list = dialog->ruleList();
    QCOMPARE(list->card(soon.id)->statusChip()->chipAccent(), Accent::orange);
    QCOMPARE(list->card(later.id)->statusChip()->chipAccent(), Accent::grey);
    QCOMPARE(list->card(window.id)->statusChip()->chipAccent(), Accent::purple);
    QCOMPARE(list->card(window.id)->statusChip()->text(), QStringLiteral("Surprise Window Active"));
    // The orange chip carries the orange accent colour itself.
    QCOMPARE(list->card(soon.id)->statusChip()->effectiveAccent(), DirectorPalette::colour(Accent::orange));
}

// Saves one rule from each form, then moves the manual clock and asks the service for due rules by
// hand. Nothing waits for real time to pass.
void TestScheduleDialog::savedRulesFireThroughTheService() {
    OrderEngine* engine = _services->engine();
    ScheduleService* schedule = _services->schedule();
    // Later counts are compared with this number, so the test does not depend on how many orders
    // are active at the start.
    const qsizetype before = engine->activeOrders().size();

    // The Player's rule: a self-draw narrowed to Focus at 10:30 today.
    ScheduleOrderDialog* dialog = open(false);
    // Focus Hold is the one directive in this category among the enabled packs, so the random draw
    // has a single possible result and can be checked by id.
    QTest::mouseClick(categoryChip(dialog, QStringLiteral("Focus")), Qt::LeftButton);
    pickTime(dialog->findChild<QPushButton*>("scheduleTimeButton"), QTime(10, 30));
    choose(dialog->findChild<QComboBox*>("scheduleRepeatSelect"), 0);
    CLICK_AS(QPushButton, dialog, "scheduleSave");

    // The Director's rule: "Kneel" to this device at 10:45 every day.
    dialog = open(true);
    CLICK_AS(Chip, dialog, "scheduleSourceSpecific");
    // The first pack is preselected, and its directive 0 is "Kneel".
    choose(dialog->findChild<QComboBox*>("scheduleDirectiveSelect"), 0);
    // Addressed to this device, so the dispatched order arrives in the same engine whose active
    // orders are counted below.
    choose(dialog->findChild<QComboBox*>("scheduleRecipientSelect"), 0);
    pickTime(dialog->findChild<QPushButton*>("scheduleTimeButton"), QTime(10, 45));
    CLICK_AS(QPushButton, dialog, "scheduleSave");
    QCOMPARE(schedule->rules().size(), 2);

    // One second early, which must not fire. The next check, at exactly 10:30, must.
    _fixture->clock.set(QDateTime(QDate(2026, 12, 15), QTime(10, 29, 59)));
    schedule->checkDueRules();
    QCOMPARE(engine->activeOrders().size(), before);

    _fixture->clock.set(QDateTime(QDate(2026, 12, 15), QTime(10, 30)));
    schedule->checkDueRules();
    QCOMPARE(engine->activeOrders().size(), before + 1);
    QCOMPARE(engine->activeOrders().first().order.id, QStringLiteral("hold"));
    QVERIFY(!schedule->playerRules().first().isEnabled);  // a one-time rule

    _fixture->clock.set(QDateTime(QDate(2026, 12, 15), QTime(10, 45)));
    schedule->checkDueRules();
    // Waits here, unlike after the self-draw above, because an order that is dispatched may reach
    // the engine only through the event loop.
    QTRY_COMPARE(engine->activeOrders().size(), before + 2);
    // The newest order comes first in the list, which is why first() was Focus Hold before and is
    // Kneel now.
    QCOMPARE(engine->activeOrders().first().order.title, QStringLiteral("Kneel"));
    const ScheduledOrderRule daily = schedule->directorRules().first();
    QVERIFY(daily.isEnabled);
    // A repeating rule stays enabled after firing and moves on by one day, while the one-time rule
    // above was switched off.
    QCOMPARE(daily.nextTriggerTime, QDateTime(QDate(2026, 12, 16), QTime(10, 45)));
}

// Generates main() with an application object for the widgets. The moc output has to follow,
// because the test class is declared in this .cpp file.
QTEST_MAIN(TestScheduleDialog)
#include "tst_schedule_dialog.moc"
