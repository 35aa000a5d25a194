// The media module is loaded when a sound first plays. The tests run it from
// the build tree, where it sits in lib/quenvix beside the tests' folder, and
// run a copy of themselves from a folder without it, which must stay silent.
#include "core/sound/sound_service.h"
#include "platform/media_module.h"
#include "platform/sound_output.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestMediaModule : public QObject {
    Q_OBJECT
private slots:
    void playerComesFromTheModule();
    void withoutTheModuleSoundsAreSilent();
};

namespace {
bool isChild() { return qEnvironmentVariableIsSet("QUENVIX_MEDIA_MODULE_CHILD"); }
}  // namespace

void TestMediaModule::playerComesFromTheModule() {
    if (isChild())
        QSKIP("only the copy's own check runs in the copy");
    QVERIFY2(mediamodule::load(), qPrintable(mediamodule::searchDirectories().join(u", ")));
    auto* owner = new QObject;
    const mediamodule::Player player = mediamodule::createPlayer(owner);
    QVERIFY(player.object);
    QVERIFY(player.output);
    QCOMPARE(player.object->parent(), owner);
    // Whatever the machine's audio, bad input is refused and nothing waits.
    QVERIFY(!player.output->playWav(QByteArray("not a wave")));
    QVERIFY(!player.output->playFile(QStringLiteral("/nonexistent/alarm.wav")));
    player.output->stop();
    QPointer<QObject> made = player.object;
    delete owner;
    QVERIFY(made.isNull());
}

void TestMediaModule::withoutTheModuleSoundsAreSilent() {
    if (isChild()) {
        QVERIFY(!mediamodule::load());
        QVERIFY(!mediamodule::createPlayer(this).object);
        QVERIFY(!mediamodule::hasCamera());
        SoundService::setOutput(nullptr);
        SoundService::playPreset(AlarmSoundPreset::melodicChime);
        SoundService::playCustomSound(QStringLiteral("/nonexistent/alarm.wav"));
        SoundService::playAlarm();
        return;
    }
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(QDir(scratch.path()).mkpath(QStringLiteral("bin")));
    const QString copy = scratch.filePath(QStringLiteral("bin/tst_media_module"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUENVIX_MEDIA_MODULE_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(copy, {QStringLiteral("withoutTheModuleSoundsAreSilent")});
    QVERIFY(child.waitForFinished(30000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAll().constData());
}

QTEST_GUILESS_MAIN(TestMediaModule)
#include "tst_media_module.moc"
