#include "platform/secret_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTest>

// A copied passphrase is marked for clipboard managers, under the exact
// names they look for, and leaves the clipboard after 30 s when it is still
// there, not when something else was copied meanwhile.
class TestSecretClipboard : public QObject {
    Q_OBJECT
private slots:
    void marksTheSecretForClipboardManagers();
    void leavesAfterItsTimeUnlessReplaced();
    void oneApplicationWideCopierOutlivesItsScreens();
};

void TestSecretClipboard::marksTheSecretForClipboardManagers() {
    SecretClipboard secrets;
    QCOMPARE(secrets.clearAfterMs, 30000);
    secrets.copy(QStringLiteral("correct-horse"));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->text(), QStringLiteral("correct-horse"));
    QCOMPARE(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    // Qt hands this one to Windows as the clipboard format of that name.
    QVERIFY(data->hasFormat(
        QStringLiteral("application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\"")));
    QVERIFY(secrets.isClearPending());

    SecretClipboard::copyText(QStringLiteral("AB12-CD34"));
    data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(data->text(), QStringLiteral("AB12-CD34"));
    QVERIFY(!data->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));
}

void TestSecretClipboard::leavesAfterItsTimeUnlessReplaced() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    SecretClipboard secrets;
    secrets.clearAfterMs = 40;
    secrets.copy(QStringLiteral("hunter22"));
    QTRY_VERIFY(clipboard->text().isEmpty());

    secrets.copy(QStringLiteral("hunter22"));
    clipboard->setText(QStringLiteral("shopping list"));
    QTRY_VERIFY(!secrets.isClearPending());
    QCOMPARE(clipboard->text(), QStringLiteral("shopping list"));
}

void TestSecretClipboard::oneApplicationWideCopierOutlivesItsScreens() {
    SecretClipboard* shared = SecretClipboard::application();
    QCOMPARE(SecretClipboard::application(), shared);
    QCOMPARE(shared->parent(), QCoreApplication::instance());

    // A screen's own copier that goes away still clears what it copied.
    auto* own = new SecretClipboard;
    own->clearAfterMs = 40;
    own->copy(QStringLiteral("from a closed page"));
    QPointer<SecretClipboard> watched(own);
    own->releaseWhenDone();
    QTRY_VERIFY(QGuiApplication::clipboard()->text().isEmpty());
    QTRY_VERIFY(!watched);
}

QTEST_MAIN(TestSecretClipboard)
#include "tst_secret_clipboard.moc"
