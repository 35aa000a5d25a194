// The tinted box as it is painted: its wash and outline for each kind of box,
// at a given accent and theme, read from the pixels, and the new theme's
// colours after a theme change without being set again.

#include "core/theme/accent.h"
#include "core/theme/app_theme.h"
#include "widgets/theme_colors.h"
#include "widgets/tinted_box.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

// Registers the type with QVariant, which is how QFETCH gets a value back out of a test table. The
// macro has to stand at global scope, so these lines come before the unnamed namespace.
Q_DECLARE_METATYPE(Accent)
Q_DECLARE_METATYPE(AppThemePreset)
Q_DECLARE_METATYPE(TintStyle)

namespace {

// Opaque, so every expected colour mixed over it is opaque too and can be held against a rendered
// pixel channel by channel.
const QColor backdrop(0x40, 0x40, 0x40);

// `top` at `alpha` laid over the opaque `under`.
QColor over(const QColor& top, qreal alpha, const QColor& under) {
    // Each channel is blended on its own and rounded once. For example, 255 at 0.12 over 64 gives
    // 30.6 + 56.32 = 86.92, so 87.
    const auto mix = [alpha](int a, int b) { return qRound(a * alpha + b * (1.0 - alpha)); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

// The tolerance applies to each channel separately and alpha is not compared. It absorbs the
// difference between the painter's 8-bit rounding and the rounding in over().
bool near(const QColor& actual, const QColor& expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// The box painted over the backdrop, as it shows in a window.
QImage picture(TintedBox& box) {
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and a translucent wash would blend with them.
    image.fill(backdrop);
    // Passing DrawChildren alone leaves out DrawWindowBackground, which render() includes by
    // default. With it, the widget's window background would cover the backdrop and the expected
    // blends would no longer fit.
    box.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// This switches the theme for the whole process, so it outlasts the test that calls it; cleanup()
// puts the common one back.
void applyTheme(AppThemePreset preset) { ThemeColors::apply(AppThemes::getByPreset(preset).toThemeData()); }

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // The base class returns false, so the paint event is counted but still reaches the
        // widget.
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

class TestTintedBox : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void paintsItsStyle_data();
    void paintsItsStyle();
    void calloutHasItsBarAndRoomForIt();
    void followsTheThemeWithoutBeingSetAgain_data();
    void followsTheThemeWithoutBeingSetAgain();
};

// Qt Test runs this after every test function and every table row, so a row's preset doesn't leak
// into the next one.
void TestTintedBox::cleanup() { applyTheme(AppThemePreset::obsidianCyberpunk); }

// The two alphas are written out as numbers, not read from the style, so a changed default in
// TintStyle fails here. A row whose outline should not show has an outlineAlpha of 0.
void TestTintedBox::paintsItsStyle_data() {
    QTest::addColumn<TintStyle>("style");
    QTest::addColumn<Accent>("accent");
    QTest::addColumn<AppThemePreset>("preset");
    QTest::addColumn<qreal>("fillAlpha");
    QTest::addColumn<qreal>("outlineAlpha");
    using P = AppThemePreset;
    QTest::newRow("panel, theme accent") << TintStyle::panel() << Accent::primary << P::obsidianCyberpunk << 0.12
                                         << 0.28;
    QTest::newRow("panel, stronger wash")
        << TintStyle::panel(0.16) << Accent::lightAmber << P::slateTerminal << 0.16 << 0.28;
    // Neutral has strengths of its own with the same style: the panel's wash is 0.3 instead of
    // 0.12, the box goes from 0.12 and 0.45 to 0.25 and 0.6, and the frame from 0.12 and 1.0 to
    // 1.0 and 0.4.
    QTest::newRow("panel, neutral") << TintStyle::panel() << Accent::neutral << P::discreetLight << 0.3 << 0.28;
    QTest::newRow("box, theme accent") << TintStyle::box() << Accent::success << P::velvetCrimson << 0.12 << 0.45;
    QTest::newRow("box, fixed hue") << TintStyle::box() << Accent::purple << P::minimalistNoir << 0.12 << 0.45;
    QTest::newRow("box, neutral") << TintStyle::box() << Accent::neutral << P::obsidianCyberpunk << 0.25 << 0.6;
    QTest::newRow("callout") << TintStyle::callout() << Accent::orange << P::slateTerminal << 0.06 << 0.0;
    QTest::newRow("frame, theme accent") << TintStyle::frame() << Accent::danger << P::obsidianCyberpunk << 0.12 << 1.0;
    // With no wash and a full outline, the edge pixel must be the plain accent colour, while the
    // middle must be the untouched backdrop.
    QTest::newRow("frame, thick outline")
        << TintStyle::frame(0.0, 2) << Accent::primary << P::discreetLight << 0.0 << 1.0;
    QTest::newRow("frame, no outline") << TintStyle::frame(0.12, 0).withRadius(0) << Accent::amber << P::velvetCrimson
                                       << 0.12 << 0.0;
    QTest::newRow("frame, neutral") << TintStyle::frame() << Accent::neutral << P::minimalistNoir << 1.0 << 0.4;
}

void TestTintedBox::paintsItsStyle() {
    QFETCH(TintStyle, style);
    QFETCH(Accent, accent);
    QFETCH(AppThemePreset, preset);
    QFETCH(qreal, fillAlpha);
    QFETCH(qreal, outlineAlpha);
    applyTheme(preset);
    // Read only after applyTheme(), since the expected colours must come from the row's preset.
    const AppThemeConfig& theme = ThemeColors::current();
    const QColor colour = accentColour(accent, theme);
    // On the surface, the neutral wash is the surface itself.
    const QColor washColour = accent == Accent::neutral && style.onSurface ? theme.surface : colour;
    TintedBox box(accent, style);
    box.resize(200, 80);
    const QImage image = picture(box);

    // The middle: the wash (over the theme's surface where the style asks for it).
    const QColor under = style.onSurface ? theme.surface : backdrop;
    // The centre of the 200 by 80 box, clear of the outline and of a left bar.
    const QColor middle = image.pixelColor(100, 40);
    const QColor wash = over(washColour, fillAlpha, under);
    QVERIFY2(near(middle, wash, 2), qPrintable(middle.name() + " instead of " + wash.name()));

    // The middle of the top edge: the outline over what the wash covers of that pixel row.
    const qreal covered = style.leftBar ? 1.0 : std::max(0.0, 1.0 - style.outlineWidth / 2.0);
    // The share called covered is how much of the top pixel row the fill reaches: 1.0 without an
    // outline, 0.5 with one pixel, 0 with two, and never below 0. A 0.12 wash under a one-pixel
    // outline therefore counts as 0.06 there. The surface beneath the wash is cut by the same
    // share.
    const QColor edgeUnder = style.onSurface ? over(theme.surface, covered, backdrop) : backdrop;
    const QColor edgeWash = over(washColour, fillAlpha * covered, edgeUnder);
    const QColor expectedEdge = style.outlineWidth > 0 ? over(colour, outlineAlpha, edgeWash) : edgeWash;
    const QColor edge = image.pixelColor(100, 0);
    // One step looser than the middle, because up to three rounded blends are stacked here:
    // surface, wash and outline.
    QVERIFY2(near(edge, expectedEdge, 3), qPrintable(edge.name() + " instead of " + expectedEdge.name()));
}

void TestTintedBox::calloutHasItsBarAndRoomForIt() {
    TintedBox callout(Accent::danger, TintStyle::callout());
    TintedBox box(Accent::danger, TintStyle::box());
    for (TintedBox* each : {&callout, &box})
        each->resize(200, 80);
    const QColor danger = accentColour(Accent::danger, ThemeColors::current());
    // An exact match, with no tolerance: the bar is opaque and reaches at least the second pixel
    // column. The plain box has only its wash at that spot.
    QCOMPARE(picture(callout).pixelColor(1, 40), danger);
    QVERIFY(picture(box).pixelColor(1, 40) != danger);
    QCOMPARE(callout.body()->contentsMargins().left(), 16);
    QCOMPARE(box.body()->contentsMargins().left(), 12);
    // Changing the style of an existing box must also redo its body margin, here from 12 to 16.
    box.setStyle(TintStyle::callout());
    QCOMPARE(box.body()->contentsMargins().left(), 16);
}

void TestTintedBox::followsTheThemeWithoutBeingSetAgain_data() {
    QTest::addColumn<TintStyle>("style");
    QTest::newRow("panel") << TintStyle::panel();
    QTest::newRow("box") << TintStyle::box();
    QTest::newRow("frame") << TintStyle::frame();
}

void TestTintedBox::followsTheThemeWithoutBeingSetAgain() {
    QFETCH(TintStyle, style);
    applyTheme(AppThemePreset::obsidianCyberpunk);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new TintedBox(Accent::primary, style, &window);
    layout->addWidget(box);
    window.resize(240, 120);
    window.show();
    // Paint events are delivered only to a window that is on screen, so the wait for a repaint
    // further down depends on this.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto washOf = [&](const AppThemeConfig& theme) {
        // The style's own fillAlpha is the right strength here because the accent is primary; the
        // neutral rows above show that neutral uses other values.
        return over(accentColour(Accent::primary, theme), style.fillAlpha, style.onSurface ? theme.surface : backdrop);
    };
    // A copy, so the old colours are still there to compare with after the theme has changed.
    const AppThemeConfig before = ThemeColors::current();
    QVERIFY(near(picture(*box).pixelColor(box->width() / 2, box->height() / 2), washOf(before), 2));

    PaintCounter counter;
    // Installed after the first picture(), because render() sends the box a paint event as well
    // and would be counted. For the same reason the counter is checked before the second
    // picture().
    box->installEventFilter(&counter);
    applyTheme(AppThemePreset::velvetCrimson);
    const AppThemeConfig after = ThemeColors::current();
    // If both presets had the same primary colour, a box that kept its old colours could pass.
    QVERIFY(after.primary != before.primary);
    // Repaints arrive through the event loop, so this keeps processing events until one is counted
    // or the time runs out. The test calls neither update() nor a setter on the box.
    QTRY_VERIFY(counter.paints > 0);
    const QColor middle = picture(*box).pixelColor(box->width() / 2, box->height() / 2);
    QVERIFY2(near(middle, washOf(after), 2), qPrintable(middle.name() + " instead of " + washOf(after).name()));
}

QTEST_MAIN(TestTintedBox)
#include "tst_tinted_box.moc"
