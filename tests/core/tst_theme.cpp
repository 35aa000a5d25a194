/*
 * Tests the path of a theme from preset to screen: a preset's configuration becomes a palette and
 * style sheet, ThemeProvider picks the preset and optional accent and keeps them in a preferences
 * store, and ThemeColors hands the result to open widgets. The store is opened afresh in memory
 * before each test, and a restart is played by creating a second provider on the same store. A
 * provider must be initialised before it reflects stored values, and listeners connect before that
 * call because it already announces a change.
 */
#include "core/theme/app_theme.h"
#include "core/theme/theme_provider.h"
#include "platform/sqlite_preferences_store.h"
#include "widgets/theme_colors.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// Both keys come from ThemeProvider itself, so the tests look in the store exactly where the
// provider reads and writes.
const QString kPresetKey = QString::fromLatin1(ThemeProvider::kPresetKey);
const QString kAccentKey = QString::fromLatin1(ThemeProvider::kCustomAccentKey);
// Above 2^31: a store or reader that goes through a signed 32-bit integer gets it wrong.
constexpr QRgb kEmerald = 0xFF10B981u;

// The order matters: it is compared index by index with the list that AppThemes returns.
const QList<AppThemePreset> kAllPresets = {AppThemePreset::obsidianCyberpunk, AppThemePreset::minimalistNoir,
                                           AppThemePreset::velvetCrimson, AppThemePreset::slateTerminal,
                                           AppThemePreset::discreetLight};

// The setters never suspend; a task still pending would mean a save is left hanging.
void finish(const QCoro::Task<>& task) { QVERIFY(task.isReady()); }

// The declarations of the rule whose selector is exactly `selector`.
QString ruleBody(const QString& sheet, const QString& selector) {
    // The search relies on the sheet's layout: selector, space, brace, newline. A rule formatted
    // otherwise is not found and gives an empty result.
    const QString opening = selector + QStringLiteral(" {\n");
    // Requiring the start of the sheet or a newline before the selector keeps a search for
    // "QLineEdit" from matching the end of a longer selector. If a selector has several rules, the
    // first one counts.
    int start = sheet.startsWith(opening) ? 0 : sheet.indexOf(QLatin1Char('\n') + opening);
    if (start < 0)
        return {};
    // A match further down points at the newline before the selector, which has to be stepped
    // over. A rule at the very start has none.
    if (start > 0)
        ++start;
    start += opening.size();
    return sheet.mid(start, sheet.indexOf(QLatin1Char('}'), start) - start);
}

// Samples the fill of a button. Row 3 lies below the top edge and, with the 14px vertical padding
// of the button rule, above the label, so neither outline nor text gives the colour.
QColor centrePixelAtTop(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, 3);
}

// A widget that paints itself: it takes its colour from ThemeColors when the palette changes.
class SelfPaintingWidget final : public QWidget {
public:
    using QWidget::QWidget;
    // Stays an invalid colour until the first palette change arrives.
    QColor primarySeen;
    int paletteChanges = 0;

protected:
    // Reads the colours while the event is being handled, so a test can tell whether ThemeColors
    // was updated before the palette change reached the widgets.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) {
            primarySeen = ThemeColors::current().primary;
            ++paletteChanges;
        }
        // The base class still gets every event, so QWidget's own handling is kept.
        QWidget::changeEvent(event);
    }
};

}  // namespace

class TestTheme : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void presetPalette_data();
    void presetPalette();
    void presetsAreListedInOrderAndNamedByValue();
    void onlyDiscreetLightIsLight();
    void styleSheetCarriesRadiiAndOpacities_data();
    void styleSheetCarriesRadiiAndOpacities();

    void firstStartKeepsDefaults();
    void storedPresetIsRead_data();
    void storedPresetIsRead();
    void setPresetAnnouncesThenSaves();
    void accentRoundTripsAndReplacesEveryPrimary();
    void removingAccentDeletesKey();
    void storedAccentOutsideRangeOrKindIsIgnored_data();
    void storedAccentOutsideRangeOrKindIsIgnored();

    void themeChangeReachesOpenWidgets();

private:
    // Replaced before each test function and each data row. The _data functions run before init(),
    // so they must not use it. Providers hold only the raw pointer and therefore have to be gone
    // before cleanup().
    std::unique_ptr<SqlitePreferencesStore> _store;
};

// Fusion is drawn by Qt itself, so the colours read back from buttons do not depend on the
// platform's native style.
void TestTheme::initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

// The warning pattern applies only to the current test function, so it is set here each time and
// not once in initTestCase().
void TestTheme::init() {
    // A sheet the parser rejects is dropped whole with only this warning.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("style ?sheet"), QRegularExpression::CaseInsensitiveOption));
    _store = SqlitePreferencesStore::openInMemory();
    // A failure in init() makes Qt Test skip the test function, so no test goes on with a null
    // store.
    QVERIFY(_store);
}

void TestTheme::cleanup() { _store.reset(); }

// The expected colours are written out here instead of being read from AppThemes, so a changed
// preset value shows up as a failure. QColor built from a plain RGB number ignores the top byte
// and is opaque, so six hex digits are enough.
void TestTheme::presetPalette_data() {
    QTest::addColumn<AppThemePreset>("preset");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("highlight");
    QTest::addColumn<QColor>("highlightedText");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("textSecondary");
    QTest::addColumn<QColor>("secondary");
    QTest::addColumn<QColor>("border");
    QTest::addColumn<QColor>("danger");
    QTest::addColumn<QColor>("success");
    QTest::addColumn<QColor>("warning");

    // The text colour on the highlight is black or white, depending on how bright the preset's
    // primary colour is.
    const QColor black(Qt::black), white(Qt::white);
    QTest::newRow("obsidianCyberpunk") << AppThemePreset::obsidianCyberpunk << "Obsidian Cyberpunk" << QColor(0x0D0E15)
                                       << QColor(0x161926) << QColor(0x00F0FF) << black << QColor(0xF1F5F9)
                                       << QColor(0x94A3B8) << QColor(0xBD00FF) << QColor(0x262C40) << QColor(0xFF2A6D)
                                       << QColor(0x00FF9D) << QColor(0xFFB800);
    QTest::newRow("minimalistNoir") << AppThemePreset::minimalistNoir << "Minimalist Noir" << QColor(0x09090B)
                                    << QColor(0x18181B) << QColor(0xFFFFFF) << black << QColor(0xFAFAFA)
                                    << QColor(0xA1A1AA) << QColor(0xA1A1AA) << QColor(0x27272A) << QColor(0xEF4444)
                                    << QColor(0x22C55E) << QColor(0xEAB308);
    QTest::newRow("velvetCrimson") << AppThemePreset::velvetCrimson << "Velvet Crimson" << QColor(0x14080E)
                                   << QColor(0x220F18) << QColor(0xE11D48) << white << QColor(0xFFF1F2)
                                   << QColor(0xFDA4AF) << QColor(0xFB7185) << QColor(0x381A27) << QColor(0xBE123C)
                                   << QColor(0x10B981) << QColor(0xF59E0B);
    QTest::newRow("slateTerminal") << AppThemePreset::slateTerminal << "Slate Terminal" << QColor(0x0F172A)
                                   << QColor(0x1E293B) << QColor(0x38BDF8) << black << QColor(0xF8FAFC)
                                   << QColor(0x94A3B8) << QColor(0x34D399) << QColor(0x334155) << QColor(0xF87171)
                                   << QColor(0x10B981) << QColor(0xFBBF24);
    // The display name is "Discreet Clean" while the value is called discreetLight; the two are
    // separate and only the value name is stored.
    QTest::newRow("discreetLight") << AppThemePreset::discreetLight << "Discreet Clean" << QColor(0xF8FAFC)
                                   << QColor(0xFFFFFF) << QColor(0x2563EB) << white << QColor(0x0F172A)
                                   << QColor(0x64748B) << QColor(0x475569) << QColor(0xE2E8F0) << QColor(0xDC2626)
                                   << QColor(0x16A34A) << QColor(0xD97706);
}

// Follows one preset through both steps: first the configuration as looked up, then the palette
// built from it. Several palette roles share one source colour, such as Base and Button, or
// AlternateBase and Mid.
void TestTheme::presetPalette() {
    QFETCH(AppThemePreset, preset);
    QFETCH(QString, name);
    QFETCH(QColor, window);
    QFETCH(QColor, base);
    QFETCH(QColor, highlight);
    QFETCH(QColor, highlightedText);
    QFETCH(QColor, text);
    QFETCH(QColor, textSecondary);
    QFETCH(QColor, secondary);
    QFETCH(QColor, border);
    QFETCH(QColor, danger);
    QFETCH(QColor, success);
    QFETCH(QColor, warning);

    const AppThemeConfig config = AppThemes::getByPreset(preset);
    QCOMPARE(config.preset, preset);
    QCOMPARE(config.name, name);
    QCOMPARE(config.success, success);
    QCOMPARE(config.warning, warning);

    const ThemeData data = config.toThemeData();
    // A reference into data, so data has to live as long as p is used.
    const QPalette& p = data.palette;
    QCOMPARE(p.color(QPalette::Window), window);
    QCOMPARE(p.color(QPalette::Base), base);
    QCOMPARE(p.color(QPalette::Button), base);
    QCOMPARE(p.color(QPalette::Highlight), highlight);
    // Links are text: the primary colour in the shade that reads on the theme's cards.
    QCOMPARE(p.color(QPalette::Link), config.readable(highlight));
    QCOMPARE(p.color(QPalette::HighlightedText), highlightedText);
    QCOMPARE(p.color(QPalette::Text), text);
    QCOMPARE(p.color(QPalette::WindowText), text);
    QCOMPARE(p.color(QPalette::ButtonText), text);
    QCOMPARE(p.color(QPalette::LinkVisited), secondary);
    QCOMPARE(p.color(QPalette::AlternateBase), border);
    QCOMPARE(p.color(QPalette::Mid), border);
    QCOMPARE(p.color(QPalette::BrightText), danger);
    // Disabled text is set in its own colour group; the checks above read the palette's current
    // group and would not notice if it were missing.
    QCOMPARE(p.color(QPalette::Disabled, QPalette::Text), textSecondary);
    QCOMPARE(p.color(QPalette::Disabled, QPalette::ButtonText), textSecondary);

    // The placeholder is the secondary text colour at about half opacity, 128 of 255. rgb() leaves
    // alpha out, so colour and opacity are compared separately.
    const QColor placeholder = p.color(QPalette::PlaceholderText);
    QCOMPARE(placeholder.rgb(), textSecondary.rgb());
    QCOMPARE(placeholder.alpha(), 128);

    // Every preset colour is opaque.
    for (const QColor& colour :
         {config.primary, config.secondary, config.background, config.surface, config.border, config.textPrimary,
          config.textSecondary, config.success, config.warning, config.danger})
        QCOMPARE(colour.alpha(), 255);
    // The theme data carries its configuration along, so a receiver can tell which preset it came
    // from.
    QCOMPARE(data.config.preset, preset);
}

void TestTheme::presetsAreListedInOrderAndNamedByValue() {
    const QList<AppThemeConfig>& all = AppThemes::all();
    // Equal sizes are checked first, since the loop indexes both lists with the same counter.
    QCOMPARE(all.size(), kAllPresets.size());
    for (int i = 0; i < all.size(); ++i) {
        QCOMPARE(all.at(i).preset, kAllPresets.at(i));
        // Turning a value into its name and back must give the same value; otherwise a saved
        // preset would not survive a restart.
        QCOMPARE(appThemePresetFromName(appThemePresetName(kAllPresets.at(i))), std::optional(kAllPresets.at(i)));
    }
    QCOMPARE(appThemePresetName(AppThemePreset::discreetLight), QStringLiteral("discreetLight"));
    QCOMPARE(appThemePresetFromName(QStringLiteral("neon")), std::nullopt);
    // Names are matched case-sensitively: "discreetLight" is known, "DiscreetLight" is not.
    QCOMPARE(appThemePresetFromName(QStringLiteral("DiscreetLight")), std::nullopt);
    QCOMPARE(appThemePresetFromName(QString()), std::nullopt);
    // A value outside the enumeration falls back to the first preset.
    QCOMPARE(AppThemes::getByPreset(static_cast<AppThemePreset>(42)).preset, AppThemePreset::obsidianCyberpunk);
}

void TestTheme::onlyDiscreetLightIsLight() {
    for (const AppThemeConfig& config : AppThemes::all()) {
        const bool light = config.preset == AppThemePreset::discreetLight;
        QCOMPARE(config.isDark, !light);
        // Black on a dark preset's primary, unless it reads below 4.5:1 there (4.47:1 on Velvet Crimson's).
        const bool tooDark = config.preset == AppThemePreset::velvetCrimson;
        // Black and white contrast against the same colour multiply to 21, so where black reaches
        // only 4.47:1, white gets 21 / 4.47, about 4.70:1, and passes the 4.5 limit.
        const QColor onPrimary = light || tooDark ? QColor(Qt::white) : QColor(Qt::black);
        QCOMPARE(config.onPrimary(), onPrimary);
        const ThemeData data = config.toThemeData();
        QCOMPARE(data.palette.color(QPalette::HighlightedText), onPrimary);
        // The same text colour has to arrive in both the palette and the button rule, because the
        // style sheet decides how the button is drawn.
        const QString raised = ruleBody(data.styleSheet, QStringLiteral("QPushButton"));
        QVERIFY2(raised.contains(QStringLiteral("color: ") + onPrimary.name()), qPrintable(raised));
        QVERIFY(raised.contains(QStringLiteral("background-color: ") + config.primary.name()));
    }
}

// Each row names a selector and some declarations its rule must contain. A rule may hold more than
// is listed.
void TestTheme::styleSheetCarriesRadiiAndOpacities_data() {
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QStringList>("declarations");

    const AppThemeConfig c = AppThemes::getByPreset(AppThemePreset::obsidianCyberpunk);
    // Builds the exact text expected in the sheet, with alpha from 0 to 255. The card's border
    // #262C40 at 102, which is 40% of 255, becomes "rgba(38, 44, 64, 102)".
    const auto rgba = [](const QColor& colour, int alpha) {
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(colour.red())
            .arg(colour.green())
            .arg(colour.blue())
            .arg(alpha);
    };
    QTest::newRow("card") << "Card"
                          << QStringList{"border-radius: 16px", "background-color: #161926",
                                         "border: 1px solid " + rgba(c.border, 102)};
    QTest::newRow("dialog") << "OverlayPanel"
                            << QStringList{"border-radius: 20px", "background-color: #161926",
                                           "border: 1px solid #262c40"};
    QTest::newRow("raised button") << "QPushButton"
                                   << QStringList{"border-radius: 12px", "padding: 14px 20px", "font-size: 15px",
                                                  "font-weight: bold", "letter-spacing: 0.5px"};
    // The selector list has to be spelled and ordered exactly as in the sheet, because ruleBody()
    // compares it as plain text.
    QTest::newRow("fields") << "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox"
                            << QStringList{"border-radius: 12px", "background-color: " + rgba(c.border, 77),
                                           "border: 1px solid " + c.fieldOutline().name()};
    // This is a rule of its own next to the shared one above. The search text "QLineEdit {" does
    // not match the shared list, where a comma follows the name.
    QTest::newRow("line edit padding") << "QLineEdit" << QStringList{"padding: 14px 16px"};
    QTest::newRow("combo box padding") << "QComboBox" << QStringList{"padding: 14px 36px 14px 16px"};
    QTest::newRow("field focus") << "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, "
                                    "QDoubleSpinBox:focus, QComboBox:focus"
                                 << QStringList{"border: 2px solid #00f0ff"};
    // The focus border is 2px instead of 1px, so the padding shrinks by one: 1 + 14 equals 2 + 13
    // vertically, and 1 + 16 equals 2 + 15 sideways. Without this the text would jump when the
    // field gets focus.
    QTest::newRow("line edit focus padding") << "QLineEdit:focus" << QStringList{"padding: 13px 15px"};
    QTest::newRow("title") << "QLabel[role=\"title\"]"
                           << QStringList{"font-size: 20px", "font-weight: bold", "letter-spacing: 0.5px"};
    QTest::newRow("tool button hover") << "QToolButton:hover"
                                       << QStringList{"background-color: " + rgba(c.textPrimary, 26)};
    // The notice turns the theme's colours round: the main text colour is its background and the
    // window colour its text.
    QTest::newRow("notice") << "FloatingNotice"
                            << QStringList{"background-color: #f1f5f9", "color: #0d0e15", "border-radius: 12px",
                                           "padding: 12px 16px"};
    QTest::newRow("danger button") << "QPushButton[variant=\"danger\"]"
                                   << QStringList{"background-color: #ff2a6d", "color: #000000"};
    QTest::newRow("title bar") << "QWidget#titleBar" << QStringList{"background-color: #0d0e15"};
}

void TestTheme::styleSheetCarriesRadiiAndOpacities() {
    QFETCH(QString, selector);
    QFETCH(QStringList, declarations);
    const QString sheet = AppThemes::getByPreset(AppThemePreset::obsidianCyberpunk).toThemeData().styleSheet;
    const QString body = ruleBody(sheet, selector);
    // A missing rule is reported by its selector, before the declarations are looked for in an
    // empty text.
    QVERIFY2(!body.isEmpty(), qPrintable(selector));
    // The added semicolon makes the value end where expected, so "padding: 14px 20px" does not
    // pass for a longer value that merely begins that way.
    for (const QString& declaration : declarations)
        QVERIFY2(body.contains(declaration + QLatin1Char(';')),
                 qPrintable(declaration + QStringLiteral(" in ") + body));
}

// init() announces once even when nothing is stored, so listeners get their first theme without a
// special case.
void TestTheme::firstStartKeepsDefaults() {
    ThemeProvider provider(_store.get());
    QSignalSpy spy(&provider, &ThemeProvider::changed);
    finish(provider.init());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(provider.preset(), AppThemePreset::obsidianCyberpunk);
    QCOMPARE(provider.customAccent(), std::nullopt);
    QCOMPARE(provider.currentConfig().primary, QColor(0x00F0FF));
    QCOMPARE(provider.themeData().palette.color(QPalette::Window), QColor(0x0D0E15));
    // Reading writes nothing.
    QVERIFY(_store->keys().isEmpty());

    // With nothing stored, the preset given at creation stays.
    ThemeProvider given(_store.get(), AppThemePreset::slateTerminal);
    // The provider built above without a preset ended up with obsidianCyberpunk; this one shows
    // that init() does not force that default over the preset it was given.
    finish(given.init());
    QCOMPARE(given.preset(), AppThemePreset::slateTerminal);
}

void TestTheme::storedPresetIsRead_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<AppThemePreset>("expected");
    QTest::newRow("known name") << "velvetCrimson" << AppThemePreset::velvetCrimson;
    QTest::newRow("light") << "discreetLight" << AppThemePreset::discreetLight;
    // A stored but unknown name gives obsidianCyberpunk, not the preset the provider was created
    // with.
    QTest::newRow("unknown name") << "neon" << AppThemePreset::obsidianCyberpunk;
    // "Slate Terminal" is what the user sees; the stored form would be "slateTerminal".
    QTest::newRow("display name is not a value name") << "Slate Terminal" << AppThemePreset::obsidianCyberpunk;
    QTest::newRow("empty") << "" << AppThemePreset::obsidianCyberpunk;
}

void TestTheme::storedPresetIsRead() {
    QFETCH(QString, stored);
    QFETCH(AppThemePreset, expected);
    QVERIFY(_store->setString(kPresetKey, stored));
    // Created with another preset, so a fallback to obsidianCyberpunk is told apart from "kept".
    ThemeProvider provider(_store.get(), AppThemePreset::slateTerminal);
    finish(provider.init());
    QCOMPARE(provider.preset(), expected);
    QCOMPARE(provider.currentConfig().preset, expected);

    // A preset stored as another kind reads as missing: the creation preset stays.
    QVERIFY(_store->setInt(kPresetKey, 3));
    // Index 3 of kAllPresets is slateTerminal, so code that took the number for a position would
    // not end at minimalistNoir, the preset given here.
    ThemeProvider wrongKind(_store.get(), AppThemePreset::minimalistNoir);
    finish(wrongKind.init());
    QCOMPARE(wrongKind.preset(), AppThemePreset::minimalistNoir);
}

// Fixes the order inside setPreset(): the new preset is in place, then it is announced, and only
// then saved. The theme on screen therefore does not wait for the store.
void TestTheme::setPresetAnnouncesThenSaves() {
    ThemeProvider provider(_store.get());
    finish(provider.init());
    // Starts with a text so that an empty value afterwards proves two things: the slot ran, and
    // the key was still absent at that moment.
    std::optional<QString> storedWhenAnnounced = QStringLiteral("not announced");
    AppThemePreset presetWhenAnnounced = AppThemePreset::obsidianCyberpunk;
    // The lambda refers to local variables. The connection ends with the provider, which is local
    // to this test as well, so it cannot fire after they are gone.
    connect(&provider, &ThemeProvider::changed, this, [&] {
        storedWhenAnnounced = _store->getString(kPresetKey);
        presetWhenAnnounced = provider.preset();
    });
    finish(provider.setPreset(AppThemePreset::discreetLight));
    QCOMPARE(presetWhenAnnounced, AppThemePreset::discreetLight);
    QCOMPARE(storedWhenAnnounced, std::nullopt);
    QCOMPARE(_store->getString(kPresetKey), std::optional<QString>(QStringLiteral("discreetLight")));

    // A new provider on the same store stands for the next start of the application.
    ThemeProvider restarted(_store.get());
    finish(restarted.init());
    QCOMPARE(restarted.preset(), AppThemePreset::discreetLight);
    QCOMPARE(restarted.themeData().palette.color(QPalette::Window), QColor(0xF8FAFC));
}

void TestTheme::accentRoundTripsAndReplacesEveryPrimary() {
    const QColor emerald = QColor::fromRgba(kEmerald);
    {
        // The inner scope ends the first provider, so the one created after it can know the accent
        // only from the store.
        ThemeProvider provider(_store.get());
        finish(provider.init());
        // The -1 plays the same part as a starting text would: it differs from "no value", so the
        // comparison fails if the signal never came.
        std::optional<qint64> storedWhenAnnounced = -1;
        connect(&provider, &ThemeProvider::changed, this, [&] { storedWhenAnnounced = _store->getInt(kAccentKey); });
        finish(provider.setCustomAccent(emerald));
        QCOMPARE(storedWhenAnnounced, std::nullopt);
        QCOMPARE(provider.customAccent(), std::optional(emerald));
    }
    // This is 0xFF10B981 as a positive number. It exceeds 2147483647, and squeezed into a signed
    // 32-bit integer it would come back as -15681151.
    QCOMPARE(_store->getInt(kAccentKey), std::optional<qint64>(4279286145LL));

    ThemeProvider provider(_store.get());
    finish(provider.init());
    QVERIFY(provider.customAccent().has_value());
    QCOMPARE(provider.customAccent()->rgba(), kEmerald);
    QCOMPARE(provider.customAccent()->alpha(), 255);

    // The accent outlives every preset change and takes the place of each preset's own primary
    // colour.
    for (const AppThemePreset preset : kAllPresets) {
        finish(provider.setPreset(preset));
        QCOMPARE(provider.customAccent(), std::optional(emerald));
        const AppThemeConfig own = AppThemes::getByPreset(preset);
        const AppThemeConfig current = provider.currentConfig();
        QCOMPARE(current.primary, emerald);
        // Only the primary colour differs; the preset keeps its name and brightness.
        QCOMPARE(current.withPrimary(own.primary).toThemeData().styleSheet, own.toThemeData().styleSheet);
        QCOMPARE(current.name, own.name);
        QCOMPARE(current.isDark, own.isDark);
        const ThemeData data = provider.themeData();
        QCOMPARE(data.palette.color(QPalette::Highlight), emerald);
        // Colour names appear in the sheet in lower case, hence #10b981 for the constant 10B981.
        QVERIFY(ruleBody(data.styleSheet, QStringLiteral("QPushButton")).contains(QStringLiteral("#10b981")));
    }
    // Saving five presets in a row left the accent's key untouched, since each setting has its
    // own.
    QCOMPARE(_store->getInt(kAccentKey), std::optional<qint64>(4279286145LL));
}

void TestTheme::removingAccentDeletesKey() {
    ThemeProvider provider(_store.get(), AppThemePreset::velvetCrimson);
    finish(provider.init());
    finish(provider.setCustomAccent(QColor::fromRgba(kEmerald)));
    QVERIFY(_store->contains(kAccentKey));

    // Created after the accent was set, so it counts only the announcement of the removal.
    QSignalSpy spy(&provider, &ThemeProvider::changed);
    finish(provider.setCustomAccent(std::nullopt));
    QCOMPARE(spy.count(), 1);
    // No accent is expressed by a missing key, not by a special number.
    QVERIFY(!_store->contains(kAccentKey));
    QCOMPARE(provider.customAccent(), std::nullopt);
    QCOMPARE(provider.currentConfig().primary, QColor(0xE11D48));

    // The preset was never saved, so it has to be given again; only the missing accent is under
    // test.
    ThemeProvider restarted(_store.get(), AppThemePreset::velvetCrimson);
    finish(restarted.init());
    QCOMPARE(restarted.customAccent(), std::nullopt);
}

// A stored accent counts only if it is an integer from 0 to 0xFFFFFFFF, read as alpha, red, green
// and blue. For all else the expected value is empty.
void TestTheme::storedAccentOutsideRangeOrKindIsIgnored_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<std::optional<QColor>>("expected");
    QTest::newRow("opaque") << QVariant(qint64(0xFF2563EBLL)) << std::optional(QColor(0x2563EB));
    // The alpha byte is kept: 0x80 stays 128 and is not raised to opaque.
    QTest::newRow("half transparent") << QVariant(qint64(0x80FF0000LL)) << std::optional(QColor::fromRgba(0x80FF0000u));
    QTest::newRow("largest") << QVariant(qint64(0xFFFFFFFFLL)) << std::optional(QColor(Qt::white));
    // Cut to 32 bits, -1 would be 0xFFFFFFFF, the opaque white of the row above, so the range must
    // be checked before narrowing.
    QTest::newRow("negative") << QVariant(qint64(-1)) << std::optional<QColor>();
    // The low 32 bits are the valid colour 0xFF10B981; only the extra bit above them makes the
    // number out of range.
    QTest::newRow("wider than 32 bits") << QVariant(qint64(0x1FF10B981LL)) << std::optional<QColor>();
    // The digits would make a valid colour, but text is not converted to a number.
    QTest::newRow("text") << QVariant(QStringLiteral("4279286145")) << std::optional<QColor>();
    QTest::newRow("flag") << QVariant(true) << std::optional<QColor>();
}

void TestTheme::storedAccentOutsideRangeOrKindIsIgnored() {
    QFETCH(QVariant, stored);
    QFETCH(std::optional<QColor>, expected);
    // Picks the setter by the type held in the row, so the value lands in the store as that kind.
    // Integers take the last branch.
    if (stored.typeId() == QMetaType::QString)
        QVERIFY(_store->setString(kAccentKey, stored.toString()));
    else if (stored.typeId() == QMetaType::Bool)
        QVERIFY(_store->setBool(kAccentKey, stored.toBool()));
    else
        QVERIFY(_store->setInt(kAccentKey, stored.toLongLong()));

    ThemeProvider provider(_store.get(), AppThemePreset::slateTerminal);
    finish(provider.init());
    QCOMPARE(provider.customAccent(), expected);
    // A rejected accent leaves the primary colour of the creation preset, #38BDF8 for
    // slateTerminal.
    QCOMPARE(provider.currentConfig().primary, expected.value_or(QColor(0x38BDF8)));
}

// Runs the whole chain with real widgets: the provider announces, ThemeColors applies, and widgets
// that are already open must change palette and pixels without being recreated.
void TestTheme::themeChangeReachesOpenWidgets() {
    ThemeProvider provider(_store.get());
    // What the root does with each announcement.
    connect(&provider, &ThemeProvider::changed, this, [&provider] { ThemeColors::apply(provider.themeData()); });
    finish(provider.init());
    QCOMPARE(ThemeColors::current().preset, AppThemePreset::obsidianCyberpunk);

    QWidget window;
    window.resize(360, 320);
    auto* layout = new QVBoxLayout(&window);
    auto* raised = new QPushButton(QStringLiteral("Start"), &window);
    auto* danger = new QPushButton(QStringLiteral("Delete"), &window);
    // The property is set before the window is shown, so the [variant="danger"] selector matches
    // when the button is first styled. A later change would need the widget to be polished again.
    danger->setProperty("variant", QStringLiteral("danger"));
    auto* warning = new QLabel(QStringLiteral("Wrong code"), &window);
    warning->setProperty("role", QStringLiteral("danger"));
    auto* title = new QLabel(QStringLiteral("Settings"), &window);
    title->setProperty("role", QStringLiteral("title"));
    auto* field = new QLineEdit(&window);
    auto* painter = new SelfPaintingWidget(&window);
    // The list type is spelled out because the pointers have different classes and no common type
    // could be deduced.
    for (QWidget* widget : std::initializer_list<QWidget*>{raised, danger, warning, title, field, painter})
        layout->addWidget(widget);
    window.show();
    // Styles and fonts are settled only once the window is on screen, so the checks wait for that.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(raised->palette().color(QPalette::Button), QColor(0x00F0FF));
    QCOMPARE(raised->palette().color(QPalette::ButtonText), QColor(Qt::black));
    QCOMPARE(centrePixelAtTop(raised), QColor(0x00F0FF));
    QCOMPARE(centrePixelAtTop(danger), QColor(0xFF2A6D));
    QCOMPARE(warning->palette().color(QPalette::WindowText), ThemeColors::current().readable(QColor(0xFF2A6D)));
    QCOMPARE(window.palette().color(QPalette::Window), QColor(0x0D0E15));
    QCOMPARE(title->font().pixelSize(), 20);
    QVERIFY(title->font().bold());
    QCOMPARE(title->font().letterSpacing(), 0.5);
    QCOMPARE(field->palette().color(QPalette::PlaceholderText), QColor(0x94, 0xA3, 0xB8, 128));

    // Showing the window may already have caused palette changes, so only the increase from here
    // on counts.
    const int changesBefore = painter->paletteChanges;
    finish(provider.setPreset(AppThemePreset::discreetLight));
    QCOMPARE(ThemeColors::current().preset, AppThemePreset::discreetLight);
    // The palettes are compared straight after the call, with no event loop in between: the
    // announcement and its effect on the widgets are synchronous.
    QCOMPARE(raised->palette().color(QPalette::Button), QColor(0x2563EB));
    QCOMPARE(raised->palette().color(QPalette::ButtonText), QColor(Qt::white));
    QCOMPARE(warning->palette().color(QPalette::WindowText), ThemeColors::current().readable(QColor(0xDC2626)));
    QCOMPARE(window.palette().color(QPalette::Window), QColor(0xF8FAFC));
    QCOMPARE(field->palette().color(QPalette::PlaceholderText), QColor(0x64, 0x74, 0x8B, 128));
    QCOMPARE(field->palette().color(QPalette::Text), QColor(0x0F172A));
    // The self-painting widget hears of the change and already sees the new colours.
    QVERIFY(painter->paletteChanges > changesBefore);
    QCOMPARE(painter->primarySeen, QColor(0x2563EB));
    // Pixels are compared with retries, which keep the event loop running until the new colour
    // shows or the time runs out.
    QTRY_COMPARE(centrePixelAtTop(raised), QColor(0x2563EB));
    QTRY_COMPARE(centrePixelAtTop(danger), QColor(0xDC2626));

    // An accent reaches the open button as well.
    finish(provider.setCustomAccent(QColor::fromRgba(kEmerald)));
    // Setting an accent takes the same route as a preset change, so the palette and the
    // self-painting widget follow at once.
    QCOMPARE(raised->palette().color(QPalette::Button), QColor(0x10B981));
    QCOMPARE(painter->primarySeen, QColor(0x10B981));
    QTRY_COMPARE(centrePixelAtTop(raised), QColor(0x10B981));
}

// Widgets need a full QApplication, which this main creates before initTestCase() sets the style.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
