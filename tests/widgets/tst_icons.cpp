/*
 * Checks icon colours by counting or sampling pixels of rendered images. The role tests apply a
 * preset, draw, apply another and draw again without touching the icon in between, so a new colour
 * can only come from the icon following the theme. A fixed colour is put through a theme change to
 * show that it stays. The theme is shared by the whole application, so cleanup puts one preset
 * back after each row. The last test renders a list of icons by name and checks that they leave
 * enough ink.
 */
#include "core/theme/app_theme.h"
#include "core/theme/theme_role.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QToolButton>

// Icons drawn in a role of the theme follow a change of theme by themselves,
// on a button and in an icon label alike, and every icon the screens name is bundled.
class TestIcons : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void roleIconFollowsTheTheme_data();
    void roleIconFollowsTheTheme();
    void pixmapWithoutWidgetTakesTheCurrentTheme();
    void fixedColourIconKeepsItsColour();
    void bundledIconRenders_data();
    void bundledIconRenders();
};

namespace {

// Replaces the theme for the whole application, not for one widget.
void applyPreset(AppThemePreset preset) { ThemeColors::apply(AppThemes::getByPreset(preset).toThemeData()); }

// How many pixels of the button, as it is on screen, are exactly `colour`.
int pixelsOf(QWidget* widget, const QColor& colour) {
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour.rgba())
                ++count;
    return count;
}

QToolButton* iconButton(QWidget* parent, const QIcon& icon) {
    auto* button = new QToolButton(parent);
    // A 40 pixel icon in a 56 pixel button leaves a margin of 8 on each side. The parent owns the
    // button.
    button->setIconSize(QSize(40, 40));
    button->setIcon(icon);
    button->resize(56, 56);
    return button;
}

}  // namespace

// Runs after failed rows as well, so one row's theme does not leak into the next.
void TestIcons::cleanup() { applyPreset(AppThemePreset::obsidianCyberpunk); }

void TestIcons::roleIconFollowsTheTheme_data() {
    QTest::addColumn<ThemeRole>("role");
    QTest::addColumn<AppThemePreset>("before");
    QTest::addColumn<AppThemePreset>("after");
    QTest::newRow("text, dark to light") << ThemeRole::textPrimary << AppThemePreset::obsidianCyberpunk
                                         << AppThemePreset::discreetLight;
    QTest::newRow("secondary text") << ThemeRole::textSecondary << AppThemePreset::discreetLight
                                    << AppThemePreset::velvetCrimson;
    QTest::newRow("accent") << ThemeRole::primary << AppThemePreset::velvetCrimson << AppThemePreset::slateTerminal;
    QTest::newRow("danger") << ThemeRole::danger << AppThemePreset::minimalistNoir << AppThemePreset::discreetLight;
    QTest::newRow("on the accent") << ThemeRole::onPrimary << AppThemePreset::minimalistNoir
                                   << AppThemePreset::discreetLight;
}

void TestIcons::roleIconFollowsTheTheme() {
    QFETCH(ThemeRole, role);
    QFETCH(AppThemePreset, before);
    QFETCH(AppThemePreset, after);
    const QColor first = themeColour(AppThemes::getByPreset(before), role);
    const QColor second = themeColour(AppThemes::getByPreset(after), role);
    // With equal colours, the later checks for the new colour and for the absence of the old one
    // would contradict each other.
    QVERIFY2(first != second, "the two themes must differ in the role for the test to mean anything");

    applyPreset(before);
    QWidget window;
    window.resize(200, 80);
    QToolButton* button = iconButton(&window, Icons::icon(QStringLiteral("lock"), role));
    // A control without an icon: if the button's own background or frame held the colour, the
    // counts for the others would prove nothing.
    QToolButton* bare = iconButton(&window, QIcon());
    bare->move(60, 0);
    // The three widgets sit at x 0, 60 and 120, each 56 wide, so none covers another in the 200
    // pixel window.
    auto* label = new IconLabel(QStringLiteral("lock"), role, 40, &window);
    label->setFixedSize(56, 56);
    label->move(120, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(pixelsOf(bare, first), 0);  // the colour comes from the icon, not the button
    // A threshold, not an exact count, as the number of solid pixels varies with the display's
    // pixel ratio.
    QVERIFY(pixelsOf(button, first) > 100);
    QVERIFY(pixelsOf(label, first) > 100);

    // Neither the button nor the label is told of the change.
    applyPreset(after);
    QCOMPARE(pixelsOf(bare, second), 0);
    // The list type is spelled out because a QToolButton pointer and an IconLabel pointer give no
    // common type to deduce.
    for (QWidget* shown : std::initializer_list<QWidget*>{button, label}) {
        QVERIFY(pixelsOf(shown, second) > 100);
        // Not one pixel of the old colour may remain, which would betray a stale cached drawing.
        QCOMPARE(pixelsOf(shown, first), 0);
    }
}

void TestIcons::pixmapWithoutWidgetTakesTheCurrentTheme() {
    // Made once, before the loop applies a theme, so the role has to be looked up when a pixmap is
    // asked for and not when the icon is made.
    const QIcon icon = Icons::icon(QStringLiteral("lock"), ThemeRole::primary);
    for (const AppThemePreset preset : {AppThemePreset::velvetCrimson, AppThemePreset::slateTerminal}) {
        applyPreset(preset);
        const QImage image = icon.pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        // The point (8, 20) must lie in a solid part of the lock at 32 pixels. Another icon or
        // size would need another point. The ratio of 1.0 keeps the image at 32 by 32 on any
        // display.
        QCOMPARE(QColor::fromRgba(image.pixel(8, 20)), AppThemes::getByPreset(preset).primary);
    }
}

void TestIcons::fixedColourIconKeepsItsColour() {
    const QColor amber(0xFB, 0xBF, 0x24);
    const QIcon icon = Icons::icon(QStringLiteral("lock"), amber);
    // The theme changes after the icon is made and before it is drawn, the moment at which a role
    // icon would take the new colour.
    applyPreset(AppThemePreset::discreetLight);
    const QImage image = icon.pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(QColor::fromRgba(image.pixel(8, 20)), amber);
}

void TestIcons::bundledIconRenders_data() {
    QTest::addColumn<QString>("name");
    for (const char* name :
         {"lock_open", "volume_off", "music_note", "help_outline", "battery_saver", "fingerprint", "lock", "backspace"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestIcons::bundledIconRenders() {
    QFETCH(QString, name);
    // Checked first, so a name that is not bundled fails here and not as a puzzling pixel count.
    QVERIFY(Icons::exists(name));
    // A size of 24 at a ratio of 2.0 gives 48 by 48 real pixels.
    const QImage image = Icons::pixmap(name, Qt::black, 24, 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(48, 48));
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                ++inked;
    // The image has 2304 pixels, so the bar is about 2 percent: low enough for a thin drawing, yet
    // a blank one fails.
    QVERIFY2(inked > 48, qPrintable(QStringLiteral("%1 draws %2 pixels").arg(name).arg(inked)));
    QVERIFY(!Icons::icon(name, ThemeRole::textPrimary).isNull());
}

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
