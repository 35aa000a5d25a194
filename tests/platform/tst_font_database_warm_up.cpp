// The font list is read on a thread of its own while the UI thread shows its
// first text. Qt's font database is shared between threads, so the race to
// read it first must give the same fonts as reading it on the UI thread, and
// must never crash: the race runs once in this process and again in fresh
// copies of it, where nothing has read the list yet.
#include "platform/font_database_warm_up.h"

#include <QFontDatabase>
#include <QLabel>
#include <QProcess>
#include <QtTest>

namespace {

const QString kText = QStringLiteral("Quenvix start-up text 0123");

bool isChild() { return qEnvironmentVariableIsSet("QUENVIX_FONT_WARM_UP_CHILD"); }

// Shows a text while the list is being read; the width it was laid out with.
int showTextDuringWarmUp(FontDatabaseWarmUp& warmUp) {
    QLabel label(kText);
    label.show();
    const QImage frame = label.grab().toImage();
    const int width = label.fontMetrics().horizontalAdvance(kText);
    warmUp.wait();
    return frame.isNull() ? -1 : width;
}

}  // namespace

class TestFontDatabaseWarmUp : public QObject {
    Q_OBJECT
private slots:
    void firstTextWhileTheListIsRead();
    void freshStartsRaceSafely();
};

void TestFontDatabaseWarmUp::firstTextWhileTheListIsRead() {
    FontDatabaseWarmUp warmUp;
    const int widthDuring = showTextDuringWarmUp(warmUp);
    if (isChild())
        return;  // the copy only runs the race
    QVERIFY(widthDuring > 0);
    QVERIFY(!QFontDatabase::families().isEmpty());
    QLabel after(kText);
    QCOMPARE(after.fontMetrics().horizontalAdvance(kText), widthDuring);
}

void TestFontDatabaseWarmUp::freshStartsRaceSafely() {
    if (isChild())
        QSKIP("only the first check runs in a copy");
    for (int run = 0; run < 6; ++run) {
        QProcess copy;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUENVIX_FONT_WARM_UP_CHILD"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        copy.setProcessEnvironment(environment);
        copy.start(QCoreApplication::applicationFilePath(), {QStringLiteral("firstTextWhileTheListIsRead")});
        QVERIFY(copy.waitForFinished(20'000));
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QVERIFY2(copy.exitCode() == 0, copy.readAllStandardOutput().constData());
    }
}

QTEST_MAIN(TestFontDatabaseWarmUp)
#include "tst_font_database_warm_up.moc"
