// Every screen and dialog of both roles, walked the way the screenshot tool
// walks them over a lived-in profile, in each of the five themes: every text
// shown reads at least 4.5:1 against what is rendered behind it. Each theme
// is walked in its own row, and ctest runs each row as a test of its own.

#include "core/theme/contrast.h"
#include "core/theme/theme_provider.h"
#include "support/contrast_audit.h"
#include "support/demo_profile.h"
#include "support/screen_fixture.h"
#include "support/screenshot_shots.h"
#include "widgets/theme_colors.h"

#include <QTest>

class TestEveryScreenContrast : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyTextReads_data();
    void everyTextReads();

private:
    ScreenFixture _fixture;
};

namespace {

// Legible body text, as the accessibility guidelines measure it.
constexpr double kTextContrast = 4.5;

}  // namespace

void TestEveryScreenContrast::initTestCase() {
    DemoProfileOptions options;
    options.now = _fixture.clock.now();
    QVERIFY(QCoro::waitFor(DemoProfileWriter::write(_fixture.store.get(), options)));
    AppServices* services = _fixture.start();
    QCoro::waitFor(DemoProfileWriter::applyLiveState(services, _fixture.clock.now()));
}

void TestEveryScreenContrast::cleanupTestCase() {
    if (_fixture.services)
        _fixture.services->stop();
}

void TestEveryScreenContrast::everyTextReads_data() {
    QTest::addColumn<int>("preset");
    for (const AppThemeConfig& theme : AppThemes::all())
        QTest::addRow("%s", qPrintable(appThemePresetName(theme.preset))) << int(theme.preset);
}

void TestEveryScreenContrast::everyTextReads() {
    QFETCH(int, preset);
    const auto theme = static_cast<AppThemePreset>(preset);
    AppServices* services = _fixture.services.get();
    auto choosing = services->theme()->setPreset(theme);
    QCoro::waitFor(choosing);
    QStringList below;
    ScreenshotRunner runner(services, QDir());
    runner.setInspector([&below, theme](QWidget* window, const QString& name) {
        // The walk shows the home screen in every theme too: each is read in its own row.
        if (ThemeColors::current().preset != theme)
            return;
        QStringList findings = ContrastAudit::textsBelow(window, kTextContrast);
        findings += ContrastAudit::outlinesBelow(window, Contrast::kControl);
        for (const QString& finding : findings) {
            const QString line = name + QStringLiteral(": ") + finding;
            if (!below.contains(line))
                below.append(line);
        }
    });
    // The walk reaches the screens of both roles and their dialogs.
    const int shots = runner.runAll();
    QVERIFY2(shots > 100, qPrintable(QString::number(shots)));
    // Each finding on a line of its own (a failure message is cut short).
    for (const QString& finding : below)
        qInfo().noquote() << finding;
    QVERIFY2(below.isEmpty(), qPrintable(QStringLiteral("%1 texts below %2:1 or outlines below %3:1")
                                             .arg(below.size())
                                             .arg(kTextContrast)
                                             .arg(Contrast::kControl)));
}

QTEST_MAIN(TestEveryScreenContrast)
#include "tst_every_screen_contrast.moc"
